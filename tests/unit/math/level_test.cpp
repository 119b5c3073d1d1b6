// Forms for Gamma_0(T) and the Atkin operator, against facts: the relation of the generators
// by plain dense arithmetic, f(Tz) by plain composition, U_T by the Goss polynomials of the
// oracle, the old forms' eigenvalues from level one, the new factors observed for q = 3, the
// dimension, the space kept by U_T and the commuting of U_T with T_P.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "finite_field.h"
#include "hecke_oracle.h"
#include "math/forms/form_computation.h"
#include "math/hecke/hecke_matrix.h"
#include "math/level/atkin_operator.h"
#include "math/level/level_forms.h"
#include "math/level/level_matrix.h"
#include "math/level/level_decomposition.h"
#include "math/products/characteristic_polynomial.h"
#include "math/products/polynomial_factoring.h"
#include "math/products/series_arithmetic.h"
#include "plain_series.h"

namespace {

using vgen::SparsePolynomial;
using vgen::SparseTPoly;
using vgen::XPolynomial;
using vtest::characteristic;

SparsePolynomial form(vgen::FormKind kind, int q, std::uint64_t last) {
  vgen::SeriesInfo request = vgen::form_info(kind, q, characteristic(q));
  request.precision = last;
  return vgen::compute_any_form_polynomial(request);
}

// u^m F(S) as a dense series in u through u^n_last.
plain::Series in_u(const SparsePolynomial& f, int q, int m, std::size_t n_last) {
  plain::Series a = plain::zero(n_last);
  for (const auto& t : f) {
    const std::size_t n = static_cast<std::size_t>(m) + static_cast<std::size_t>(q - 1) * t.exponent;
    if (n <= n_last) a[n] = plain::from_sparse({t}, t.exponent)[t.exponent];
  }
  return a;
}

// f(Tz) = sum a_n u(Tz)^n with u(Tz) = u^q / (1 + T u^(q-1)), by plain powers.
plain::Series plain_at_tz(const plain::FiniteField& f, const plain::Series& a) {
  const std::size_t last = a.size() - 1;
  const int q = f.q();
  plain::Series denominator = plain::one(last);
  if (static_cast<std::size_t>(q - 1) <= last) denominator[q - 1] = plain::Poly{0, 1};
  const plain::Series inverse = plain::inverse(f, denominator);
  plain::Series u_tz = plain::zero(last);
  for (std::size_t e = 0; e + q <= last; ++e) u_tz[e + q] = inverse[e];
  plain::Series result = plain::zero(last), power = plain::one(last);
  for (std::size_t n = 0; n <= last; ++n) {
    for (std::size_t e = 0; e <= last; ++e) result[e] = plain::add(f, result[e], plain::multiply(f, a[n], power[e]));
    power = plain::multiply(f, power, u_tz);
  }
  return result;
}

TEST(LevelForms, TheGeneratorsSatisfyTheirRelationThroughLongPrecision) {
  // Delta_T Delta_W = E_T^(q-1) = S (E_T/u)^(q-1), by plain dense products; even q too.
  for (const auto& [q, last] : std::vector<std::pair<int, std::uint64_t>>{{3, 240}, {5, 160}, {7, 120}, {9, 100}, {2, 120}, {4, 80}}) {
    SCOPED_TRACE("q = " + std::to_string(q));
    const plain::FiniteField f(q);
    const auto dt = plain::from_sparse(form(vgen::FormKind::DeltaT, q, last), last);
    const auto dw = plain::from_sparse(form(vgen::FormKind::DeltaW, q, last), last);
    const auto et = plain::from_sparse(form(vgen::FormKind::ET, q, last), last);
    const plain::Series left = plain::multiply(f, dt, dw);
    const plain::Series power = plain::power(f, et, q - 1);
    plain::Series right = plain::zero(last);
    for (std::size_t n = 1; n <= last; ++n) right[n] = power[n - 1];
    EXPECT_EQ(left, right);
    EXPECT_EQ(dt[1], plain::Poly{1});  // Delta_T = S + ...
    EXPECT_TRUE(dt[0].empty());
  }
}

TEST(LevelForms, FAtTzIsThePlainComposition) {
  for (const auto& [q, kind, m] : std::vector<std::tuple<int, vgen::FormKind, int>>{
           {3, vgen::FormKind::G, 0}, {3, vgen::FormKind::H, 1}, {5, vgen::FormKind::Delta, 0}, {5, vgen::FormKind::E, 1}}) {
    SCOPED_TRACE("q = " + std::to_string(q) + ", " + std::string(vgen::kind_name(kind)));
    const plain::FiniteField f(q);
    const std::uint64_t last = 40, n_last = static_cast<std::size_t>(m) + static_cast<std::size_t>(q - 1) * last;
    vgen::SeriesInfo request = vgen::form_info(kind, q, characteristic(q));
    request.precision = last, request.at_tz = true;
    const SparsePolynomial at = vgen::compute_any_form_polynomial(request);
    // The stored series and its u-shift s: f = +-u^s F, and f(Tz) = +-u^s F_T in the same normalisation.
    const int s = static_cast<int>(vgen::describe(kind).classical.shift.at(q));
    const plain::Series expected = plain_at_tz(f, in_u(form(kind, q, last), q, s, n_last));
    EXPECT_EQ(in_u(at, q, s, n_last), expected);
  }
}

TEST(AtkinOperator, IsTheSumOfTheTranslatesByTheGossPolynomials) {
  // U_T f = sum_b f((z+b)/T), the oracle's translates for P = T, on forms of level one and T.
  for (const auto& [q, kind, m] : std::vector<std::tuple<int, vgen::FormKind, int>>{
           {3, vgen::FormKind::H, 1}, {3, vgen::FormKind::DeltaW, 0}, {3, vgen::FormKind::DeltaT, 0},
           {5, vgen::FormKind::ET, 1}, {5, vgen::FormKind::G, 0}, {7, vgen::FormKind::ET, 1}}) {
    SCOPED_TRACE("q = " + std::to_string(q) + ", " + std::string(vgen::kind_name(kind)));
    const plain::FiniteField f(q);
    const std::uint64_t last_out = 12, last_in = vgen::atkin_input_needed(q, m, last_out);
    const SparsePolynomial input = form(kind, q, last_in);
    const std::size_t n_out = static_cast<std::size_t>(m) + static_cast<std::size_t>(q - 1) * last_out;
    const plain::Series a = in_u(input, q, m, static_cast<std::size_t>(m) + static_cast<std::size_t>(q - 1) * last_in);
    const plain::Series expected = plain::plain_translates(f, plain::Poly{0, 1}, a, n_out + 1);
    EXPECT_EQ(in_u(vgen::apply_atkin(input, q, characteristic(q), m, last_out), q, m, n_out), expected);
  }
}

TEST(AtkinOperator, ThePrecisionRuleIsTight) {
  // The last input power the rule asks for reaches the last output power; one beyond does not.
  for (const auto& [q, m] : std::vector<std::pair<int, int>>{{3, 0}, {3, 1}, {5, 2}, {2, 0}}) {
    SCOPED_TRACE("q = " + std::to_string(q) + ", m = " + std::to_string(m));
    const int p = characteristic(q);
    const std::uint64_t last_out = 9, need = vgen::atkin_input_needed(q, m, last_out);
    const auto single = [](std::uint64_t power) { return SparsePolynomial{{power, SparseTPoly{{0, 1}}}}; };
    const SparsePolynomial image = vgen::apply_atkin(single(need), q, p, m, last_out);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.back().exponent, last_out);
    EXPECT_TRUE(vgen::apply_atkin(single(need + 1), q, p, m, last_out).empty());
    EXPECT_EQ(vgen::atkin_output_reach(q, m, need), last_out);
    EXPECT_EQ(vgen::atkin_output_reach(q, m, need - 1), last_out - 1);
  }
}

