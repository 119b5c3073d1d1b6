// The Moore determinant of the Carlitz values v_i = rho_{T^i}(x):
// det(v_i^(q^j))_{0<=i,j<=r} = prod_{a monic, deg a <= r} rho_a(x).
#ifndef VELKOR_MATH_PRODUCTS_MOORE_DETERMINANT_H
#define VELKOR_MATH_PRODUCTS_MOORE_DETERMINANT_H

#include <cstdint>
#include <vector>

#include "math/products/sparse_polynomial.h"

namespace vgen {

// Delta_r = det(v_i^(q^j))_{0<=i,j<=r} for r = 0..d (d+1 polynomials in x over F_p[T]),
// by expansion along the rows over column subsets. If floor > 0, Delta_d is exact only in
// the exponents >= floor (lower terms are dropped early) and the other Delta_r are then
// incomplete. Throws std::overflow_error if a T-exponent leaves 32 bits.
std::vector<SparsePolynomial> moore_determinants(int q, int p, int d, std::uint64_t floor = 0);

// The same expansion with every coefficient in T a sparse list of terms, for any q: what
// moore_determinants does for q >= 3. For q = 2 it keeps the coefficients as bits instead
// (a quarter of the T-powers of U are non-zero there), summing shifted copies by words.
std::vector<SparsePolynomial> moore_determinants_by_terms(int q, int p, int d, std::uint64_t floor = 0);

}  // namespace vgen

#endif
