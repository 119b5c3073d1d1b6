// g and S j by products only (invariant_forms.h) against the sparse quotients of forms_sparse.h:
// the same terms over a table of q and precisions on both sides of the switch-overs.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "finite_field.h"
#include "math/forms/form_computation.h"
#include "math/forms/forms.h"
#include "math/forms/forms_sparse.h"
#include "math/forms/invariant_forms.h"
#include "math/products/partial_products.h"
#include "series/series_info.h"

namespace {

using vgen::SparsePolynomial;

vgen::SeriesInfo request(vgen::FormKind kind, int q, std::uint64_t last) {
  vgen::SeriesInfo r;
  r.kind = kind, r.q = q, r.p = vtest::characteristic(q);
  r.precision = last, r.power_offset = kind == vgen::FormKind::J ? -1 : 0;
  return r;
}

void expect_same_terms(const SparsePolynomial& expected, const SparsePolynomial& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i].exponent, actual[i].exponent);
    ASSERT_EQ(expected[i].coefficient, actual[i].coefficient) << "S^" << expected[i].exponent;
  }
}

struct JCase {
  int q;
  std::uint64_t last;  // of S j
};

std::string j_case_name(const ::testing::TestParamInfo<JCase>& info) {
  return "q" + std::to_string(info.param.q) + "_S" + std::to_string(info.param.last);
}

class JByProducts : public ::testing::TestWithParam<JCase> {};

TEST_P(JByProducts, SameTermsAsTheSparseQuotient) {
  const auto [q, last] = GetParam();
  const int p = vtest::characteristic(q);
  const SparsePolynomial u = vgen::from_series(vgen::product_function(q, last));
  const SparsePolynomial g = vgen::eisenstein_g_sparse(q, p, last, 1);
  const SparsePolynomial expected = vgen::j_times_s_sparse(g, u, q, p, last);
  for (unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    expect_same_terms(expected, vgen::j_times_s_transform(g, u, q, p, last, jobs));
    expect_same_terms(expected, vgen::j_times_s(g, u, q, p, last, jobs));
  }
}

// Each q from the smallest precisions (where the shift by S^(q^2-1) exceeds the result)
// across the switch-over inside multiply_twisted (S^256) to where the transforms carry
// every product; and both sides of the dispatcher's switch-overs (one job and more) where
// the sparse side is quick (all but q = 7 on one job, at S^30000; for q >= 8 there are none).
std::vector<JCase> j_cases() {
  std::vector<JCase> cases;
  for (int q : {2, 3, 4, 5, 7, 9}) {
    std::set<std::uint64_t> lasts = {0, 1, std::uint64_t(q * q), 255, 300, 700};
    for (unsigned jobs : {1u, 3u}) {
      const std::uint64_t from = vgen::j_transform_switch_over(q, jobs);
      if (from <= 12000) lasts.insert({from - 1, from});
    }
    // Both sides of where the shortest product goes by transforms too, and all four stay
    // in the graded layout (S^(last+q^2-1) / q^2 reaching S^256).
    if (q <= 3) lasts.insert({std::uint64_t(255 * q * q), std::uint64_t(255 * q * q + 1)});
    // There U^(q-1) goes by products pair by pair of non-zero values up to q = 7: its
    // largest q, at the first graded precision.
    if (q == 7) lasts.insert(std::uint64_t(256 * q * q - q * q + 1));
    for (std::uint64_t last : lasts) cases.push_back({q, last});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Invariant, JByProducts, ::testing::ValuesIn(j_cases()), j_case_name);

class GByProducts : public ::testing::TestWithParam<JCase> {};

TEST_P(GByProducts, SameTermsAsTheSparseQuotients) {
  const auto [q, last] = GetParam();
  const int p = vtest::characteristic(q);
  const SparsePolynomial expected = vgen::eisenstein_g_sparse(q, p, last, 1);
  for (unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    expect_same_terms(expected, vgen::eisenstein_g_transform(q, p, last, jobs));
    expect_same_terms(expected, vgen::eisenstein_g(q, p, last, jobs));
  }
}

std::vector<JCase> g_cases() {
  std::vector<JCase> cases;
  for (int q : {2, 3, 4, 5, 7, 9}) {
    std::set<std::uint64_t> lasts = {0, 1, std::uint64_t(q), std::uint64_t(q * q), 255, 300, 700};
    // The dispatcher's switch-overs where both sides are quick (q = 2 for one job and more,
    // q = 3 for more; S^10000 for q = 3 on one job, none from q = 4 on).
    for (unsigned jobs : {1u, 3u}) {
      const std::uint64_t from = vgen::g_transform_switch_over(q, jobs);
      if (from <= 4000) lasts.insert({from - 1, from});
    }
    // Both sides of where U^-2 and the last product go by transforms, and K with them stays
    // in the graded layout (S^(last+q-2) / q reaching S^256).
    lasts.insert({std::uint64_t(255 * q + 1), std::uint64_t(255 * q + 2)});
    // For q = 3 the terms of the sum go with the partial inverses 1/P_d: both sides of where
    // the term of degree 4 (at S^4921) first appears, its factors a few powers long.
    if (q == 3) lasts.insert({4920, 4921, 4925});
    for (std::uint64_t last : lasts) cases.push_back({q, last});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Invariant, GByProducts, ::testing::ValuesIn(g_cases()), j_case_name);

// The stored j (S j through S^(N+1)) from the forms' entry point, on either side of the
// switch-over, and from where g and j both keep their products in the graded layout (G
// handed from one to the other: S^(N+1) from 1021 on for q = 2, 2296 for q = 3), against
// the sparse quotient of the same g and U.
TEST(JFormComputation, SameTermsOnBothSidesOfTheSwitchOver) {
  for (int q : {2, 3}) {
    const int p = vtest::characteristic(q);
    const std::uint64_t from = vgen::j_transform_switch_over(q, 3);
    const std::uint64_t graded = q == 2 ? 1020 : 2295;
    EXPECT_FALSE(vgen::j_graded_path(q, graded));
    for (std::uint64_t n : {from > 1 ? from - 2 : 1, from + 200, graded}) {
      const SparsePolynomial u = vgen::from_series(vgen::product_function(q, n + 1));
      const SparsePolynomial g = vgen::eisenstein_g_sparse(q, p, n + 1, 1);
      const SparsePolynomial expected = vgen::j_times_s_sparse(g, u, q, p, n + 1);
      EXPECT_EQ(vgen::j_graded_path(q, n + 1), n == graded);
      for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE("q = " + std::to_string(q) + ", N = " + std::to_string(n) + ", jobs " + std::to_string(jobs));
        expect_same_terms(expected, vgen::from_series(vgen::compute_form(request(vgen::FormKind::J, q, n), jobs)));
      }
    }
  }
}

TEST(SeriesShift, DownRefusesATermBelowTheShift) {
  const SparsePolynomial f = {{2, {{0, 1}}}, {5, {{1, 2}}}};
  EXPECT_EQ(vgen::shift_down(f, 2).front().exponent, 0u);
  EXPECT_THROW(vgen::shift_down(f, 3), std::logic_error);
  EXPECT_TRUE(vgen::shift_up(f, 4, 6).size() == 1 && vgen::shift_up(f, 4, 6).front().exponent == 6);
}

}  // namespace
