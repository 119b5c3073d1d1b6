// Plain dense arithmetic for checking the forms: series in S over F_q[T], every
// coefficient a dense vector of F_q elements. Slow and obvious, and it shares no code
// with the generator's sparse arithmetic.
#ifndef VELKOR_TESTS_GENERATOR_MATH_PLAIN_SERIES_H
#define VELKOR_TESTS_GENERATOR_MATH_PLAIN_SERIES_H

#include <cstdint>
#include <vector>

#include "sparse_polynomial.h"

namespace plain {

// F_q by tables; an element is sum c_i x^i stored as sum c_i p^i in the polynomial basis
// of x^2+x+1 (F_4), x^3+x+1 (F_8), x^2+2x+2 (F_9), so F_p is 0..p-1.
struct Field {
  int q = 0;
  int p = 0;
  std::vector<std::vector<int>> sum, product;

  int add(int a, int b) const { return sum[a][b]; }
  int mul(int a, int b) const { return product[a][b]; }
  int neg(int a) const;
};

Field make_field(int q);

using Poly = std::vector<int>;  // coefficients of T^0, T^1, ...; no trailing zeros
using Series = std::vector<Poly>;  // coefficients of S^0 .. S^bound

Poly add(const Field& f, const Poly& a, const Poly& b);
Poly mul(const Field& f, const Poly& a, const Poly& b);
Poly negate(const Field& f, const Poly& a);
Poly frobenius(const Poly& a, int q);  // a(T^q): a^q, as F_q is fixed by x -> x^q

Series zero(std::uint64_t bound);
Series one(std::uint64_t bound);
Series mul(const Field& f, const Series& a, const Series& b);           // truncated at a's bound
Series inverse(const Field& f, const Series& a);                       // a[0] must be 1
Series frobenius(const Series& a, int q);                              // F(T^q, S^q)
Series power(const Field& f, const Series& a, int exponent);

// The sparse series up to the bound, coefficients read as elements of F_p.
Series from_sparse(const vgen::SparsePolynomial& f, std::uint64_t bound);

}  // namespace plain

#endif
