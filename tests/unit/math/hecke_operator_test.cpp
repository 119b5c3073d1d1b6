// T_P on expansions: the precision rule and its tightness, the definition evaluated
// plainly through Goss polynomials, the eigenforms h and Delta, and the identities
// T_P(f^p) = (T_P f)^p and T_P T_R = T_R T_P.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finite_field.h"
#include "hecke_oracle.h"
#include "math/forms/form_computation.h"
#include "math/forms/forms_sparse.h"
#include "math/hecke/hecke_operator.h"
#include "math/products/partial_products.h"
#include "math/products/series_arithmetic.h"
#include "plain_series.h"

namespace {

using vgen::HeckePrime;
using vgen::SparsePolynomial;
using vgen::coefficient_at;
using vgen::SparseTPoly;
using vtest::characteristic;

HeckePrime prime_of(int q, std::vector<std::uint8_t> coefficients) {
  return HeckePrime{q, characteristic(q), std::move(coefficients)};
}

std::string text(const std::vector<std::uint8_t>& p) {
  std::string s;
  for (std::size_t i = p.size(); i-- > 0;)
    if (p[i]) s += (s.empty() ? "" : "+") + std::to_string(p[i]) + "T^" + std::to_string(i);
  return s;
}

SparsePolynomial h_tilde(int q, std::uint64_t last) {
  return vgen::h_tilde_sparse(vgen::from_series(vgen::product_function(q, last)), q, characteristic(q), last);
}

SparsePolynomial delta_tilde(int q, std::uint64_t last) {
  return vgen::delta_tilde_sparse(vgen::from_series(vgen::product_function(q, last)), q, characteristic(q), last);
}

SparsePolynomial times_s(SparsePolynomial f, std::uint64_t by) {
  for (auto& t : f) t.exponent += by;
  return f;
}

SparsePolynomial scaled(const SparsePolynomial& f, const SparseTPoly& c, int p) {
  return vgen::multiply_by_coefficient(f, c, p);
}

vgen::Series series(const SparsePolynomial& f) { return vgen::to_series(f); }

// A series that is nobody's eigenform: coefficients with several terms and gaps.
SparsePolynomial arbitrary_series(int p, std::uint64_t last) {
  SparsePolynomial f;
  for (std::uint64_t s = 0; s <= last; ++s) {
    if (s % 4 == 3) continue;
    SparseTPoly c{{0, static_cast<std::uint8_t>(1 + s % (p - 1))}};
    if (s % 3 == 1) c.push_back({static_cast<std::uint32_t>(s + 1), 1});
    if (s % 5 == 2) c.push_back({static_cast<std::uint32_t>(2 * s + 3), static_cast<std::uint8_t>(p - 1)});
    f.push_back({s, c});
  }
  return f;
}

TEST(HeckePrecision, MatchesTheRuleInPowersOfU) {
  // O(u^N) of the image needs a_0 .. a_(M-1), M = (N* - 1) Q + 2, N* the largest exponent
  // below N of the type; in S with N* = m + (q-1) R the last needed power is (M - 1 - m)/(q-1).
  struct Case { int q, d, m; };
  for (const Case c : {Case{2, 1, 0}, Case{2, 3, 0}, Case{3, 1, 0}, Case{3, 1, 1}, Case{3, 2, 1}, Case{3, 3, 0},
                       Case{4, 1, 2}, Case{5, 2, 3}, Case{5, 1, 0}, Case{7, 1, 4}}) {
    const std::uint64_t norm = vtest::power(c.q, c.d);
    for (std::uint64_t r = c.m == 0 ? 1 : 0; r < 12; ++r) {
      const std::uint64_t top = static_cast<std::uint64_t>(c.m) + static_cast<std::uint64_t>(c.q - 1) * r;
      const std::uint64_t last_a = (top - 1) * norm + 1;  // a_(M-1)
      EXPECT_EQ(vgen::hecke_input_needed(c.q, c.d, c.m, r), (last_a - c.m) / (c.q - 1))
          << "q=" << c.q << " d=" << c.d << " m=" << c.m << " r=" << r;
      const std::uint64_t need = vgen::hecke_input_needed(c.q, c.d, c.m, r);
      EXPECT_EQ(vgen::hecke_output_reach(c.q, c.d, c.m, need), r);
      if (r > 0) {
        EXPECT_EQ(vgen::hecke_output_reach(c.q, c.d, c.m, need - 1), r - 1);
      }
    }
    EXPECT_EQ(vgen::hecke_input_needed(c.q, c.d, 0, 0), 0u);
  }
  // The worked example: q = 3, P = T^2 + 1, O(u^20) needs a_0 .. a_163 (a_163 = c_81 S^81 u).
  EXPECT_EQ(vgen::hecke_input_needed(3, 2, 1, 9), 81u);
  EXPECT_FALSE(vgen::hecke_output_reach(5, 1, 3, 1).has_value());  // S^0 of type 3 needs S^2
  EXPECT_THROW(vgen::hecke_input_needed(3, 2, 2, 1), std::invalid_argument);
  EXPECT_THROW(vgen::hecke_input_needed(3, 40, 1, 1), std::overflow_error);
}

TEST(HeckePrecision, IsTight) {
  // The last input coefficient the rule asks for moves the last output coefficient, by
  // P times its change; the first one beyond moves nothing.
  struct Case { int q; std::vector<std::uint8_t> prime; int m, weight; std::uint64_t last_out; };
  const std::vector<Case> cases = {{2, {1, 1, 1}, 0, 3, 3}, {3, {1, 0, 1}, 1, 4, 9}, {3, {0, 1}, 0, 2, 5},
                                   {3, {1, 2, 0, 1}, 1, 4, 1}, {5, {2, 0, 1}, 2, 8, 2}, {4, {1, 1}, 1, 5, 4}};
  for (const Case& c : cases) {
    const HeckePrime prime = prime_of(c.q, c.prime);
    const int p = prime.p;
    const std::uint64_t need = vgen::hecke_input_needed(c.q, prime.degree(), c.m, c.last_out);
    const SparsePolynomial f = arbitrary_series(p, need + 1);
    SparsePolynomial moved_last = vgen::truncate(f, need - 1), moved_beyond = vgen::truncate(f, need);
    moved_last.push_back({need, vgen::add(coefficient_at(f, need), {{0, 1}}, p)});
    moved_beyond.push_back({need + 1, {{7, 1}}});
    const auto base = vgen::apply_hecke(f, prime, c.weight, c.m, c.last_out);
    const auto last = vgen::apply_hecke(moved_last, prime, c.weight, c.m, c.last_out);
    const auto beyond = vgen::apply_hecke(moved_beyond, prime, c.weight, c.m, c.last_out);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " P=" + text(c.prime));
    EXPECT_EQ(series(beyond), series(base));
    ASSERT_FALSE(last.empty());
    ASSERT_EQ(series(vgen::truncate(last, c.last_out - 1)), series(vgen::truncate(base, c.last_out - 1)));
    EXPECT_EQ(vgen::add(coefficient_at(last, c.last_out), vgen::scale(coefficient_at(base, c.last_out), -1, p), p),
              vgen::prime_polynomial(prime));
  }
}