vgen::LevelInputs inputs_for(int q, const vgen::LevelOperator& op, int k, int m, std::uint64_t check) {
  return vgen::level_inputs(q, vgen::level_decomposition_input_needed(q, op, k, m, check));
}

vgen::LevelOperator atkin() { return vgen::LevelOperator{}; }

vgen::LevelOperator hecke(int q, std::vector<std::uint8_t> coefficients) {
  vgen::LevelOperator op;
  op.atkin = false;
  op.prime = vgen::HeckePrime{q, characteristic(q), std::move(coefficients)};
  return op;
}

SparseTPoly poly(std::vector<std::pair<int, std::uint32_t>> terms, int p) {
  SparseTPoly r;
  for (const auto& [c, e] : terms) r = vgen::add(r, vgen::scale({{e, 1}}, c, p), p);
  return r;
}

// X - lambda.
XPolynomial linear(const SparseTPoly& lambda, int p) { return {vgen::scale(lambda, -1, p), SparseTPoly{{0, 1}}}; }

std::vector<vgen::XFactor> factors_of(std::vector<std::pair<XPolynomial, int>> list) {
  std::vector<vgen::XFactor> r;
  for (auto& [f, e] : list) r.push_back({f, e});
  return r;
}

// The same factors with the same multiplicities, in any order.
bool same_factors(std::vector<vgen::XFactor> a, std::vector<vgen::XFactor> b) {
  if (a.size() != b.size()) return false;
  for (const auto& x : a) {
    const auto it = std::find_if(b.begin(), b.end(), [&](const vgen::XFactor& y) {
      return y.factor == x.factor && y.multiplicity == x.multiplicity;
    });
    if (it == b.end()) return false;
    b.erase(it);
  }
  return true;
}

