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

namespace {

// Where the products start to win for S j, per q (the j step from g and U alone, one
// core, medians of 3 runs of bench/invariant_forms_benchmark; README "j by products").
// The sparse quotient costs about (terms of g Frob(g)) x (terms of the result), and g is
// ever more lacunary as q grows, while the products pay for the whole graded triangle:
// so the meeting point moves up with q, and for q >= 8 it lies beyond the 2^20 that
// compute_form allows. Measured (sparse / products, seconds, at the N of j):
// q = 2: S^150 0.001 / 0.001, S^250 0.005 / 0.003, S^1000 0.74 / 0.026, S^2000 12.1 / 0.11;
// q = 3: S^600 0.005 / 0.006, S^729 0.010 / 0.010, S^850 0.018 / 0.012, S^2187 0.55 / 0.084;
// q = 4: S^4096 0.127 / 0.198, S^5000 0.278 / 0.303, S^6000 0.57 / 0.35, S^16384 31.5 / 3.5;
// q = 5: S^3125 0.024 / 0.081, S^7000 0.41 / 0.39, S^15625 11.0 / 2.1;
// q = 7: S^16807 0.70 / 1.62, S^30000 6.7 / 4.9, S^40000 19.2 / 22.3;
// q = 9: S^19683 0.14 / 1.55, S^59049 3.3 / 12.6.
std::uint64_t measured_j_switch_over(int q) {
  switch (q) {
    case 2: return 200;
    case 3: return 800;
    case 4: return 5500;
    case 5: return 7000;
    case 7: return 30000;
    default: return no_exponent;  // q = 8 and beyond: the sparse quotient throughout
  }
}

}  // namespace

std::uint64_t j_product_switch_over(int q) { return measured_j_switch_over(q); }

SparsePolynomial j_times_s(const SparsePolynomial& g, const SparsePolynomial& u, int q, int p,
                           std::uint64_t last, unsigned jobs, const StageReport& report) {
  if (last < j_product_switch_over(q)) return j_times_s(g, u, q, p, last, report);
  return j_times_s_by_products(g, u, q, p, last, jobs);
}

}  // namespace vgen
