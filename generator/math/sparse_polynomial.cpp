#include "sparse_polynomial.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vgen {
namespace {

constexpr std::uint64_t kMaxExponent = std::numeric_limits<std::uint32_t>::max();

std::uint32_t checked_exponent(std::uint64_t e) {
  if (e > kMaxExponent) throw std::overflow_error("T-exponent exceeds 32 bits");
  return static_cast<std::uint32_t>(e);
}

unsigned reduce(long s, int p) {
  long r = s % p;
  return static_cast<unsigned>(r < 0 ? r + p : r);
}

}  // namespace

SparseTPoly substitute_power(const SparseTPoly& c, std::uint64_t factor) {
  SparseTPoly result;
  result.reserve(c.size());
  for (const TTerm& t : c) {
    if (t.exponent != 0 && factor > kMaxExponent / t.exponent)
      throw std::overflow_error("T-exponent exceeds 32 bits");
    result.push_back({checked_exponent(t.exponent * factor), t.coefficient});
  }
  return result;
}

SparseTPoly scale(const SparseTPoly& c, long s, int p) {
  const unsigned factor = reduce(s, p);
  if (factor == 0) return {};
  SparseTPoly result = c;
  for (TTerm& t : result) t.coefficient = static_cast<std::uint8_t>(t.coefficient * factor % p);
  return result;
}

SparseTPoly multiply(const SparseTPoly& a, const SparseTPoly& b, int p) {
  TTermAccumulator sum;
  sum.add_product(a, b, p);
  return sum.take(p);
}

SparseTPoly add(const SparseTPoly& a, const SparseTPoly& b, int p) {
  SparseTPoly result;
  result.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].exponent < b[j].exponent)) {
      result.push_back(a[i++]);
    } else if (i == a.size() || b[j].exponent < a[i].exponent) {
      result.push_back(b[j++]);
    } else {
      const unsigned c = (a[i].coefficient + b[j].coefficient) % p;
      if (c != 0) result.push_back({a[i].exponent, static_cast<std::uint8_t>(c)});
      ++i, ++j;
    }
  }
  return result;
}

void TTermAccumulator::add_term(std::uint64_t exponent, unsigned coefficient) {
  pending_.push_back({checked_exponent(exponent), coefficient});
}

void TTermAccumulator::add_product(const SparseTPoly& a, const SparseTPoly& b, int p) {
  if (a.empty() || b.empty()) return;
  if (std::uint64_t{a.back().exponent} + b.back().exponent > kMaxExponent)
    throw std::overflow_error("T-exponent exceeds 32 bits");
  pending_.reserve(pending_.size() + a.size() * b.size());
  for (const TTerm& s : a)
    for (const TTerm& t : b)
      pending_.push_back({s.exponent + t.exponent,
                          static_cast<std::uint32_t>(s.coefficient * t.coefficient % p)});
}

void TTermAccumulator::add_poly(const SparseTPoly& a) {
  for (const TTerm& t : a) pending_.push_back({t.exponent, t.coefficient});
}

SparseTPoly TTermAccumulator::take(int p) {
  std::sort(pending_.begin(), pending_.end(),
            [](const Pending& l, const Pending& r) { return l.exponent < r.exponent; });
  SparseTPoly result;
  for (std::size_t i = 0; i < pending_.size();) {
    const std::uint32_t e = pending_[i].exponent;
    unsigned c = 0;
    for (; i < pending_.size() && pending_[i].exponent == e; ++i) c = (c + pending_[i].coefficient) % p;
    if (c != 0) result.push_back({e, static_cast<std::uint8_t>(c)});
  }
  pending_.clear();
  return result;
}

TPolynomial to_tpolynomial(const SparseTPoly& c) {
  TPolynomial result;
  result.exponents.reserve(c.size());
  result.coefficients.reserve(c.size());
  for (const TTerm& t : c) {
    result.exponents.push_back(t.exponent);
    result.coefficients.push_back(t.coefficient);
  }
  return result;
}

SparseTPoly from_tpolynomial(const TPolynomial& c) {
  SparseTPoly result;
  result.reserve(c.exponents.size());
  for (std::size_t i = 0; i < c.exponents.size(); ++i)
    result.push_back({c.exponents[i], c.coefficients[i]});
  return result;
}

}  // namespace vgen