TEST(LevelDecomposition, TheNewFactorsObservedForQ3) {
  const int p = 3;
  const SparseTPoly zero;
  const auto t = [&](int c, std::uint32_t e) { return poly({{c, e}}, p); };
  struct Case {
    int k, m;
    std::vector<std::pair<XPolynomial, int>> whole;
  };
  // level.md: k = 2: X (X + 2 T^2); k = 6: X (X + T^3)(X + 2 T^3)(X + 2 T^6);
  // k = 14, m = 0: the new part (X + T^7)^2 (X + 2 T^7)^2; m = 1: (X + 2T)(X + 2T^5)(X + T^7) X^2 (X + 2T^7)^2.
  for (const Case& c : std::vector<Case>{
           {2, 0, {{linear(zero, p), 1}, {linear(t(1, 2), p), 1}}},
           {6, 0, {{linear(zero, p), 1}, {linear(t(2, 3), p), 1}, {linear(t(1, 3), p), 1}, {linear(t(1, 6), p), 1}}},
           {14, 1,
            {{linear(t(1, 1), p), 1}, {linear(t(1, 5), p), 1}, {linear(t(2, 7), p), 1}, {linear(zero, p), 2},
             {linear(t(1, 7), p), 2}}}}) {
    SCOPED_TRACE("k = " + std::to_string(c.k) + ", m = " + std::to_string(c.m));
    const auto s = vgen::level_decomposition(inputs_for(3, atkin(), c.k, c.m, 3), atkin(), c.k, c.m, 3);
    EXPECT_TRUE(same_factors(s.factors, factors_of(c.whole)));
  }
  const auto s = vgen::level_decomposition(inputs_for(3, atkin(), 14, 0, 3), atkin(), 14, 0, 3);
  EXPECT_TRUE(same_factors(s.new_factors, factors_of({{linear(t(2, 7), p), 2}, {linear(t(1, 7), p), 2}})));
}

