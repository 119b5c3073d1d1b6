// Polynomials over F_p[T] handed to FLINT: irreducibility of the primes P of F_q[T],
// characteristic polynomials of matrices over F_p[T] and their factorisation.
#ifndef VELKOR_MATH_PRODUCTS_POLYNOMIAL_FACTORING_H
#define VELKOR_MATH_PRODUCTS_POLYNOMIAL_FACTORING_H

#include <cstdint>
#include <optional>
#include <vector>

#include "math/products/sparse_polynomial.h"

namespace vgen {

// Whether P (over F_p, lowest coefficient first, degree >= 1) is irreducible over F_q,
// q = p^e: irreducible over F_p and of degree prime to e (an irreducible of degree d
// over F_p splits over F_(p^e) into gcd(d, e) factors).
bool irreducible_over(const std::vector<std::uint8_t>& coefficients, int p, int e);

// a / b over F_p when b divides a, else nullopt; b must not be zero.
std::optional<SparseTPoly> divide_exactly(const SparseTPoly& a, const SparseTPoly& b, int p);

// A polynomial in X over F_p[T]: coefficient of X^i at index i.
using XPolynomial = std::vector<SparseTPoly>;

// det(X I - M) of a square matrix over F_p[T] (M[row][column]); monic of degree n. By
// fraction-free elimination over F_p[X, T]: exact and simple, but the bivariate minors
// grow far faster than the matrix; characteristic_polynomial.h has the path that scales.
XPolynomial characteristic_polynomial_by_elimination(const std::vector<std::vector<SparseTPoly>>& matrix, int p);

struct XFactor {
  XPolynomial factor;  // irreducible over F_p[T], monic in X
  int multiplicity;
};

// The factorisation over F_p[T] of a polynomial monic in X, factors ordered by degree in X,
// then by the T-degree of their constant term, then by the elementary symmetric functions
// e_1, ..., e_m of their roots (each from its highest T-power down, a lower exponent or a
// smaller coefficient first: X - T before X - 2T). After X^a, by factor_by_lifting
// (lifted_factoring.h); where that declines (a multiplicity prime to p above 1, an
// inseparable factor) by FLINT's nmod_mpoly_factor, as before.
std::vector<XFactor> factor_monic(const XPolynomial& f, int p);

// The same factorisation by FLINT's nmod_mpoly_factor alone, in the same order: exact,
// but far slower at large T-degree (kept for comparisons).
std::vector<XFactor> factor_monic_by_flint(const XPolynomial& f, int p);

}  // namespace vgen

#endif
