// The dispatchers of forms.h through the forms' entry point, on both sides of each
// measured switch-over: the variant taken shows in the stage report (the sparse
// quotients tell the powers they reach, the transform products name their stage only),
// and either way the terms are those of the sparse variant called directly.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "finite_field.h"
#include "math/forms/form_computation.h"
#include "math/forms/forms_sparse.h"
#include "math/products/partial_products.h"
#include "series/series_info.h"

namespace {

using vgen::FormKind;
using vgen::SparsePolynomial;

// The stages named, in order, and the number of powers each was told.
struct Recording {
  std::mutex lock;
  std::vector<std::string> stages;
  std::map<std::string, int> powers;

  vgen::StageReport report() {
    return vgen::StageReport(
        [this](std::string_view stage) {
          std::lock_guard<std::mutex> hold(lock);
          stages.emplace_back(stage);
        },
        [this](std::uint64_t, std::uint64_t) {
          std::lock_guard<std::mutex> hold(lock);
          ++powers[stages.empty() ? std::string() : stages.back()];
        });
  }
};

SparsePolynomial product_up_to(int q, std::uint64_t last) { return vgen::from_series(vgen::product_function(q, last)); }

// The sparse variant of each form through S^n, called directly (for j S j through S^(n+1)).
SparsePolynomial sparse_variant(FormKind kind, int q, std::uint64_t n) {
  const int p = vtest::characteristic(q);
  const std::uint64_t last = kind == FormKind::J ? n + 1 : n;
  if (kind == FormKind::Inverse) return vgen::inverse_product_sparse(product_up_to(q, last), p, last);
  if (kind == FormKind::H) return vgen::h_tilde_sparse(product_up_to(q, last), q, p, last);
  if (kind == FormKind::Delta) return vgen::delta_tilde_sparse(product_up_to(q, last), q, p, last);
  if (kind == FormKind::E) return vgen::false_eisenstein_sparse(product_up_to(q, last), p, last);
  if (kind == FormKind::G) return vgen::eisenstein_g_sparse(q, p, last, 1);
  return vgen::j_times_s_sparse(vgen::eisenstein_g_sparse(q, p, last, 1), product_up_to(q, last), q, p, last);
}

struct DispatchCase {
  FormKind kind;
  int q;
  unsigned jobs;
  std::uint64_t from;                        // the first N on the transform side
  std::string stage;                         // the stage that tells the powers on the sparse side
  std::vector<std::string> sparse_stages;    // all stages named, in order, below `from`
  std::vector<std::string> transform_stages;  // and from it on
};

const std::vector<DispatchCase> kCases = {
    {FormKind::Inverse, 2, 1, 256, "U^-1", {"U", "U^-1"}, {"U", "U^-1"}},
    {FormKind::Inverse, 3, 2, 729, "U^-1", {"U", "U^-1"}, {"U", "U^-1"}},
    {FormKind::H, 2, 1, 256, "h~", {"U", "h~"}, {"U", "h~"}},
    {FormKind::H, 3, 4, 729, "h~", {"U", "h~"}, {"U", "h~"}},
    {FormKind::H, 5, 2, 7000, "h~", {"U", "h~"}, {"U", "h~"}},
    {FormKind::Delta, 2, 1, 256, "Delta~", {"U", "Delta~"}, {"U", "Delta~"}},
    {FormKind::Delta, 3, 4, 6561, "Delta~", {"U", "Delta~"}, {"U", "Delta~"}},
    {FormKind::E, 2, 1, 256, "E", {"U", "E"}, {"U", "U^-1", "E"}},
    {FormKind::E, 3, 3, 729, "E", {"U", "E"}, {"U", "U^-1", "E"}},
    {FormKind::G, 2, 1, 750, "g", {"P_d for g", "g"}, {"g"}},
    {FormKind::G, 3, 4, 3000, "g", {"P_d for g", "g"}, {"g"}},
    {FormKind::J, 2, 1, 199, "j", {"P_d for g", "g", "j"}, {"P_d for g", "g", "j"}},
    {FormKind::J, 3, 1, 799, "j", {"P_d for g", "g", "j"}, {"P_d for g", "g", "j"}},
    {FormKind::J, 3, 3, 599, "j", {"P_d for g", "g", "j"}, {"P_d for g", "g", "j"}},
    {FormKind::J, 5, 2, 3124, "j", {"P_d for g", "g", "j"}, {"P_d for g", "g", "j"}},
};

void PrintTo(const DispatchCase& c, std::ostream* os) {
  *os << vgen::kind_name(c.kind) << " for q = " << c.q << " on " << c.jobs << " jobs, transform from S^" << c.from;
}

std::string case_name(const ::testing::TestParamInfo<DispatchCase>& info) {
  std::string form(vgen::kind_name(info.param.kind));
  for (char& c : form)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return form + "_q" + std::to_string(info.param.q) + "_jobs" + std::to_string(info.param.jobs);
}

class FormDispatcher : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(FormDispatcher, TakesEachVariantOnItsSideOfTheSwitchOverWithTheSameTerms) {
  const DispatchCase& c = GetParam();
  ASSERT_EQ(vgen::form_transform_switch_over(c.kind, c.q, c.jobs), c.from) << "the point the dispatcher declares";
  for (const std::uint64_t n : {c.from - 1, c.from}) {
    const bool sparse = n < c.from;
    SCOPED_TRACE(std::string(sparse ? "sparse" : "transform") + " side, N = " + std::to_string(n));
    vgen::SeriesInfo request;
    request.kind = c.kind, request.q = c.q, request.p = vtest::characteristic(c.q);
    request.precision = n, request.power_offset = c.kind == FormKind::J ? -1 : 0;
    Recording recording;
    const SparsePolynomial result = vgen::compute_form_polynomial(request, c.jobs, recording.report());
    EXPECT_EQ(recording.stages, sparse ? c.sparse_stages : c.transform_stages);
    EXPECT_EQ(recording.powers[c.stage] > 0, sparse) << "powers told under " << c.stage;
    const SparsePolynomial expected = sparse_variant(c.kind, c.q, n);
    ASSERT_EQ(result.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(result[i].exponent, expected[i].exponent);
      ASSERT_EQ(result[i].coefficient, expected[i].coefficient) << "S^" << expected[i].exponent;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FormDispatcher, ::testing::ValuesIn(kCases), case_name);

// Where g (q >= 4) and j (q >= 8) have no switch-over, the sparse variant is taken at
// any size, on any number of jobs.
TEST(FormDispatcher, KeepsTheSparseVariantWhereThereIsNoSwitchOver) {
  for (unsigned jobs : {1u, 8u}) {
    for (int q : {4, 5, 9}) EXPECT_EQ(vgen::form_transform_switch_over(FormKind::G, q, jobs), vgen::no_exponent) << q;
    for (int q : {8, 9, 11}) EXPECT_EQ(vgen::form_transform_switch_over(FormKind::J, q, jobs), vgen::no_exponent) << q;
    for (FormKind kind : {FormKind::Product, FormKind::PartialFactor, FormKind::PartialProduct})
      EXPECT_EQ(vgen::form_transform_switch_over(kind, 3, jobs), vgen::no_exponent) << vgen::kind_name(kind);
  }
  Recording recording;
  vgen::SeriesInfo request;
  request.kind = FormKind::J, request.q = 9, request.p = 3, request.precision = 3000, request.power_offset = -1;
  vgen::compute_form_polynomial(request, 4, recording.report());
  EXPECT_GT(recording.powers["g"], 0);
  EXPECT_GT(recording.powers["j"], 0);
}

}  // namespace