TEST(LevelDecomposition, TheOldFormsCarryTheLevelOneEigenvaluesAndZeros) {
  // For every (k, m) of the table: the 2 d1 old forms are independent, and X^d1 chi_1 divides
  // the characteristic polynomial of U_T, chi_1 that of T_T on level one; so its eigenvalues in
  // F_p[T] appear among those of U_T.
  for (const auto& [q, k, m] : std::vector<std::tuple<int, int, int>>{
           {3, 8, 0}, {3, 10, 1}, {3, 16, 0}, {3, 22, 1}, {3, 24, 1}, {5, 8, 0}, {5, 12, 2}, {5, 16, 0}, {7, 12, 0}}) {
    SCOPED_TRACE("q = " + std::to_string(q) + ", k = " + std::to_string(k) + ", m = " + std::to_string(m));
    const int p = characteristic(q);
    const auto s = vgen::level_decomposition(inputs_for(q, atkin(), k, m, 3), atkin(), k, m, 3);
    ASSERT_TRUE(s.old.has_value());
    EXPECT_GT(s.old->level_one_dimension, 0u);
    EXPECT_EQ(s.old->rank, 2 * s.old->level_one_dimension);
    ASSERT_TRUE(s.old->new_charpoly.has_value());
    EXPECT_EQ(s.old->new_charpoly->size() - 1, s.matrix.basis.size() - 2 * s.old->level_one_dimension);
    for (const auto& f : vgen::factor_monic(s.old->level_one_charpoly, p))
      EXPECT_TRUE(std::any_of(s.factors.begin(), s.factors.end(), [&](const vgen::XFactor& g) { return g.factor == f.factor; }));
  }
  // hecke.md: q = 3, M_{8,0}: T_T has the eigenvalues T^2 and T^8, so U_T has them and 0 twice.
  const auto s = vgen::level_decomposition(inputs_for(3, atkin(), 8, 0, 3), atkin(), 8, 0, 3);
  const auto has = [&](const XPolynomial& f, int e) {
    return std::any_of(s.factors.begin(), s.factors.end(), [&](const vgen::XFactor& g) { return g.factor == f && g.multiplicity >= e; });
  };
  EXPECT_TRUE(has(linear(poly({{1, 2}}, 3), 3), 1));
  EXPECT_TRUE(has(linear(poly({{1, 8}}, 3), 3), 1));
  EXPECT_TRUE(has(linear({}, 3), 2));
}

// The rows of a * b for matrices in the rows convention (row j: the image of b_j).
std::vector<std::vector<SparseTPoly>> compose(const std::vector<std::vector<SparseTPoly>>& first,
                                              const std::vector<std::vector<SparseTPoly>>& then, int p) {
  // then(first(b_j)) = sum_i first[j][i] then(b_i) = sum_i first[j][i] sum_l then[i][l] b_l.
  const std::size_t n = first.size();
  std::vector<std::vector<SparseTPoly>> r(n, std::vector<SparseTPoly>(n));
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t l = 0; l < n; ++l) r[j][l] = vgen::add(r[j][l], vgen::multiply(first[j][i], then[i][l], p), p);
  return r;
}

TEST(LevelMatrix, UTCommutesWithTP) {
  for (const auto& [q, k, m, prime] : std::vector<std::tuple<int, int, int, std::vector<std::uint8_t>>>{
           {3, 8, 0, {1, 1}}, {3, 10, 1, {1, 0, 1}}, {5, 8, 0, {1, 1}}, {3, 12, 0, {2, 1}}}) {
    SCOPED_TRACE("q = " + std::to_string(q) + ", k = " + std::to_string(k));
    const int p = characteristic(q);
    const auto tp = hecke(q, prime);
    const std::uint64_t need = std::max(vgen::level_matrix_input_needed(q, atkin(), k, m, 2),
                                        vgen::level_matrix_input_needed(q, tp, k, m, 2));
    const auto in = vgen::level_inputs(q, need);
    const auto u = vgen::level_matrix(in.generators, atkin(), k, m, 2);
    const auto t = vgen::level_matrix(in.generators, tp, k, m, 2);
    EXPECT_EQ(compose(u.rows, t.rows, p), compose(t.rows, u.rows, p));
    EXPECT_NE(u.rows, t.rows);
  }
}