TEST(HeckeOperator, AgreesWithThePlainDefinition) {
  struct Case { int q; std::vector<std::uint8_t> prime; int m, weight; std::uint64_t last_out; };
  const std::vector<Case> cases = {
      {2, {0, 1}, 0, 3, 12},    {2, {1, 1, 1}, 0, 6, 4},  {2, {1, 1, 0, 1}, 0, 1, 2}, {3, {0, 1}, 1, 4, 10},
      {3, {2, 1}, 0, 2, 8},     {3, {1, 0, 1}, 1, 10, 3}, {3, {2, 1, 1}, 0, 8, 2},    {3, {1, 2, 0, 1}, 1, 4, 1},
      {5, {4, 1}, 3, 7, 3},     {5, {2, 0, 1}, 1, 6, 1},  {4, {1, 1}, 2, 5, 4},       {4, {1, 1, 0, 1}, 1, 3, 1},
      {7, {3, 1}, 5, 11, 1}};
  for (const Case& c : cases) {
    const HeckePrime prime = prime_of(c.q, c.prime);
    const std::uint64_t need = vgen::hecke_input_needed(c.q, prime.degree(), c.m, c.last_out);
    const SparsePolynomial f = arbitrary_series(prime.p, need);
    const auto fast = vgen::apply_hecke(f, prime, c.weight, c.m, c.last_out);

    const plain::FiniteField field(c.q);
    const plain::Series in_s = plain::from_sparse(f, need);
    const std::size_t step = c.q - 1, count = c.m + step * need + 1;
    plain::Series in_u(count);
    for (std::size_t s = 0; s <= need; ++s) in_u[c.m + step * s] = in_s[s];
    const plain::Poly prime_poly(c.prime.begin(), c.prime.end());
    const plain::Series out_u = plain::plain_hecke(field, prime_poly, c.weight, in_u, c.m + step * c.last_out + 1);
    plain::Series expected(c.last_out + 1);
    for (std::size_t e = 0; e < out_u.size(); ++e) {
      if (out_u[e].empty()) continue;
      ASSERT_EQ((e + step - c.m) % step, 0u) << "the image left the type";
      expected[(e - c.m) / step] = out_u[e];
    }
    SCOPED_TRACE("q=" + std::to_string(c.q) + " P=" + text(c.prime) + " m=" + std::to_string(c.m));
    EXPECT_EQ(plain::from_sparse(fast, c.last_out), expected);
  }
}

