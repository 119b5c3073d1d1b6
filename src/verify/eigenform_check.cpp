#include "verify/eigenform_check.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "math/forms/form_computation.h"
#include "math/hecke/eigen_relation.h"
#include "math/hecke/hecke_matrix.h"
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

// The coordinates in the basis of M_{k,m} of a combination as hecke-matrix writes it,
// "g^9 h + (T^9 + 2 T^3) g^5 h^3 + T g h^5": terms joined by " + " outside parentheses,
// each a coefficient ("(...)" of several terms, or one term) and a monomial g^a h^b, either
// alone standing with 1. nullopt for anything else: a coordinate in theta, a monomial
// outside the basis, a monomial twice.
std::optional<std::vector<SparseTPoly>> written_coordinates(const std::string& text, const std::vector<Monomial>& basis,
                                                            int p) {
  std::vector<std::string> terms(1);
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth == 0 && text.compare(i, 3, " + ") == 0) {
      terms.emplace_back();
      i += 2;
    } else {
      terms.back() += c;
    }
  }
  std::vector<std::optional<SparseTPoly>> found(basis.size());
  for (const std::string& term : terms) {
    std::string coefficient, monomial;
    if (!term.empty() && term.front() == '(') {
      const std::size_t close = term.find(')');
      if (close == std::string::npos) return std::nullopt;
      coefficient = term.substr(1, close - 1);
      monomial = term.substr(close + 1);
    } else {
      const std::size_t at = term.find_first_of("gh");
      coefficient = term.substr(0, at == std::string::npos ? term.size() : at);
      monomial = at == std::string::npos ? "" : term.substr(at);
    }
    int a = 0, b = 0;
    for (std::size_t i = 0; i < monomial.size();) {
      if (monomial[i] == ' ') {
        ++i;
        continue;
      }
      const char letter = monomial[i++];
      if (letter != 'g' && letter != 'h') return std::nullopt;
      int exponent = 1;
      if (i < monomial.size() && monomial[i] == '^') {
        exponent = 0;
        for (++i; i < monomial.size() && std::isdigit(static_cast<unsigned char>(monomial[i])); ++i) {
          if (exponent > (1 << 20)) return std::nullopt;
          exponent = 10 * exponent + (monomial[i] - '0');
        }
      }
      (letter == 'g' ? a : b) += exponent;
    }
    const auto value = coefficient.find_first_not_of(' ') == std::string::npos ? std::optional<SparseTPoly>(SparseTPoly{{0, 1}})
                                                                                 : written_polynomial(coefficient, p);
    const auto place = std::find_if(basis.begin(), basis.end(), [&](const Monomial& x) { return x.a == a && x.b == b; });
    if (!value || place == basis.end() || found[static_cast<std::size_t>(place - basis.begin())]) return std::nullopt;
    found[static_cast<std::size_t>(place - basis.begin())] = *value;
  }
  std::vector<SparseTPoly> coordinates;
  for (const auto& c : found) coordinates.push_back(c.value_or(SparseTPoly{}));
  return coordinates;
}

// The first power through S^last at which f and the combination of the coordinates differ.
std::optional<std::uint64_t> combination_difference(const SparsePolynomial& f, const std::vector<Monomial>& basis,
                                                    const std::vector<SparseTPoly>& coordinates, int q, int p,
                                                    std::uint64_t last) {
  SeriesInfo request = form_info(FormKind::G, q, p);
  request.precision = last;
  const SparsePolynomial g = compute_form_polynomial(request);
  request = form_info(FormKind::H, q, p);
  request.precision = last;
  const SparsePolynomial h = compute_form_polynomial(request);
  return eigen_difference(combination_series(g, h, basis, coordinates, q, p, last), f, SparseTPoly{{0, 1}}, last, p);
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
  std::string detail = form.hecke_operator + " f = lambda f through S^" + std::to_string(last);
  // And the series is the combination its companion names, where that has coordinates in F_p[T].
  const auto basis = monomial_basis(info.q, form.weight, form.type);
  if (const auto coordinates = written_coordinates(form.combination, basis, info.p)) {
    const std::uint64_t through = std::min<std::uint64_t>(info.precision, combination_check_powers - 1);
    if (const auto at = combination_difference(f, basis, *coordinates, info.q, info.p, through))
      return EigenRelationCheck{false, "the series differs from its combination " + form.combination + " at S^" +
                                           std::to_string(*at)};
    detail += ", and F is its combination of g and h~ through S^" + std::to_string(through);
  }
  return EigenRelationCheck{true, detail};
}

}  // namespace vgen
