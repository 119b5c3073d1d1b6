#include "series_identities.h"

#include <algorithm>
#include <random>

#include "series_evaluation.h"

namespace vgen {
namespace {

constexpr int evaluation_points = 3;

std::string product_function_name(int q) { return "P5_" + std::to_string(q); }

std::string partial_product_name(int d, int q) { return "U" + std::to_string(d) + "_" + std::to_string(q); }

// U = P_5 U_6 U_7 ..., where U_6 = 1 - S^N + (higher powers) with N = (q-1) q^10 and
// U_7 - 1 starts far above N: so U = P_5 (1 - S^N) modulo S^(N+1).
std::uint64_t sixth_factor_start(int q) { return first_correction_after(q, 5); }
std::uint64_t product_function_known_below(int q) { return sixth_factor_start(q) + 1; }

// U at T = alpha modulo S^length, from P5_q; length must not exceed
// product_function_known_below(q).
EvaluatedSeries evaluate_product_function(const Series& p5, const CatalogueEntry& entry, EvaluationField::Element alpha,
                                          std::uint64_t length, const EvaluationField& field) {
  const auto start = static_cast<std::uint32_t>(sixth_factor_start(entry.q));
  const Series sixth_factor_head = {{0, {{0}, {1}}}, {start, {{0}, {static_cast<std::uint8_t>(entry.p - 1)}}}};
  return multiply(evaluate(p5, alpha, length, field), evaluate(sixth_factor_head, alpha, length, field), field);
}

// Fixed points, so that a check gives the same answer every time.
std::vector<EvaluationField::Element> evaluation_points_for(const EvaluationField& field, int q) {
  std::mt19937_64 random(0x5eed0000u + static_cast<unsigned>(q));
  std::vector<EvaluationField::Element> points;
  for (int i = 0; i < evaluation_points; ++i) points.push_back(field.generator_power(1 + random() % (field.unit_count() - 1)));
  return points;
}

// Two sides of an identity at one point, modulo S^length.
using Sides = std::function<std::pair<EvaluatedSeries, EvaluatedSeries>(EvaluationField::Element alpha)>;

IdentityResult compare_at_points(const CatalogueEntry& entry, const std::string& identity, const Sides& sides,
                                 std::uint64_t length) {
  const EvaluationField& field = evaluation_field(entry.p);
  for (const auto alpha : evaluation_points_for(field, entry.q)) {
    const auto [left, right] = sides(alpha);
    if (const auto n = first_difference(left, right))
      return {IdentityOutcome::Fails, identity + " fails at S^" + std::to_string(*n)};
  }
  return {IdentityOutcome::Holds, identity + " up to S^" + std::to_string(length - 1)};
}

IdentityResult not_checked(const std::string& missing) {
  return {IdentityOutcome::NotChecked, "identity not checked: " + missing + " absent or broken"};
}

IdentityResult check_inverse(const CatalogueEntry& entry, const Series& inverse, const Series& u) {
  const std::uint64_t length = std::min(last_power(entry) + 1, product_function_known_below(entry.q));
  const EvaluationField& field = evaluation_field(entry.p);
  return compare_at_points(entry, "U*U^-1 = 1", [&](EvaluationField::Element alpha) {
    return std::make_pair(multiply(evaluate_product_function(u, entry, alpha, length, field),
                                   evaluate(inverse, alpha, length, field), field),
                          unit_series(length, field));
  }, length);
}

IdentityResult check_h(const CatalogueEntry& entry, const Series& h, const Series& u) {
  const std::uint64_t length = std::min(last_power(entry) + 1, product_function_known_below(entry.q));
  const EvaluationField& field = evaluation_field(entry.p);
  return compare_at_points(entry, "h*U = Frob^2(U)", [&](EvaluationField::Element alpha) {
    const EvaluatedSeries u_at = evaluate_product_function(u, entry, alpha, length, field);
    return std::make_pair(multiply(evaluate(h, alpha, length, field), u_at, field), frobenius(u_at, entry.q, 2, field));
  }, length);
}

IdentityResult check_delta(const CatalogueEntry& entry, const Series& delta, const Series& u) {
  const std::uint64_t length = std::min(last_power(entry) + 1, product_function_known_below(entry.q));
  const EvaluationField& field = evaluation_field(entry.p);
  return compare_at_points(entry, "Delta*Frob(U)*Frob^2(U) = U*Frob^3(U)", [&](EvaluationField::Element alpha) {
    const EvaluatedSeries u_at = evaluate_product_function(u, entry, alpha, length, field);
    const EvaluatedSeries left = multiply(multiply(evaluate(delta, alpha, length, field),
                                                   frobenius(u_at, entry.q, 1, field), field),
                                          frobenius(u_at, entry.q, 2, field), field);
    return std::make_pair(left, multiply(u_at, frobenius(u_at, entry.q, 3, field), field));
  }, length);
}

IdentityResult check_partial_product(const CatalogueEntry& entry, const Series& u_d, const SeriesSource& files,
                                     const Series& p5) {
  std::vector<const Series*> factors;
  for (int j = 2; j < entry.d; ++j) {
    const Series* u_j = files(partial_product_name(j, entry.q));
    if (!u_j) return not_checked(partial_product_name(j, entry.q));
    factors.push_back(u_j);
  }
  factors.push_back(&u_d);
  const Series u_1 = first_partial_product(entry.q, entry.p);
  factors.push_back(&u_1);
  const std::uint64_t p5_length = p5.back().power + 1ull;
  const std::uint64_t length =
      entry.d == 5 ? p5_length : std::min(p5_length, first_correction_after(entry.q, entry.d));
  const EvaluationField& field = evaluation_field(entry.p);
  const std::string identity = "U_1*...*U_" + std::to_string(entry.d) + " = P_5";
  return compare_at_points(entry, identity, [&](EvaluationField::Element alpha) {
    EvaluatedSeries product = unit_series(length, field);
    for (const Series* factor : factors) product = multiply(product, evaluate(*factor, alpha, length, field), field);
    return std::make_pair(product, evaluate(p5, alpha, length, field));
  }, length);
}

}  // namespace

Series first_partial_product(int q, int p) {
  const auto minus_one = static_cast<std::uint8_t>(p - 1);
  const auto uq = static_cast<std::uint32_t>(q);
  return {{0, {{0}, {1}}}, {uq - 1, {{0}, {minus_one}}}, {uq, {{1, uq}, {minus_one, 1}}}};
}

IdentityResult check_identity(const CatalogueEntry& entry, const Series& series, const SeriesSource& files) {
  if (entry.kind == SeriesKind::ProductP5)
    return {IdentityOutcome::NotChecked, "checked through the other files of q = " + std::to_string(entry.q)};
  const std::string u_name = product_function_name(entry.q);
  const Series* u = files(u_name);
  if (!u || u->empty()) return not_checked(u_name);
  switch (entry.kind) {
    case SeriesKind::Inverse: return check_inverse(entry, series, *u);
    case SeriesKind::H: return check_h(entry, series, *u);
    case SeriesKind::Delta: return check_delta(entry, series, *u);
    case SeriesKind::PartialProduct: return check_partial_product(entry, series, files, *u);
    case SeriesKind::ProductP5: break;
  }
  return {IdentityOutcome::NotChecked, "no identity"};
}

}  // namespace vgen