struct Eigen {
  int q;
  std::vector<std::uint8_t> prime;
  std::uint64_t last_out;
};

// The eigenvalue table: T_P h = P h and T_P Delta = P^(q-1) Delta, with h = -u h~ of
// weight q+1, type 1, and Delta = -S Delta~ of weight q^2-1, type 0.
const std::vector<Eigen> kEigenCases = {
    {2, {0, 1}, 60},       {2, {1, 1}, 40},       {2, {1, 1, 1}, 8},   {2, {1, 1, 0, 1}, 3}, {2, {1, 1, 0, 0, 1}, 2},
    {3, {0, 1}, 40},       {3, {1, 1}, 30},       {3, {2, 1}, 30},     {3, {1, 0, 1}, 6},    {3, {2, 1, 1}, 6},
    {3, {1, 2, 0, 1}, 2},  {5, {0, 1}, 12},       {5, {4, 1}, 12},     {5, {2, 0, 1}, 2},    {5, {1, 1, 1}, 2},
    {5, {1, 1, 0, 1}, 1}};

TEST(HeckeOperator, HIsAnEigenformWithEigenvalueP) {
  for (const Eigen& c : kEigenCases) {
    const HeckePrime prime = prime_of(c.q, c.prime);
    const int p = prime.p, m = c.q == 2 ? 0 : 1;
    const std::uint64_t shift = c.q == 2 ? 1 : 0;  // for q = 2, u h~ = S h~
    const std::uint64_t need = vgen::hecke_input_needed(c.q, prime.degree(), m, c.last_out + shift);
    const SparsePolynomial f = times_s(h_tilde(c.q, need), shift);
    const auto image = vgen::apply_hecke(f, prime, c.q + 1, m, c.last_out + shift);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " P=" + text(c.prime));
    EXPECT_EQ(series(image), series(scaled(vgen::truncate(f, c.last_out + shift), vgen::prime_polynomial(prime), p)));
  }
}

TEST(HeckeOperator, DeltaIsAnEigenformWithEigenvaluePToTheQMinusOne) {
  for (const Eigen& c : kEigenCases) {
    if (c.q == 5 && c.prime.size() > 3) continue;  // weight 24 with Q = 125: covered by h
    const HeckePrime prime = prime_of(c.q, c.prime);
    const int p = prime.p;
    const std::uint64_t need = vgen::hecke_input_needed(c.q, prime.degree(), 0, c.last_out + 1);
    const SparsePolynomial f = times_s(delta_tilde(c.q, need), 1);
    const auto image = vgen::apply_hecke(f, prime, c.q * c.q - 1, 0, c.last_out + 1);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " P=" + text(c.prime));
    EXPECT_EQ(series(image), series(scaled(vgen::truncate(f, c.last_out + 1),
                                           vgen::power(vgen::prime_polynomial(prime), c.q - 1, p), p)));
  }
}

