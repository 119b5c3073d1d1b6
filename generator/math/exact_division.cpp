#include "exact_division.h"

#include <map>
#include <stdexcept>

namespace vgen {

SparsePolynomial divide_exactly(const SparsePolynomial& dividend, const SparsePolynomial& divisor,
                                int p) {
  if (divisor.empty() || divisor.front().exponent != 0 || divisor.front().coefficient.size() != 1 ||
      divisor.front().coefficient.front().exponent != 0 ||
      divisor.front().coefficient.front().coefficient != 1)
    throw std::invalid_argument("divisor must have constant term 1");
  if (dividend.empty()) return {};
  if (dividend.back().exponent < divisor.back().exponent)
    throw std::invalid_argument("dividend of lower degree than divisor");
  const std::uint64_t degree = dividend.back().exponent - divisor.back().exponent;
  std::vector<SparseTerm> minus_divisor;
  for (std::size_t i = 1; i < divisor.size(); ++i)
    minus_divisor.push_back({divisor[i].exponent, scale(divisor[i].coefficient, -1, p)});

  // Q_n = A_n - sum_{m > 0} B_m Q_(n-m), pushed forward from each Q_n found.
  std::map<std::uint64_t, TTermAccumulator> pending;
  for (const SparseTerm& t : dividend)
    if (t.exponent <= degree) pending[t.exponent].add_poly(t.coefficient);
  SparsePolynomial quotient;
  while (!pending.empty()) {
    auto first = pending.begin();
    const std::uint64_t n = first->first;
    SparseTPoly q_n = first->second.take(p);
    pending.erase(first);
    if (q_n.empty()) continue;
    for (const SparseTerm& b : minus_divisor) {
      if (b.exponent > degree - n) break;
      pending[n + b.exponent].add_product(b.coefficient, q_n, p);
    }
    quotient.push_back({n, std::move(q_n)});
  }
  return quotient;
}

}  // namespace vgen
