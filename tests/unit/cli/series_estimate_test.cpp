// The bound that announces a large series run never falls below what the run holds: a
// bound too low would let a runaway run start onto a terminal. Each case is computed and
// its T-terms counted, across the kinds whose bounds differ (U_d and P_d by their degrees,
// g and j with T-degree q n, the others n), q = 2 (no residue to gain) to 9, sparse and
// transform variants.
#include <gtest/gtest.h>

#include <string>

#include "cli/series_estimate.h"
#include "math/forms/form_computation.h"
#include "series/prime_power.h"

namespace {

vgen::SeriesInfo request(vgen::FormKind kind, int q, std::uint64_t last, int d = 0, bool whole = false) {
  vgen::SeriesInfo info;
  info.kind = kind;
  info.q = q;
  info.p = vgen::field_characteristic(q);
  info.d = d;
  info.precision = last;
  info.whole_polynomial = whole;
  info.power_offset = kind == vgen::FormKind::J ? -1 : 0;
  return info;
}

TEST(SeriesSizeBound, IsNeverBelowTheTermsComputed) {
  using vgen::FormKind;
  const vgen::SeriesInfo cases[] = {
      request(FormKind::Product, 2, 4096),           request(FormKind::Product, 3, 6561),
      request(FormKind::H, 3, 700),                  request(FormKind::H, 3, 2000),
      request(FormKind::Delta, 3, 1000),             request(FormKind::Inverse, 5, 800),
      request(FormKind::E, 2, 1000),                 request(FormKind::G, 3, 500),
      request(FormKind::G, 4, 300),                  request(FormKind::J, 3, 300),
      request(FormKind::PartialFactor, 9, 0, 2, true), request(FormKind::PartialFactor, 4, 0, 3, true),
      request(FormKind::PartialFactor, 9, 600, 2),   request(FormKind::PartialProduct, 5, 0, 3, true),
  };
  for (const vgen::SeriesInfo& info : cases) {
    const std::string name = std::string(vgen::kind_name(info.kind)) + " q = " + std::to_string(info.q) +
                             " d = " + std::to_string(info.d) + " N = " + std::to_string(info.precision);
    vgen::SeriesInfo computed = info;
    if (info.whole_polynomial)
      computed.precision = info.kind == FormKind::PartialFactor ? vgen::partial_factor_degree(info.q, info.d)
                                                                 : vgen::partial_product_degree(info.q, info.d);
    double terms = 0, powers = 0;
    for (const vgen::SparseTerm& t : vgen::compute_form_polynomial(computed, 2)) terms += t.coefficient.size(), ++powers;
    const vgen::SeriesSizeBound bound = vgen::series_size_bound(info, false);
    EXPECT_GE(bound.terms, terms) << name;
    EXPECT_GE(bound.powers, powers) << name;
    EXPECT_GT(bound.output_bytes, 6 * terms) << name;
    EXPECT_GT(bound.memory_bytes, 11 * terms) << name;
    EXPECT_EQ(vgen::series_size_bound(info, true).output_bytes, 5 * bound.terms) << name;
  }
}

// The velkor layout's limit of 65535 non-zero coefficients is announced where the powers
// the series may reach exceed it, from the range asked or the polynomial's degree.
TEST(SeriesSizeBound, AnnouncesWhereTheVelkorLayoutMayNotHoldTheSeries) {
  using vgen::FormKind;
  const struct { vgen::SeriesInfo info; const char* says; } cases[] = {
      {request(FormKind::H, 2, 65534), ""},
      {request(FormKind::H, 2, 65535), "may have up to 65536 here"},
      {request(FormKind::PartialFactor, 9, 70000, 2), ""},         // U_2 ends at S^810
      {request(FormKind::PartialFactor, 9, 0, 3, true), "66340"},  // U_3 to S^66339
      {request(FormKind::PartialProduct, 3, 0, 5, true), ""},
  };
  for (const auto& c : cases) {
    const std::string notice = vgen::velkor_layout_notice("F", vgen::series_size_bound(c.info, true));
    if (std::string(c.says).empty()) EXPECT_EQ(notice, "") << c.info.precision;
    else EXPECT_NE(notice.find(c.says), std::string::npos) << notice;
  }
}

// The notice: nothing for a small run, the output only where the run writes, the
// machine's memory where the bound exceeds it.
TEST(SeriesSizeBound, AnnouncesOnlyWhatIsLarge) {
  using vgen::FormKind;
  const auto small = vgen::series_size_bound(request(FormKind::H, 11, 1331), false);
  EXPECT_EQ(vgen::large_run_notice("h for q = 11", small, false, true, 1ull << 34), "");
  const auto large = vgen::series_size_bound(request(FormKind::Product, 3, 19683), false);
  EXPECT_EQ(vgen::large_run_notice("U for q = 3", large, false, true, 1ull << 40),
            "U for q = 3: at most 97 million T-terms (every coefficient of S^n dense to its T-degree bound in the "
            "T^e with e = n mod q-1), up to 1.1 GB of text and 3.1 GB of memory;\nan upper bound, often far above: "
            "the series measured hold from 1/2 down to 1/400000 of it");
  EXPECT_EQ(vgen::large_run_notice("U for q = 3", large, false, false, 1ull << 40), "");
  const std::string beyond = vgen::large_run_notice("U for q = 3", large, false, false, 1ull << 30);
  EXPECT_NE(beyond.find("3.1 GB of memory, more than this machine's 1.1 GB"), std::string::npos) << beyond;
  EXPECT_EQ(beyond.find("of text"), std::string::npos) << beyond;
}

}  // namespace