TEST(HeckeOperator, CommutesWithFrobenius) {
  // T_P(f^p) = (T_P f)^p for f of weight k, f^p of weight pk: f = u^m F gives
  // f^p = u^(pm) F^p, written again as u^m' S^t F^p.
  struct Case { int q; std::vector<std::uint8_t> prime; int m, weight; std::uint64_t last_out; };
  for (const Case& c : {Case{3, {1, 0, 1}, 1, 4, 4}, Case{2, {1, 1}, 0, 3, 10}, Case{5, {4, 1}, 2, 6, 4},
                        Case{3, {0, 1}, 0, 6, 9}}) {
    const HeckePrime prime = prime_of(c.q, c.prime);
    const int p = prime.p, step = c.q - 1;
    const int pm = p * c.m, m_p = step == 1 ? 0 : pm % step;
    const std::uint64_t shift = static_cast<std::uint64_t>((pm - m_p) / step);
    const std::uint64_t last_p = c.last_out * p + shift;
    const std::uint64_t need =
        std::max(vgen::hecke_input_needed(c.q, prime.degree(), c.m, c.last_out),
                 (vgen::hecke_input_needed(c.q, prime.degree(), m_p, last_p) - shift) / p + 1);
    const SparsePolynomial f = arbitrary_series(p, need);
    const auto frob = [&](const SparsePolynomial& g, std::uint64_t last) {
      return times_s(vgen::frobenius(g, p, 1, last), shift);
    };
    const auto image = vgen::apply_hecke(f, prime, c.weight, c.m, c.last_out);
    const auto image_of_power = vgen::apply_hecke(frob(f, need * p), prime, c.weight * p, m_p, last_p);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " P=" + text(c.prime));
    EXPECT_EQ(series(vgen::truncate(image_of_power, last_p)), series(vgen::truncate(frob(image, last_p), last_p)));
  }
}

TEST(HeckeOperator, OperatorsOfDifferentPrimesCommute) {
  // T_P T_R = T_R T_P holds for every A-periodic f (the translates of both orders run
  // through the same residues mod PR), so a series that is no eigenform shows it best.
  struct Case { int q; std::vector<std::uint8_t> first, second; int m, weight; std::uint64_t last; };
  for (const Case& c : {Case{3, {0, 1}, {1, 0, 1}, 0, 8, 3}, Case{3, {2, 1}, {0, 1}, 1, 4, 6},
                        Case{2, {1, 1, 1}, {0, 1}, 0, 5, 4}, Case{5, {0, 1}, {4, 1}, 3, 11, 2}}) {
    const HeckePrime t = prime_of(c.q, c.first), r = prime_of(c.q, c.second);
    const auto need = [&](const HeckePrime& x, std::uint64_t last) {
      return vgen::hecke_input_needed(c.q, x.degree(), c.m, last);
    };
    const std::uint64_t middle = std::max(need(t, c.last), need(r, c.last));
    const SparsePolynomial f = arbitrary_series(t.p, std::max(need(t, middle), need(r, middle)));
    const auto t_f = vgen::apply_hecke(f, t, c.weight, c.m, middle);
    ASSERT_NE(series(t_f), series(scaled(vgen::truncate(f, middle), coefficient_at(t_f, 0), t.p)));
    const auto one_way = vgen::apply_hecke(t_f, r, c.weight, c.m, c.last);
    const auto other_way = vgen::apply_hecke(vgen::apply_hecke(f, r, c.weight, c.m, middle), t, c.weight, c.m, c.last);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " P=" + text(c.first) + " R=" + text(c.second));
    EXPECT_EQ(series(one_way), series(other_way));
    EXPECT_FALSE(one_way.empty());
  }
}

TEST(HeckeOperator, SplitAndDirectEvaluationsAgree) {
  // Long enough for one or more levels of the split (beyond 48 outputs), on h~ (q = 3) and on
  // a series with gaps.
  struct Case { int q; std::vector<std::uint8_t> prime; int m, weight; std::uint64_t last_out; bool form; };
  for (const Case& c : {Case{3, {1, 0, 1}, 1, 4, 80, true}, Case{3, {0, 1}, 1, 4, 200, true},
                        Case{2, {1, 1, 1}, 0, 3, 90, false}, Case{5, {2, 0, 1}, 2, 6, 12, false},
                        Case{3, {1, 2, 0, 1}, 0, 2, 20, false}, Case{4, {1, 1}, 2, 5, 60, false},
                        Case{5, {2, 0, 1}, 3, 6, 60, false}, Case{2, {1, 1, 0, 1}, 0, 3, 150, false}}) {
    const HeckePrime prime = prime_of(c.q, c.prime);
    const std::uint64_t need = vgen::hecke_input_needed(c.q, prime.degree(), c.m, c.last_out);
    const SparsePolynomial f = c.form ? h_tilde(c.q, need) : arbitrary_series(prime.p, need);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " P=" + text(c.prime));
    const auto split = vgen::apply_hecke(f, prime, c.weight, c.m, c.last_out, vgen::HeckeEvaluation::Split);
    EXPECT_EQ(series(split), series(vgen::apply_hecke(f, prime, c.weight, c.m, c.last_out, vgen::HeckeEvaluation::DenseSplit)));
    EXPECT_EQ(series(split), series(vgen::apply_hecke(f, prime, c.weight, c.m, c.last_out, vgen::HeckeEvaluation::Direct)));
    EXPECT_EQ(series(split),
              series(vgen::apply_hecke(f, prime, c.weight, c.m, c.last_out, vgen::HeckeEvaluation::Split, 4)));
    if (c.form) {
      EXPECT_EQ(series(split), series(scaled(vgen::truncate(f, c.last_out), vgen::prime_polynomial(prime), prime.p)));
    }
  }
}