TEST(LevelMatrix, TheGradedCharacteristicPolynomialIsTheWholeOne) {
  // The matrix of U_T as C diag(T^(o_i)) in U = T^(q-1), by blocks, against the interpolation on
  // the matrix as it is; T_P, and U_T with one entry no longer a single power, take the plain
  // path and agree too.
  for (const auto& [q, k, m] : std::vector<std::tuple<int, int, int>>{
           {3, 40, 0}, {3, 38, 1}, {5, 40, 0}, {5, 42, 1}, {5, 34, 3}, {7, 40, 2}, {9, 46, 3}, {3, 0, 0}}) {
    SCOPED_TRACE("q = " + std::to_string(q) + ", k = " + std::to_string(k) + ", m = " + std::to_string(m));
    const int p = characteristic(q);
    const auto in = vgen::level_inputs(q, vgen::level_matrix_input_needed(q, atkin(), k, m, 2));
    auto x = vgen::level_matrix(in.generators, atkin(), k, m, 2);
    EXPECT_EQ(vgen::level_characteristic_polynomial(x, q, m, p), vgen::characteristic_polynomial(x.rows, p));
    if (x.rows.size() < 2) continue;
    x.rows[1][0] = vgen::add(x.rows[1][0], {{0, 1}}, p);
    EXPECT_EQ(vgen::level_characteristic_polynomial(x, q, m, p, 2), vgen::characteristic_polynomial(x.rows, p));
  }
  const auto tp = hecke(3, {1, 1});
  const auto in = vgen::level_inputs(3, vgen::level_matrix_input_needed(3, tp, 16, 0, 2));
  const auto x = vgen::level_matrix(in.generators, tp, 16, 0, 2);
  EXPECT_EQ(vgen::level_characteristic_polynomial(x, 3, 0, 3), vgen::characteristic_polynomial(x.rows, 3));
}

TEST(LevelMatrix, EveryImageLiesInTheSpaceFarBeyondTheBound) {
  // U_T maps M_{k,m}(Gamma_0(T)) into itself: each image equals its combination 20 powers past
  // the identification bound; a generator wrong there is caught.
  for (const auto& [q, k, m] : std::vector<std::tuple<int, int, int>>{{3, 12, 0}, {3, 18, 1}, {5, 16, 0}, {5, 14, 3}, {7, 14, 1}}) {
    SCOPED_TRACE("q = " + std::to_string(q) + ", k = " + std::to_string(k));
    const std::uint64_t need = vgen::level_matrix_input_needed(q, atkin(), k, m, 20);
    auto in = vgen::level_inputs(q, need);
    const auto x = vgen::level_matrix(in.generators, atkin(), k, m, 20);
    EXPECT_EQ(x.verified_through, x.identified_through + 20);
    EXPECT_EQ(x.rows.size(), vgen::level_dimension_formula(q, k, m));
    // E_T changed beyond the bound, within the comparison: no form of level T any more.
    const std::uint64_t wrong = x.identified_through + 10;
    auto& e_t = in.generators.e_t;
    const auto at = std::find_if(e_t.begin(), e_t.end(), [&](const vgen::SparseTerm& t) { return t.exponent >= wrong; });
    if (at != e_t.end() && at->exponent == wrong) at->coefficient = vgen::add(at->coefficient, {{0, 1}}, characteristic(q));
    else e_t.insert(at, vgen::SparseTerm{wrong, SparseTPoly{{0, 1}}});
    EXPECT_THROW(vgen::level_matrix(in.generators, atkin(), k, m, 20), std::logic_error);
  }
}

