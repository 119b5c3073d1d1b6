#include "forms.h"

#include "series_arithmetic.h"

namespace vgen {

SparsePolynomial inverse_product(const SparsePolynomial& u, int p, std::uint64_t last) {
  return divide_truncated(SparsePolynomial{SparseTerm{0, SparseTPoly{{0, 1}}}}, u, p, last);
}

SparsePolynomial h_tilde(const SparsePolynomial& u, int q, int p, std::uint64_t last) {
  return divide_truncated(frobenius(u, q, 2, last), u, p, last);
}

SparsePolynomial delta_tilde(const SparsePolynomial& u, int q, int p, std::uint64_t last) {
  // Each step costs (terms of the factor) x (terms of the result), and Frob^i(U) up to
  // S^last has only the terms of U up to S^(last/q^i): so divide and multiply by the
  // twists one at a time rather than by their product.
  SparsePolynomial f = divide_truncated(truncate(u, last), frobenius(u, q, 1, last), p, last);
  f = divide_truncated(f, frobenius(u, q, 2, last), p, last);
  return multiply_truncated(f, frobenius(u, q, 3, last), p, last);
}

}  // namespace vgen
