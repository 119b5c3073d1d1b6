// Sparse polynomials over F_p[T] (p < 256): the coefficients in T, and polynomials
// in one further variable (x or S) whose coefficients they are. Degrees in T reach
// about 4e8 (P_5 for q = 9), so only the non-zero terms are stored.
#ifndef VELKOR_GENERATOR_MATH_SPARSE_POLYNOMIAL_H
#define VELKOR_GENERATOR_MATH_SPARSE_POLYNOMIAL_H

#include <cstdint>
#include <vector>

#include "../series.h"

namespace vgen {

struct TTerm {
  std::uint32_t exponent;
  std::uint8_t coefficient;  // in 1..p-1

  bool operator==(const TTerm& other) const {
    return exponent == other.exponent && coefficient == other.coefficient;
  }
};

// Terms strictly ascending in exponent, no zero coefficient; empty is zero.
using SparseTPoly = std::vector<TTerm>;

struct SparseTerm {
  std::uint64_t exponent;
  SparseTPoly coefficient;  // never empty
};

// A polynomial over F_p[T] in one variable: terms strictly ascending, none zero.
using SparsePolynomial = std::vector<SparseTerm>;

// c(T^factor), i.e. c^factor when factor is a power of p.
// Throws std::overflow_error if an exponent leaves 32 bits.
SparseTPoly substitute_power(const SparseTPoly& c, std::uint64_t factor);

// s * c over F_p, s any integer (reduced mod p); zero if s = 0 mod p.
SparseTPoly scale(const SparseTPoly& c, long s, int p);

// a * b over F_p. Throws std::overflow_error if an exponent leaves 32 bits.
SparseTPoly multiply(const SparseTPoly& a, const SparseTPoly& b, int p);

// a + b over F_p.
SparseTPoly add(const SparseTPoly& a, const SparseTPoly& b, int p);

// Collects terms in any order, with repetitions, and sums them into a SparseTPoly:
// the cheap way to add many products. Reusable after take().
class TTermAccumulator {
 public:
  void add_term(std::uint64_t exponent, unsigned coefficient);
  // Adds a * b; throws std::overflow_error if an exponent leaves 32 bits.
  void add_product(const SparseTPoly& a, const SparseTPoly& b, int p);
  void add_poly(const SparseTPoly& a);
  // The sum of everything added since the last take, reduced mod p; clears.
  SparseTPoly take(int p);
  bool empty() const { return pending_.empty(); }

 private:
  struct Pending {
    std::uint32_t exponent;
    std::uint32_t coefficient;  // not yet reduced
  };
  std::vector<Pending> pending_;
};

// Conversions to and from the hand-off type.
TPolynomial to_tpolynomial(const SparseTPoly& c);
SparseTPoly from_tpolynomial(const TPolynomial& c);

}  // namespace vgen

#endif
