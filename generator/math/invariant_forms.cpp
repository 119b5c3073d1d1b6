#include "invariant_forms.h"

#include <stdexcept>
#include <string>

#include "forms.h"

namespace vgen {

SparsePolynomial shift_up(const SparsePolynomial& f, std::uint64_t shift, std::uint64_t last) {
  SparsePolynomial result;
  if (shift > last) return result;
  for (const SparseTerm& t : f) {
    if (t.exponent > last - shift) break;
    result.push_back({t.exponent + shift, t.coefficient});
  }
  return result;
}

SparsePolynomial shift_down(const SparsePolynomial& f, std::uint64_t shift) {
  SparsePolynomial result;
  result.reserve(f.size());
  for (const SparseTerm& t : f) {
    if (t.exponent < shift)
      throw std::logic_error("a term at S^" + std::to_string(t.exponent) + " below the shift S^" +
                             std::to_string(shift));
    result.push_back({t.exponent - shift, t.coefficient});
  }
  return result;
}

SparsePolynomial j_times_s_by_products(const SparsePolynomial& g, const SparsePolynomial& u, int q, int p,
                                       std::uint64_t last, unsigned jobs) {
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  const std::uint64_t lift = qq - 1;            // G = S^(q-1) g
  const std::uint64_t top = last + qq * qq - 1;  // the outer product is S^(q^2-1) S j
  const std::uint64_t b_last = top / qq, a_last = b_last / qq, i_last = a_last / qq;
  const SparsePolynomial big_g = shift_up(g, lift, last + lift);
  const SparsePolynomial i = inverse_product(u, q, p, i_last, jobs);
  const SparsePolynomial a = multiply_twisted(u, i, 1, q, p, a_last, jobs);       // U Frob(I)
  const SparsePolynomial b = multiply_twisted(big_g, a, 1, q, p, b_last, jobs);   // S^(q-1) g Frob(A)
  const SparsePolynomial v = q_minus_1_power(u, q, p, last, jobs);
  // G V is needed only to S^(last+q-1): Frob(B) starts at S^(q(q-1)).
  const SparsePolynomial c = multiply_twisted(big_g, v, 0, q, p, last + lift, jobs);  // S^(q-1) g V
  return shift_down(multiply_twisted(c, b, 1, q, p, top, jobs), qq * qq - 1);
}

std::uint64_t j_product_switch_over(int q) {
  (void)q;
  return 0;
}

SparsePolynomial j_times_s(const SparsePolynomial& g, const SparsePolynomial& u, int q, int p,
                           std::uint64_t last, unsigned jobs, const StageReport& report) {
  if (last < j_product_switch_over(q)) return j_times_s(g, u, q, p, last, report);
  return j_times_s_by_products(g, u, q, p, last, jobs);
}

}  // namespace vgen