SparsePolynomial form_series(vgen::FormKind kind, int q, std::uint64_t last) {
  vgen::SeriesInfo request;
  request.kind = kind;
  request.q = q;
  request.p = characteristic(q);
  request.precision = last;
  return vgen::compute_form_polynomial(request);
}

// The dense split against the sparse direct evaluation on the forms, across its switch-overs:
// P = T on h~ (q = 3) past the raised foot of 648 outputs; primes with denser powers of R
// (foot 24) over two or more levels; q = 2, 4 and 5; and the same through the file's layout
// (apply_hecke_series), on one thread and on four.
TEST(HeckeOperator, DenseSplitAgreesWithTheDirectEvaluationOnForms) {
  using vgen::FormKind;
  struct Case { FormKind kind; int q; std::vector<std::uint8_t> prime; int m, weight; std::uint64_t last_out; };
  for (const Case& c : {Case{FormKind::H, 3, {0, 1}, 1, 4, 700}, Case{FormKind::H, 3, {1, 1}, 1, 4, 800},
                        Case{FormKind::G, 3, {1, 0, 1}, 0, 2, 90},
                        Case{FormKind::Delta, 3, {1, 1}, 0, 8, 80}, Case{FormKind::E, 5, {2, 0, 1}, 1, 2, 30},
                        Case{FormKind::G, 2, {1, 1, 1}, 0, 1, 100}, Case{FormKind::H, 4, {1, 1}, 1, 5, 120},
                        Case{FormKind::Delta, 5, {0, 1}, 0, 24, 300}}) {
    const HeckePrime prime = prime_of(c.q, c.prime);
    const std::uint64_t need = vgen::hecke_input_needed(c.q, prime.degree(), c.m, c.last_out);
    const SparsePolynomial f = form_series(c.kind, c.q, need);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " P=" + text(c.prime) + " to S^" + std::to_string(c.last_out));
    const auto dense = series(vgen::apply_hecke(f, prime, c.weight, c.m, c.last_out, vgen::HeckeEvaluation::DenseSplit));
    EXPECT_EQ(dense, series(vgen::apply_hecke(f, prime, c.weight, c.m, c.last_out, vgen::HeckeEvaluation::Direct)));
    EXPECT_EQ(dense, series(vgen::apply_hecke_series(series(f), prime, c.weight, c.m, c.last_out,
                                                     vgen::HeckeEvaluation::Automatic, 4)));
    EXPECT_FALSE(dense.empty());
  }
}

