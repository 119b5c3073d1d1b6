// velkor-gen check: the evaluation field, the identities on series with known
// relations, and whole folders with one broken file after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "catalogue.h"
#include "check_command.h"
#include "evaluation_field.h"
#include "scratch_folder.h"
#include "series_file_writer.h"
#include "series_identities.h"
#include "series_properties.h"
#include "series_terms.h"
#include "tool_test_support.h"

namespace {

using tool_test::identity_fixture;
using vgen::Series;
using vtest::make_series;

// --- the evaluation field ---------------------------------------------------

TEST(EvaluationField, IsAFieldOfCharacteristicP) {
  for (int p : {2, 3, 5, 7}) {
    SCOPED_TRACE(p);
    const vgen::EvaluationField& field = vgen::evaluation_field(p);
    std::uint64_t size = 1;
    for (int i = 0; i < field.degree(); ++i) size *= p;
    EXPECT_EQ(field.unit_count(), size - 1);
    EXPECT_GT(size, 500000u);
    // p * 1 = 0, and the prime field embeds: 1 + 1 is the element 2.
    auto sum = field.zero();
    for (int i = 0; i < p; ++i) sum = field.add(sum, field.one());
    EXPECT_EQ(sum, field.zero());
    EXPECT_EQ(field.add(field.one(), field.one()), field.prime_field_element(2 % p));
    // Distributivity and (a + b)^p = a^p + b^p at some elements.
    for (std::uint64_t k : {1ull, 7ull, 123457ull}) {
      const auto a = field.generator_power(k), b = field.generator_power(3 * k + 11), c = field.generator_power(k * k);
      EXPECT_EQ(field.multiply(a, field.add(b, c)), field.add(field.multiply(a, b), field.multiply(a, c)));
      EXPECT_EQ(field.power(field.add(a, b), p), field.add(field.power(a, p), field.power(b, p)));
    }
    // x + (-x) = 0 with -x = (p-1) x.
    const auto x = field.generator_power(99);
    EXPECT_EQ(field.add(x, field.multiply(field.prime_field_element(p - 1), x)), field.zero());
  }
}

// --- identities on in-memory series -------------------------------------------

using Files = std::map<std::string, Series>;

vgen::IdentityResult identity_of(const std::string& name, const Series& series, const Files& files) {
  return vgen::check_identity(*vgen::find_entry(name), series, [&](const std::string& n) -> const Series* {
    const auto found = files.find(n);
    return found == files.end() ? nullptr : &found->second;
  });
}

// Adds 1 to the coefficient byte of T^(its first exponent) at the term of that power.
Series with_changed_byte(Series series, std::uint32_t power, int p) {
  for (auto& term : series)
    if (term.power == power) term.coefficient.coefficients[0] = static_cast<std::uint8_t>(term.coefficient.coefficients[0] % (p - 1) + 1);
  return series;
}

// Adds the term S^power (T-exponent 0, byte 1) at the first free power from `from` on.
Series with_new_term(Series series, std::uint32_t from, std::uint32_t* power) {
  *power = from;
  for (const auto& term : series)
    if (term.power == *power) ++*power;
  const auto at = std::find_if(series.begin(), series.end(), [&](const vgen::SeriesTerm& t) { return t.power > *power; });
  series.insert(at, {*power, {{0}, {1}}});
  return series;
}

TEST(Identities, HoldForSeriesOfTheirRelation) {
  for (int q : {2, 3}) {
    SCOPED_TRACE(q);
    const auto& fixture = identity_fixture(q);
    const std::string qs = std::to_string(q);
    const Files files = {{"P5_" + qs, fixture.u}};
    EXPECT_EQ(identity_of("U^-1_" + qs, fixture.inverse, files).outcome, vgen::IdentityOutcome::Holds);
    EXPECT_EQ(identity_of("Delta~_" + qs, fixture.delta, files).outcome, vgen::IdentityOutcome::Holds);
    if (q > 2) {
      EXPECT_EQ(identity_of("h_" + qs, fixture.h, files).outcome, vgen::IdentityOutcome::Holds);
    }
  }
}

TEST(Identities, NameThePowerWhereAChangedCoefficientBreaksThem) {
  const auto& fixture = identity_fixture(3);
  const Files files = {{"P5_3", fixture.u}};
  struct Case {
    std::string name;
    Series series;
    std::string expected;
  };
  const std::uint32_t late = fixture.delta[fixture.delta.size() - 2].power;
  std::uint32_t added = 0;
  const Series h_with_new_term = with_new_term(fixture.h, 600, &added);
  const Case cases[] = {
      {"U^-1_3", with_changed_byte(fixture.inverse, fixture.inverse[5].power, 3),
       "U*U^-1 = 1 fails at S^" + std::to_string(fixture.inverse[5].power)},
      {"h_3", h_with_new_term, "h*U = Frob^2(U) fails at S^" + std::to_string(added)},
      {"h_3", tool_test::truncate(fixture.h, fixture.h.back().power), "fails at S^" + std::to_string(fixture.h.back().power)},
      {"Delta~_3", with_changed_byte(fixture.delta, late, 3), "fails at S^" + std::to_string(late)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto result = identity_of(c.name, c.series, files);
    EXPECT_EQ(result.outcome, vgen::IdentityOutcome::Fails);
    EXPECT_NE(result.detail.find(c.expected), std::string::npos) << result.detail;
  }
}

TEST(Identities, Q2DeltaReachesS1024ThroughTheSixthFactor) {
  // For q = 2 the last power of Delta~_2, S^1024, is where U and P_5 first differ: a
  // coefficient computed as if U were P_5 must fail there.
  const auto& fixture = identity_fixture(2);
  const Files files = {{"P5_2", fixture.u}};
  const auto result = identity_of("Delta~_2", fixture.delta, files);
  EXPECT_EQ(result.outcome, vgen::IdentityOutcome::Holds);
  EXPECT_NE(result.detail.find("up to S^1024"), std::string::npos) << result.detail;
  // U = P_5 (1 + S^1024) modulo S^1025 adds 1 to the coefficient of S^1024.
  Series as_if_p5_series = fixture.delta;
  ASSERT_EQ(as_if_p5_series.back().power, 1024u);
  vgen::TPolynomial& last = as_if_p5_series.back().coefficient;
  ASSERT_EQ(last.exponents.front(), 0u) << "the constant term is present";
  last.exponents.erase(last.exponents.begin());
  last.coefficients.erase(last.coefficients.begin());
  const auto as_if_p5 = identity_of("Delta~_2", as_if_p5_series, files);
  EXPECT_EQ(as_if_p5.outcome, vgen::IdentityOutcome::Fails);
  EXPECT_NE(as_if_p5.detail.find("fails at S^1024"), std::string::npos) << as_if_p5.detail;
}

TEST(Identities, PartialProductsMultiplyToP5) {
  // U_2 stand-in and P_5 = U_1 U_2 (below the bound that is all of it).
  const Series u2 = make_series({{0, {{1, 0}}}, {18, {{2, 0}}}, {20, {{1, 2}, {2, 7}}}, {36, {{1, 36}}}});
  Series p5 = tool_test::multiply_exact(vgen::first_partial_product(3, 3), u2, 1000, 3);
  p5.push_back({1500, {{0}, {1}}});  // beyond both bounds, 2*3^4 and 2*3^6
  Series u3 = make_series({{0, {{1, 0}}}, {200, {{1, 5}}}});  // only its low part matters below S^(2*3^6)
  EXPECT_EQ(identity_of("U2_3", u2, {{"P5_3", p5}}).outcome, vgen::IdentityOutcome::Holds);
  const auto broken = identity_of("U2_3", with_changed_byte(u2, 20, 3), {{"P5_3", p5}});
  EXPECT_EQ(broken.outcome, vgen::IdentityOutcome::Fails);
  EXPECT_NE(broken.detail.find("fails at S^20"), std::string::npos) << broken.detail;
  // U_3 needs U_2: without it the identity is not checked; with it, a U_3 that is
  // not 1 below P_5's next factor breaks it.
  EXPECT_EQ(identity_of("U3_3", u3, {{"P5_3", p5}}).outcome, vgen::IdentityOutcome::NotChecked);
  const auto with_u2 = identity_of("U3_3", u3, {{"P5_3", p5}, {"U2_3", u2}});
  EXPECT_EQ(with_u2.outcome, vgen::IdentityOutcome::Fails);
  EXPECT_NE(with_u2.detail.find("fails at S^200"), std::string::npos) << with_u2.detail;
}

TEST(Identities, AreNotCheckedWithoutP5) {
  const auto& fixture = identity_fixture(3);
  const auto result = identity_of("U^-1_3", fixture.inverse, {});
  EXPECT_EQ(result.outcome, vgen::IdentityOutcome::NotChecked);
  EXPECT_NE(result.detail.find("P5_3"), std::string::npos);
}

// --- properties ---------------------------------------------------------------

TEST(Properties, TableOfViolations) {
  // U2_3 has degree 9 * 8 / 2 = 36.
  const Series sound = make_series({{0, {{1, 0}}}, {2, {{2, 0}}}, {20, {{1, 3}, {2, 20}}}, {36, {{1, 36}}}});
  EXPECT_EQ(vgen::property_violation(*vgen::find_entry("U2_3"), sound), std::nullopt);
  struct Case {
    const char* file;
    Series series;
    const char* expected;
  };
  const Case cases[] = {
      {"U2_3", {}, "holds no terms"},
      {"U2_3", make_series({{0, {{2, 0}}}, {36, {{1, 0}}}}), "constant term is not 1"},
      {"U2_3", make_series({{0, {{1, 0}, {1, 1}}}, {36, {{1, 0}}}}), "constant term is not 1"},
      {"U2_3", make_series({{1, {{1, 0}}}, {36, {{1, 0}}}}), "constant term is not 1"},
      {"U2_3", make_series({{0, {{1, 0}}}, {20, {{1, 21}}}, {36, {{1, 0}}}}), "S^20 (term 1) has T-degree 21, above 20"},
      {"U2_3", make_series({{0, {{1, 0}}}, {35, {{1, 0}}}}), "ends at S^35, but its degree is 36"},
      {"U2_3", make_series({{0, {{1, 0}}}, {37, {{1, 0}}}}), "reaches S^37, beyond its last power S^36"},
      {"U^-1_3", make_series({{0, {{1, 0}}}, {730, {{1, 0}}}}), "beyond its last power S^729"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto violation = vgen::property_violation(*vgen::find_entry(c.file), c.series);
    ASSERT_TRUE(violation.has_value());
    EXPECT_NE(violation->find(c.expected), std::string::npos) << *violation;
  }
  // Series that end before their bound are sound when the bound is not their degree.
  EXPECT_EQ(vgen::property_violation(*vgen::find_entry("U^-1_3"), make_series({{0, {{1, 0}}}, {700, {{1, 0}}}})),
            std::nullopt);
}

// --- whole folders ------------------------------------------------------------

// A folder with P5_3 (U_1 plus a term at deg P_5 = 33033, so that it ends where
// P5_3 must) and U^-1_3 = U_1^-1.
class CheckFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Series p5 = vgen::first_partial_product(3, 3);
    p5.push_back({33033, {{0}, {1}}});
    test_files::write_bytes(folder.file("P5_3"), vgen::encode_series(p5));
    inverse_bytes = vgen::encode_series(identity_fixture(3).inverse);
    test_files::write_bytes(folder.file("U^-1_3"), inverse_bytes);
  }

  std::string run(int& exit_code) {
    std::ostringstream out;
    exit_code = vgen::run_check(folder.path(), out);
    return out.str();
  }

  test_files::ScratchFolder folder;
  std::string inverse_bytes;
};

TEST_F(CheckFolderTest, SoundFilesPass) {
  int exit_code = -1;
  const std::string out = run(exit_code);
  EXPECT_EQ(exit_code, 0) << out;
  EXPECT_NE(out.find("ok    P5_3  4 terms, checked through the other files of q = 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ok    U^-1_3  " + std::to_string(identity_fixture(3).inverse.size()) +
                     " terms, U*U^-1 = 1 up to S^729\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("velkor-gen check: 2 ok, 0 failed, 42 absent: P5_2 P5_4"), std::string::npos) << out;
}

std::string set_u16(std::string bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

TEST_F(CheckFolderTest, BrokenFilesFailWithTheirFirstFault) {
  const Series& inverse = identity_fixture(3).inverse;
  const std::size_t records = 2 + 4 * inverse.size();  // the first record: S^0, one term, T^0, byte 1
  std::size_t second_record_bytes = records + 7;        // the coefficient bytes of the second record
  second_record_bytes += 2 + 4 * inverse[1].coefficient.exponents.size();
  Series unsorted_t = inverse;
  for (auto& term : unsorted_t)
    if (term.coefficient.exponents.size() >= 2) {
      std::swap(term.coefficient.exponents[0], term.coefficient.exponents[1]);
      break;
    }
  Series beyond = inverse;
  beyond.push_back({730, {{0}, {1}}});
  const struct Case {
    const char* what;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"empty file", "", "offset 0: file ends inside the term count"},
      {"truncated", inverse_bytes.substr(0, inverse_bytes.size() - 1), "file ends inside the coefficient record of S^"},
      {"trailing byte", inverse_bytes + '\0', "1 bytes after the last coefficient record"},
      {"unsorted S-exponents", set_u16(set_u16(inverse_bytes, 6, static_cast<std::uint16_t>(inverse[2].power)), 10,
                                       static_cast<std::uint16_t>(inverse[1].power)),
       "S-exponent"},
      {"unsorted T-exponents", vgen::encode_series(unsorted_t), "T-exponent"},
      {"M = 0", set_u16(inverse_bytes, records, 0), "the coefficient record of S^0 has no terms"},
      {"byte 0", inverse_bytes.substr(0, records + 6) + '\0' + inverse_bytes.substr(records + 7),
       "zero coefficient byte at T^0 in the coefficient record of S^0"},
      {"byte p", inverse_bytes.substr(0, second_record_bytes) + '\3' + inverse_bytes.substr(second_record_bytes + 1),
       "is not below p = 3"},
      {"wrong extent", vgen::encode_series(beyond), "beyond its last power S^729"},
      {"wrong value", vgen::encode_series(with_changed_byte(inverse, inverse[9].power, 3)),
       "U*U^-1 = 1 fails at S^"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_files::write_bytes(folder.file("U^-1_3"), c.bytes);
    int exit_code = -1;
    const std::string out = run(exit_code);
    EXPECT_EQ(exit_code, 1);
    EXPECT_NE(out.find(std::string("FAIL  U^-1_3: ") ), std::string::npos) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_NE(out.find("ok    P5_3"), std::string::npos) << out;
  }
}

TEST_F(CheckFolderTest, BrokenP5LeavesTheOthersUnverified) {
  test_files::write_bytes(folder.file("P5_3"), vgen::encode_series(vgen::first_partial_product(3, 3)));
  int exit_code = -1;
  const std::string out = run(exit_code);
  EXPECT_EQ(exit_code, 1);
  EXPECT_NE(out.find("FAIL  P5_3: ends at S^3, but its degree is 33033\n"), std::string::npos) << out;
  EXPECT_NE(out.find("identity not checked: P5_3 absent or broken"), std::string::npos) << out;
}

TEST(CheckCommand, FolderProblems) {
  test_files::ScratchFolder folder;
  std::ostringstream empty_out, missing_out, directory_out;
  EXPECT_EQ(vgen::run_check(folder.path(), empty_out), 1);
  EXPECT_NE(empty_out.str().find("0 ok, 0 failed, 44 absent"), std::string::npos);
  EXPECT_EQ(vgen::run_check(folder.file("missing"), missing_out), 1);
  EXPECT_EQ(missing_out.str(), "velkor-gen: cannot check folder " + folder.file("missing") + ": No such file or directory\n");
  // A catalogue name that is a folder is reported, not skipped.
  std::filesystem::create_directory(folder.file("h_5"));
  EXPECT_EQ(vgen::run_check(folder.path(), directory_out), 1);
  EXPECT_NE(directory_out.str().find("FAIL  h_5: cannot read " + folder.file("h_5") + ": not a regular file"),
            std::string::npos)
      << directory_out.str();
}

}  // namespace
