#include "verify/eigenform_check.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "math/hecke/eigen_relation.h"
#include "math/hecke/hecke_operator.h"
#include "math/products/sparse_polynomial.h"

namespace vgen {
namespace {

// A polynomial over F_p as hecke-matrix writes it in a companion, highest power first:
// terms "c", "T", "c T", "T^e", "c T^e" (c in 1..p-1) joined by " + "; nullopt for anything else.
std::optional<SparseTPoly> written_polynomial(std::string_view text, int p) {
  std::vector<std::uint64_t> dense;
  std::size_t at = 0;
  const auto blanks = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  const auto number = [&]() -> std::optional<std::uint64_t> {
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return std::nullopt;
    std::uint64_t n = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
      if (n > (1u << 24)) return std::nullopt;
      n = 10 * n + static_cast<std::uint64_t>(text[at] - '0');
    }
    return n;
  };
  for (bool first = true;; first = false) {
    blanks();
    if (at == text.size()) {
      if (first) return std::nullopt;
      break;
    }
    if (!first) {
      if (text[at] != '+') return std::nullopt;
      ++at;
      blanks();
    }
    std::uint64_t coefficient = 1, degree = 0;
    const auto c = number();
    if (c) coefficient = *c;
    blanks();
    if (at < text.size() && text[at] == 'T') {
      ++at;
      degree = 1;
      if (at < text.size() && text[at] == '^') {
        ++at;
        const auto e = number();
        if (!e) return std::nullopt;
        degree = *e;
      }
    } else if (!c) {
      return std::nullopt;
    }
    if (coefficient >= static_cast<std::uint64_t>(p)) return std::nullopt;
    if (dense.size() <= degree) dense.resize(degree + 1, 0);
    dense[degree] = (dense[degree] + coefficient) % static_cast<std::uint64_t>(p);
  }
  SparseTPoly result;
  for (std::size_t e = 0; e < dense.size(); ++e)
    if (dense[e] != 0) result.push_back({static_cast<std::uint32_t>(e), static_cast<std::uint8_t>(dense[e])});
  return result;
}

// P of "T_(P)", monic and over F_p.
std::optional<HeckePrime> written_prime(const std::string& op, int q, int p) {
  if (op.size() < 5 || op.compare(0, 3, "T_(") != 0 || op.back() != ')') return std::nullopt;
  const auto P = written_polynomial(std::string_view(op).substr(3, op.size() - 4), p);
  if (!P || P->empty() || P->back().coefficient != 1 || P->back().exponent == 0) return std::nullopt;
  HeckePrime prime;
  prime.q = q, prime.p = p;
  prime.coefficients.assign(P->back().exponent + 1, 0);
  for (const auto& t : *P) prime.coefficients[t.exponent] = t.coefficient;
  return prime;
}

}  // namespace

std::optional<EigenRelationCheck> check_eigen_relation(const Series& series, const SeriesInfo& info) {
  if (!info.eigenform) return std::nullopt;
  const EigenformInfo& form = *info.eigenform;
  const auto prime = written_prime(form.hecke_operator, info.q, info.p);
  const auto lambda = written_polynomial(form.eigenvalue, info.p);
  const int m = info.q == 2 ? 0 : form.type;
  if (!prime || !lambda || m > std::max(info.q - 2, 0)) return std::nullopt;
  std::optional<std::uint64_t> reach;
  try {
    reach = hecke_output_reach(info.q, prime->degree(), m, info.precision);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!reach) return std::nullopt;
  const std::uint64_t last = std::min(*reach, eigen_check_powers - 1);
  const SparsePolynomial f = from_series(series);
  const SparsePolynomial image = apply_hecke(f, *prime, form.weight, m, last);
  const auto differs = eigen_difference(image, f, *lambda, last, info.p);
  if (differs)
    return EigenRelationCheck{false, form.hecke_operator + " f differs from lambda f at S^" + std::to_string(*differs) +
                                         " (lambda = " + form.eigenvalue + ", as its companion says)"};
  return EigenRelationCheck{true, form.hecke_operator + " f = lambda f through S^" + std::to_string(last)};
}

}  // namespace vgen
