// The pieces of `velkor-gen series` and `check FILE` in process: the viewer's text form,
// the velkor layout's limits, the request the options describe, the live line, the
// output with its companion, and the checks of series the catalogue has no file for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/series_command.h"
#include "cli/series_output.h"
#include "cli/series_progress.h"
#include "format/companion.h"
#include "format/series_file_reader.h"
#include "format/series_text.h"
#include "math/forms/form_computation.h"
#include "math/level/level_forms.h"
#include "scratch_folder.h"
#include "series_terms.h"
#include "tool_test_support.h"
#include "verify/file_check.h"

namespace {

using vgen::FormKind;
using vgen::SeriesInfo;

TEST(SeriesText, CoefficientsReadAsTheViewerWritesThem) {
  const struct { vtest::Term term; const char* text; } cases[] = {
      {{0, {{1, 0}}}, "1"},
      {{0, {{5, 0}}}, "5"},
      {{0, {{1, 0}, {1, 1}}}, "1 + T"},
      {{0, {{2, 0}, {3, 1}}}, "2 + 3 T"},
      {{0, {{1, 0}, {2, 1}, {1, 5}}}, "1 + 2 T + T^5"},
      {{0, {{2, 0}, {1, 3}}}, "2 + T^3"},
      {{0, {{1, 1}}}, "T"},
      {{0, {{3, 1}, {1, 2}}}, "3 T + T^2"},
      {{0, {{1, 4}, {2, 9}}}, "T^4 + 2 T^9"},
      {{0, {}}, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(vgen::coefficient_text(vtest::make_series({c.term})[0].coefficient), c.text);
}

// Long coefficients, whose powers of T the writer carries from term to term: the text as
// written term by term with std::to_string, across powers of ten, carries through several
// digits, steps of any size and the largest power.
TEST(SeriesText, LongCoefficientsReadAsWrittenTermByTerm) {
  const struct { std::uint32_t first; std::vector<std::uint32_t> steps; } cases[] = {
      {0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},   // 0 .. 12: T, T^2 .. T^9, T^10
      {95, {1, 2, 3, 4}},                          // past 100
      {9990, {9, 1, 1}},                           // 9999, then 10000: a digit more
      {1999, {2, 998, 1, 1000, 12345}},            // a carry through three digits; large steps
      {4294967290u, {1, 4}},                       // up to 2^32 - 1
      {1, {7, 93, 900, 999, 1}},                   // after T, the first power with digits
  };
  for (const auto& c : cases) {
    vgen::TPolynomial poly;
    std::uint32_t e = c.first;
    std::string expected;
    for (std::size_t i = 0; i <= c.steps.size(); ++i) {
      const std::uint8_t coefficient = static_cast<std::uint8_t>(1 + i % 3);
      poly.exponents.push_back(e);
      poly.coefficients.push_back(coefficient);
      if (i > 0) expected += " + ";
      if (e == 0) {
        expected += std::to_string(coefficient);
      } else {
        if (coefficient > 1) expected += std::to_string(coefficient) + " ";
        expected += e == 1 ? std::string("T") : "T^" + std::to_string(e);
      }
      if (i < c.steps.size()) e += c.steps[i];
    }
    EXPECT_EQ(vgen::coefficient_text(poly), expected) << "from T^" << c.first;
  }
}

SeriesInfo info_of(FormKind kind, int q, std::uint64_t last) {
  SeriesInfo info = vgen::form_info(kind, q, vgen::prime_power_characteristic(static_cast<std::uint64_t>(q)));
  info.precision = last;
  return info;
}

TEST(SeriesOutput, VelkorLayoutNamesTheLimitItCannotHold) {
  vgen::Series many;
  for (std::uint32_t n = 0; n <= 65535; ++n) many.push_back({n, {{0}, {1}}});
  vgen::TPolynomial wide;
  for (std::uint32_t e = 0; e <= 65535; ++e) wide.exponents.push_back(e), wide.coefficients.push_back(1);
  const vgen::Series broad = {{0, {{0}, {1}}}, {70000, wide}};
  const struct { vgen::Series series; SeriesInfo info; const char* says; } cases[] = {
      {many, info_of(FormKind::H, 2, 65535), "65536 non-zero coefficients; the velkor format holds at most 65535"},
      {broad, info_of(FormKind::H, 2, 70000), "the coefficient of S^70000 has 65536 terms"},
      {{{0, {{0}, {1}}}}, info_of(FormKind::J, 3, 0), "no negative powers"},
  };
  const vgen::SeriesFormat* velkor = vgen::find_series_format("velkor");
  ASSERT_TRUE(velkor);
  for (const auto& c : cases) {
    const auto problem = vgen::velkor_layout_problem(c.series, c.info);
    ASSERT_TRUE(problem) << c.says;
    EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
    std::ostringstream out;
    EXPECT_THROW(velkor->write(out, c.series, c.info, {}), std::runtime_error);
  }
  // What fits is the reader's series again.
  const vgen::Series h = vgen::compute_form(info_of(FormKind::H, 3, 300));
  std::ostringstream out;
  velkor->write(out, h, info_of(FormKind::H, 3, 300), {});
  EXPECT_EQ(vgen::decode_series(out.str(), 3), h);
}

vgen::ParsedSeriesRequest parse(const std::string& kind, const std::string& q, const std::string& d = "",
                                const std::string& to = "") {
  vgen::SeriesOptions options;
  options.kind = kind, options.q = q, options.d = d, options.to = to, options.command = "velkor-gen series";
  return vgen::parse_series_request(options);
}

TEST(SeriesRequest, DefaultsAndWholePolynomials) {
  const struct { vgen::ParsedSeriesRequest r; FormKind kind; std::uint64_t precision; bool whole; int offset; } cases[] = {
      {parse("h~", "3"), FormKind::H, 729, false, 0},         // the catalogue's extent of h_3
      {parse("Delta", "9"), FormKind::Delta, 6561, false, 0}, // of Delta~_9
      {parse("g", "11"), FormKind::G, 1331, false, 0},        // q^3 beyond the catalogue
      {parse("E", "101"), FormKind::E, 65536, false, 0},      // q^3, at most S^65536
      {parse("j", "3", "", "10"), FormKind::J, 10, false, -1},
      {parse("Ud", "3", "2"), FormKind::PartialFactor, 36, true, 0},
      {parse("U_d", "3", "2", "1000"), FormKind::PartialFactor, 36, true, 0},  // beyond its degree
      {parse("U_d", "3", "2", "20"), FormKind::PartialFactor, 20, false, 0},
      {parse("P", "2", "5"), FormKind::PartialProduct, 1302, true, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.r.error, "");
    EXPECT_EQ(c.r.info.kind, c.kind);
    EXPECT_EQ(c.r.info.precision, c.precision) << vgen::kind_name(c.kind);
    EXPECT_EQ(c.r.info.whole_polynomial, c.whole) << vgen::kind_name(c.kind);
    EXPECT_EQ(c.r.info.power_offset, c.offset);
    EXPECT_EQ(c.r.info.source, "velkor-gen series");
  }
}

TEST(SeriesProgressLine, ShowsTheStageAndThePowerReached) {
  tool_test::CapturedStream err;
  {
    vgen::SeriesProgress progress("h for q = 3", true, err.stream());
    vgen::compute_form(info_of(FormKind::H, 3, 2187), 1, progress.report());
  }
  const std::string text = err.text();
  EXPECT_NE(text.find("velkor-gen series: h for q = 3: U"), std::string::npos) << text;
  EXPECT_NE(text.find("h~"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K") << "the line is cleared at the end";
  tool_test::CapturedStream quiet;
  {
    vgen::SeriesProgress progress("h for q = 3", false, quiet.stream());
    vgen::compute_form(info_of(FormKind::H, 3, 100), 1, progress.report());
  }
  EXPECT_EQ(quiet.text(), "");
}

TEST(SeriesRun, ReplacesAStaleCompanionAndLeavesNothingWhenTheWriteFails) {
  const test_files::ScratchFolder folder;
  folder.write("h.meta.json", "stale");
  vgen::SeriesOptions options;
  options.kind = "h", options.q = "5", options.to = "200", options.output = folder.file("h"), options.quiet = true;
  tool_test::CapturedStream out, err;
  ASSERT_EQ(vgen::run_series(options, {out.stream(), err.stream()}), 0) << err.text();
  const auto info = vgen::describe_series_file(folder.file("h"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->q, 5);
  EXPECT_EQ(info->precision, 200u);
  options.output = folder.file("h2");
  // The child's messages stay in memory: a captured stream backed by a file would meet the limit too.
  EXPECT_TRUE(tool_test::in_child_with_file_size_limit(10, [&] {
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* messages = ::open_memstream(&text, &length);
    const bool failed = vgen::run_series(options, {messages, messages}) == 1;
    std::fclose(messages);
    const bool named = std::string(text, length).find("File too large") != std::string::npos;
    std::free(text);
    return failed && named;
  }));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"h", "h.meta.json"}));
}

// Every form's identity, on the series itself (j and g have no velkor files), and that of
// f(Tz) for the forms taken at Tz.
TEST(SeriesChecks, HoldForSoundSeriesAndCatchATamperedOne) {
  for (const auto& form : vgen::form_descriptors()) {
    if (!form.computed) continue;  // the eigenform: tests/end_to_end/hecke
    const FormKind kind = form.kind;
    for (int q : {3, 4, 9}) for (bool at_tz : {false, true}) {
      if (at_tz && !form.at_tz) continue;
      SeriesInfo info = info_of(kind, q, 200);
      info.at_tz = at_tz;
      if (vgen::kind_takes_d(kind)) info.d = 2;
      vgen::Series s = vgen::compute_any_form(info);
      const vgen::SeriesFileCheck sound = vgen::check_series(s, info);
      EXPECT_TRUE(sound.ok) << vgen::kind_name(kind) << (at_tz ? "(Tz)" : "") << " q = " << q << ": " << sound.detail;
      EXPECT_EQ(sound.detail.find("not checked"), std::string::npos) << sound.detail;
      // F_2 has one non-zero byte: drop a coefficient there, change one elsewhere.
      const auto middle = s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2);
      if (info.p == 2) {
        s.erase(middle);
      } else {
        std::uint8_t& c = middle->coefficient.coefficients[0];
        c = static_cast<std::uint8_t>(c % (info.p - 1) + 1);
      }
      EXPECT_FALSE(vgen::check_series(s, info).ok) << vgen::kind_name(kind) << (at_tz ? "(Tz)" : "") << " q = " << q;
    }
  }
}

// g and j far past the sparse quotients' reach in a test (S^6559 for q = 3, by the products
// of invariant_forms.h on 4 jobs), and q = 2 past its switch-overs: the identities at random
// points hold (g against its A-sum, S j Delta~ = -g^(q+1)).
TEST(SeriesChecks, HoldForGAndJByProducts) {
  struct Case {
    FormKind kind;
    int q;
    std::uint64_t last;
    const char* says;
  };
  const Case cases[] = {
      {FormKind::J, 3, 6559, "S j Delta~ = -g^(q+1) up to S^6560"},
      {FormKind::J, 2, 2046, "S j Delta~ = -g^(q+1) up to S^2047"},
      {FormKind::G, 3, 6559, "g = its A-sum up to S^6559"},
      {FormKind::G, 2, 2047, "g = its A-sum up to S^2047"},
      // From S^3954 on g for q = 2 multiplies K by Frob(U^-2) at full length again.
      {FormKind::G, 2, 4000, "g = its A-sum up to S^4000"},
  };
  for (const Case& c : cases) {
    const SeriesInfo info = info_of(c.kind, c.q, c.last);
    const vgen::SeriesFileCheck check = vgen::check_series(vgen::compute_form(info, 4), info);
    EXPECT_TRUE(check.ok) << vgen::kind_name(c.kind) << " q = " << c.q << ": " << check.detail;
    EXPECT_NE(check.detail.find(c.says), std::string::npos) << check.detail;
  }
}

}  // namespace