// The input read term by term into rows (as hecke reads a file) against the series itself:
// the file's powers moved by `shift` onto f's (rows dropped, S^0 skipped for m = 0, or empty
// rows put in front), the strides 1 (q = 2, and q = 3 with P = T + 1, whose R is not graded),
// 2, 3 and 4, on one thread and on four; and inputs the rows refuse (a term off the grading,
// rows mostly gaps), which hecke then applies T_P to as a series.
TEST(HeckeOperator, InputRowsAgreeWithTheSeries) {
  using vgen::FormKind;
  struct Case { FormKind kind; int q; std::vector<std::uint8_t> prime; int m, weight; std::uint64_t shift, last_out; };
  for (const Case& c : {Case{FormKind::H, 3, {0, 1}, 1, 4, 0, 300}, Case{FormKind::H, 3, {1, 1}, 1, 4, 0, 120},
                        Case{FormKind::G, 3, {1, 0, 1}, 0, 2, 0, 40}, Case{FormKind::Delta, 3, {0, 1}, 0, 8, 1, 200},
                        Case{FormKind::Delta, 3, {2, 1}, 0, 8, 2, 60}, Case{FormKind::G, 2, {1, 1, 1}, 0, 1, 0, 60},
                        Case{FormKind::H, 4, {1, 1}, 1, 5, 0, 80}, Case{FormKind::H, 5, {0, 1}, 1, 6, 0, 100}}) {
    const HeckePrime prime = prime_of(c.q, c.prime);
    const std::uint64_t need = vgen::hecke_input_needed(c.q, prime.degree(), c.m, c.last_out);
    const vgen::Series file = series(form_series(c.kind, c.q, need));
    vgen::Series shifted = file;
    for (vgen::SeriesTerm& t : shifted) t.power += static_cast<std::uint32_t>(c.shift);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " P=" + text(c.prime) + " shift " + std::to_string(c.shift));
    const auto expected = series(vgen::apply_hecke_series(shifted, prime, c.weight, c.m, c.last_out));
    EXPECT_FALSE(expected.empty());
    for (const unsigned jobs : {1u, 4u}) {
      vgen::HeckeInputRows rows(prime);
      for (const vgen::SeriesTerm& t : file) rows.add(t);
      ASSERT_TRUE(rows.usable());
      EXPECT_EQ(series(vgen::apply_hecke_rows(shifted, std::move(rows), c.shift, prime, c.weight, c.m, c.last_out, jobs)),
                expected);
    }
  }
  const HeckePrime t = prime_of(3, {0, 1});
  const vgen::Series h = series(h_tilde(3, 30));
  vgen::Series off = h;  // T^1 beside T^0 at S^0: not one class mod 2
  off[0].coefficient = {{0, 1}, {1, 1}};
  vgen::Series gappy = h;  // T^(100000 + e) beside each lowest T^e: graded, mostly gaps
  for (vgen::SeriesTerm& term : gappy) {
    term.coefficient.exponents.push_back(100000 + term.coefficient.exponents.front());
    term.coefficient.coefficients.push_back(1);
  }
  for (const vgen::Series* refused : {&off, &gappy}) {
    vgen::HeckeInputRows rows(t);
    for (const vgen::SeriesTerm& term : *refused) rows.add(term);
    EXPECT_FALSE(rows.usable());
    EXPECT_THROW(vgen::apply_hecke_rows(*refused, std::move(rows), 0, t, 4, 1, 10), std::logic_error);
  }
}

// An input whose rows are mostly gaps (T^0 and T^(40000 + s) in every coefficient) is not
// spread over dense rows unless asked, and either way gives what the direct evaluation does.
TEST(HeckeOperator, GappyInputsStaySparse) {
  for (const int q : {3, 5}) {
    const HeckePrime prime = prime_of(q, {1, 0, 1});
    const int p = prime.p;
    const std::uint64_t last_out = 40;
    const std::uint64_t need = vgen::hecke_input_needed(q, prime.degree(), 1, last_out);
    SparsePolynomial f;
    for (std::uint64_t s = 0; s <= need; ++s)
      f.push_back({s, SparseTPoly{{0, 1}, {static_cast<std::uint32_t>(40000 + s), static_cast<std::uint8_t>(p - 1)}}});
    SCOPED_TRACE("q=" + std::to_string(q));
    const auto direct = series(vgen::apply_hecke(f, prime, 4, 1, last_out, vgen::HeckeEvaluation::Direct));
    EXPECT_EQ(direct, series(vgen::apply_hecke(f, prime, 4, 1, last_out)));
    EXPECT_EQ(direct, series(vgen::apply_hecke_series(series(f), prime, 4, 1, last_out)));
    EXPECT_EQ(direct, series(vgen::apply_hecke(f, prime, 4, 1, last_out, vgen::HeckeEvaluation::DenseSplit)));
  }
}

TEST(HeckeOperator, RefusesWhatItCannotMean) {
  const HeckePrime t = prime_of(3, {0, 1});
  EXPECT_THROW(vgen::apply_hecke({}, t, 4, 2, 3), std::invalid_argument);
  EXPECT_THROW(vgen::apply_hecke({}, t, -1, 1, 3), std::invalid_argument);
  EXPECT_TRUE(vgen::apply_hecke({}, t, 4, 1, 3).empty());
  EXPECT_THROW(vgen::apply_hecke_series({}, t, 4, 2, 3), std::invalid_argument);
  EXPECT_TRUE(vgen::apply_hecke_series({}, t, 4, 1, 3).empty());
}

}  // namespace