TEST(LevelMatrix, ABasisSeriesOffItsOrderStopsTheMatrix) {
  // The dimension rests on the basis series starting at their orders with coefficient 1:
  // E_T/u starting with 2 (E_T^c with c odd starts with 2), or Delta_T with a term below S, is refused.
  const auto in = vgen::level_inputs(3, vgen::level_matrix_input_needed(3, atkin(), 12, 1, 2));
  auto e_t = in, delta_t = in;
  e_t.generators.e_t.front().coefficient = {{0, 2}};
  delta_t.generators.delta_t.insert(delta_t.generators.delta_t.begin(), vgen::SparseTerm{0, {{1, 1}}});
  for (const auto* wrong : {&e_t, &delta_t}) {
    try {
      vgen::level_matrix(wrong->generators, atkin(), 12, 1, 2);
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find("order at infinity"), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(vgen::level_matrix(in.generators, atkin(), 12, 1, 2));
}

TEST(LevelBasis, TheDimensionByItsFormulaAndTheOrdersAtInfinity) {
  for (int q : {3, 5, 7, 9}) {
    for (int k = 0; k <= 60; ++k) {
      for (int m = 0; m < q - 1; ++m) {
        const auto basis = vgen::level_basis(q, k, m);
        ASSERT_EQ(basis.size(), vgen::level_dimension_formula(q, k, m)) << "q = " << q << ", k = " << k << ", m = " << m;
        // The valence bound: one order per o = m mod (q-1) in 0..k where k = 2m mod (q-1), and
        // the basis takes every one of them.
        std::vector<std::uint64_t> allowed, orders;
        if ((k - 2 * m) % (q - 1) == 0)
          for (int o = m; o <= k; o += q - 1) allowed.push_back(static_cast<std::uint64_t>(o));
        for (const auto& x : basis) orders.push_back(vgen::order_at_infinity(q, x));
        EXPECT_EQ(orders, allowed) << "q = " << q << ", k = " << k << ", m = " << m;
        EXPECT_EQ(vgen::level_dimension_bound(q, k, m), allowed.size());
        for (std::size_t i = 0; i < basis.size(); ++i) {
          const auto& x = basis[i];
          EXPECT_EQ((q - 1) * (x.a + x.b) + 2 * x.c, k);
          EXPECT_EQ(x.c % (q - 1), m);
          EXPECT_TRUE(x.a == 0 || x.b == 0);
          if (i > 0) {
            EXPECT_LT(vgen::order_at_infinity(q, basis[i - 1]), vgen::order_at_infinity(q, x));
          }
        }
      }
    }
  }
  // The old forms alone need 2 dim M_{k,m}(GL2) dimensions (from k = 2: for k = 0, f(Tz) = f = 1).
  for (int k = 2; k <= 60; k += 2)
    for (int m = 0; m < 2; ++m) EXPECT_GE(vgen::level_basis(3, k, m).size(), 2 * vgen::monomial_basis(3, k, m).size());
  EXPECT_TRUE(vgen::level_space_refusal(4).has_value());
  const auto in = vgen::level_inputs(4, 40);
  EXPECT_THROW(vgen::level_matrix(in.generators, atkin(), 12, 0, 2), std::invalid_argument);
  EXPECT_FALSE(vgen::level_space_refusal(9).has_value());
}

TEST(LevelBasis, AllMonomialsOfTheWeightSpanNoMore) {
  // The mixed monomials Delta_T^a Delta_W^b E_T^c (a, b >= 1) lie in the span of the basis:
  // with them the expansions keep the rank of the basis.
  for (const auto& [q, k, m] : std::vector<std::tuple<int, int, int>>{{3, 12, 0}, {3, 14, 1}, {5, 16, 0}, {5, 18, 1}}) {
    SCOPED_TRACE("q = " + std::to_string(q) + ", k = " + std::to_string(k));
    const int p = characteristic(q);
    const std::uint64_t last = 3 * static_cast<std::uint64_t>(k);
    const auto in = vgen::level_inputs(q, last);
    std::vector<vgen::LevelMonomial> all;
    for (int c = m; 2 * c <= k; c += q - 1)
      for (int a = 0; (q - 1) * a + 2 * c <= k; ++a)
        if ((k - 2 * c - (q - 1) * a) % (q - 1) == 0) all.push_back({a, (k - 2 * c - (q - 1) * a) / (q - 1), c});
    const auto series = vgen::level_basis_series(in.generators, all, m, last);
    std::vector<std::vector<SparseTPoly>> rows;
    for (const auto& f : series) {
      std::vector<SparseTPoly> row(last + 1);
      for (const auto& t : f) row[t.exponent] = t.coefficient;
      rows.push_back(row);
    }
    EXPECT_GT(all.size(), vgen::level_dimension_formula(q, k, m));
    EXPECT_EQ(vgen::rank_over_function_field(rows, p), vgen::level_dimension_formula(q, k, m));
  }
}

}  // namespace
