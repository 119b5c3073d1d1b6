// velkor-gen check: the evaluation field, the identities on series with known
// relations, and whole folders with one broken file after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <unistd.h>

#include "cli/hecke_request.h"
#include "direct_product.h"
#include "format/series_file_reader.h"
#include "format/series_file_writer.h"
#include "math/forms/series_computation.h"
#include "math/hecke/hecke_matrix.h"
#include "scratch_folder.h"
#include "series/catalogue.h"
#include "series_terms.h"
#include "tool_test_support.h"
#include "verify/catalogue_check.h"
#include "verify/evaluation_field.h"
#include "verify/extension_field.h"
#include "verify/file_check.h"
#include "verify/form_identities.h"
#include "verify/moore_point.h"
#include "verify/series_evaluation.h"
#include "math/forms/forms.h"
#include "math/products/partial_products.h"
#include "verify/series_identities.h"
#include "verify/series_properties.h"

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

// --- the extension field and the Moore determinant ------------------------------

TEST(ExtensionField, IsAFieldOfCharacteristicP) {
  std::mt19937_64 random(7);
  for (int p : {2, 3, 5, 7}) {
    SCOPED_TRACE(p);
    const vgen::ExtensionField& field = vgen::extension_field(p);
    EXPECT_GT(field.unit_count(), 1ull << 58);
    for (int i = 0; i < 20; ++i) {
      const auto a = field.random(random), b = field.random(random), c = field.random(random);
      EXPECT_EQ(field.multiply(a, field.add(b, c)), field.add(field.multiply(a, b), field.multiply(a, c)));
      EXPECT_EQ(field.multiply(field.multiply(a, b), c), field.multiply(a, field.multiply(b, c)));
      EXPECT_EQ(field.power(field.add(a, b), p), field.add(field.power(a, p), field.power(b, p)));
      if (a != field.zero()) {
        EXPECT_EQ(field.multiply(a, field.inverse(a)), field.one());
        EXPECT_EQ(field.power(a, field.unit_count()), field.one());
      }
    }
  }
}

// --- sums and products by residues, against the arithmetic by logarithms ----------

// A random polynomial over F_p of degree below `degree`, density about 1/3, its top term kept.
vgen::TPolynomial random_polynomial(int p, std::uint32_t degree, std::mt19937_64& random) {
  vgen::TPolynomial c;
  for (std::uint32_t k = 0; k < degree; ++k)
    if (random() % 3 == 0 || k + 1 == degree) {
      c.exponents.push_back(k);
      c.coefficients.push_back(static_cast<std::uint8_t>(1 + random() % static_cast<unsigned>(p - 1)));
    }
  return c;
}

// The largest p the fields take among them: its digit products are the largest a lane holds.
constexpr int kPrimes[] = {2, 3, 5, 7, 251};

TEST(ResidueArithmetic, CoefficientsEvaluateAsTermByTerm) {
  std::mt19937_64 random(11);
  for (int p : kPrimes) {
    SCOPED_TRACE(p);
    const vgen::EvaluationField& field = vgen::evaluation_field(p);
    const auto alpha = field.generator_power(random() % field.unit_count());
    vgen::CoefficientEvaluator at_alpha(field, alpha);
    // Within the first block of powers, across several, and a single term far up.
    for (std::uint32_t degree : {1u, 40u, 8192u, 8193u, 20000u}) {
      const vgen::TPolynomial c = random_polynomial(p, degree, random);
      EXPECT_EQ(at_alpha(c), vgen::evaluate(c, alpha, field)) << degree;
    }
    vgen::TPolynomial far;
    far.exponents = {3, 70000, 1u << 30};
    far.coefficients = {1, static_cast<std::uint8_t>(p - 1), 1};
    EXPECT_EQ(at_alpha(far), vgen::evaluate(far, alpha, field));
    EXPECT_EQ(at_alpha(vgen::TPolynomial{}), field.zero());
  }
}

TEST(ResidueArithmetic, ASumOfManyTermsIsReducedOnTheWay) {
  // 3 x 2^16 + 5 terms of the largest digits, past the lanes' reduction point twice.
  const vgen::EvaluationField& field = vgen::evaluation_field(251);
  vgen::ResidueSum sum(field, 2);
  const auto a = field.generator_power(12345), b = field.generator_power(999);
  std::vector<std::uint8_t> digits(2 * static_cast<std::size_t>(field.degree()));
  field.residue_digits(a, digits.data());
  field.residue_digits(b, digits.data() + field.degree());
  const std::uint64_t terms = 3 * (std::uint64_t{1} << 16) + 5;
  for (std::uint64_t i = 0; i < terms; ++i) sum.add(250, digits.data());
  const auto times = field.prime_field_element(static_cast<unsigned>((250 * terms) % 251));
  EXPECT_EQ(sum.component(0), field.multiply(times, a));
  EXPECT_EQ(sum.component(1), field.multiply(times, b));
  sum.clear();
  EXPECT_EQ(sum.component(0), field.zero());
}

TEST(ResidueArithmetic, LongProductsAgreeWithThePairwiseSums) {
  std::mt19937_64 random(5);
  for (int p : kPrimes) {
    SCOPED_TRACE(p);
    const vgen::EvaluationField& field = vgen::evaluation_field(p);
    // Dense enough for the product by residues; zeros, and the top of the field among the values.
    const std::size_t length = 6000;
    vgen::EvaluatedSeries a(length), b(length);
    for (std::size_t n = 0; n < length; ++n) {
      a[n] = n % 7 == 3 ? field.zero() : field.generator_power(random() % field.unit_count());
      b[n] = n % 5 == 1 ? field.zero() : n % 11 == 0 ? field.generator_power(field.unit_count() - 1)
                                                     : field.generator_power(random() % field.unit_count());
    }
    b.resize(length - 17);  // the shorter length rules
    const vgen::EvaluatedSeries product = vgen::multiply(a, b, field);
    ASSERT_EQ(product.size(), length - 17);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4321}, length - 18}) {
      auto expected = field.zero();
      for (std::size_t i = 0; i <= n; ++i) expected = field.add(expected, field.multiply(a[i], b[n - i]));
      EXPECT_EQ(product[n], expected) << n;
    }
  }
}

TEST(ResidueArithmetic, MoorePointSumsEvaluateAsTermByTerm) {
  std::mt19937_64 random(3);
  for (int p : {2, 3, 251}) {
    SCOPED_TRACE(p);
    const vgen::ExtensionField& field = vgen::extension_field(p);
    vgen::MoorePoint point;
    point.alpha = field.random(random);
    point.s = field.random(random);
    const std::uint64_t max_exponent = 20000;  // blocks of 142 powers; S^30000 beyond the table
    vgen::PointEvaluation evaluation(field, point, max_exponent);
    auto expected = field.zero();
    for (std::uint32_t power : {0u, 5u, 150u, 19999u, 30000u}) {
      const vgen::TPolynomial c = random_polynomial(p, power + 1, random);
      evaluation.add({power, c});
      auto coefficient = field.zero();
      for (std::size_t i = 0; i < c.exponents.size(); ++i)
        coefficient = field.add(coefficient, field.multiply(field.prime_field_element(c.coefficients[i]),
                                                            field.power(point.alpha, c.exponents[i])));
      expected = field.add(expected, field.multiply(coefficient, field.power(point.s, power)));
    }
    EXPECT_EQ(evaluation.value(), expected);
  }
}

vgen::ScanResult scan(const std::string& name, const Series& series, std::uint64_t seed = 1) {
  const auto& entry = *vgen::find_entry(name);
  return vgen::scan_series(entry, vgen::series_terms(series), vgen::make_check_points(entry.q, seed));
}

// Changes the byte of T^(its first exponent) at the term of that power within 1..p-1.
Series with_changed_byte(Series series, std::uint32_t power, int p) {
  for (auto& term : series)
    if (term.power == power) term.coefficient.coefficients[0] = static_cast<std::uint8_t>(term.coefficient.coefficients[0] % (p - 1) + 1);
  return series;
}

// The partial products of q = 2 and 3 computed the obvious way, as the product of the
// f_a: the Moore identity must accept exactly them. (P_5 itself: see the folder tests.)
TEST(MooreIdentity, AcceptsTheDirectProductsAndNothingNearThem) {
  struct Case {
    int q, d;
  };
  for (const Case c : {Case{2, 2}, Case{2, 3}, Case{2, 4}, Case{2, 5}, Case{3, 2}, Case{3, 3}}) {
    const std::string name = "U" + std::to_string(c.d) + "_" + std::to_string(c.q);
    SCOPED_TRACE(name);
    const Series u_d = vtest::direct_partial_factor(vtest::FiniteField(c.q), c.d);
    for (std::uint64_t seed : {1, 2, 3}) {
      const auto sound = scan(name, u_d, seed);
      EXPECT_FALSE(sound.fault) << *sound.fault;
      EXPECT_NE(sound.proof.find("U_" + std::to_string(c.d) + " = P_" + std::to_string(c.d)), std::string::npos);
    }
    const std::uint32_t middle = u_d[u_d.size() / 2].power;
    Series raised_t = u_d;
    for (auto& term : raised_t)  // the last T-exponent raised by one where it stays <= n
      if (term.power >= middle && term.coefficient.exponents.back() < term.power) {
        ++term.coefficient.exponents.back();
        break;
      }
    std::vector<Series> wrong_ones = {raised_t};
    if (c.q > 2) wrong_ones.push_back(with_changed_byte(u_d, middle, c.q));  // F_2 has one non-zero byte
    for (const Series& wrong : wrong_ones) {
      const auto broken = scan(name, wrong);
      ASSERT_TRUE(broken.fault);
      EXPECT_NE(broken.fault->find("differs from U_"), std::string::npos) << *broken.fault;
    }
  }
}

// --- identities tied to U, on in-memory series ----------------------------------

using Files = std::map<std::string, Series>;

// The identity of name against a P5_q stand-in; its own faults (it is no true P_5)
// do not matter here, only the values of U it yields.
vgen::IdentityResult identity_of(const std::string& name, const Series& series, const Files& files) {
  const auto& entry = *vgen::find_entry(name);
  const vgen::CheckPoints points = vgen::make_check_points(entry.q, 11);
  const vgen::ScanResult own = vgen::scan_series(entry, vgen::series_terms(series), points);
  if (own.fault) return {vgen::IdentityOutcome::Fails, *own.fault};
  const std::string p5_name = "P5_" + std::to_string(entry.q);
  const auto found = files.find(p5_name);
  if (found == files.end()) return vgen::check_with_product_function(entry, own, nullptr, points);
  const vgen::ScanResult p5 = vgen::scan_series(*vgen::find_entry(p5_name), vgen::series_terms(found->second), points);
  return vgen::check_with_product_function(entry, own, &p5, points);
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

// g's Serre derivative against h, U g + S (U' g - U g') = Frob^2(U), with the constant 1 for
// every q, odd and even, prime and not; a g changed at one power fails there.
TEST(Identities, SerreDerivativeOfGHoldsForEveryQAndCatchesAChangedCoefficient) {
  for (const auto& [q, p] : {std::pair{2, 2}, {3, 3}, {4, 2}, {5, 5}, {7, 7}, {8, 2}, {9, 3}}) {
    SCOPED_TRACE(q);
    const std::uint64_t last = 300;
    const Series g = vgen::to_series(vgen::eisenstein_g(q, p, last, 1)), u = vgen::product_function(q, last);
    const vgen::EvaluationField& field = vgen::evaluation_field(p);
    const auto alpha = field.generator_power(12345);
    const auto at = [&](const Series& s) { return vgen::evaluate(s, alpha, last + 1, field); };
    const auto [left, right] = vgen::serre_identity_sides(at(g), at(u), q, field);
    EXPECT_FALSE(vgen::first_difference(left, right));
    vgen::EvaluatedSeries changed = at(g);
    changed[200] = field.add(changed[200], field.one());
    const auto [wrong, same] = vgen::serre_identity_sides(changed, at(u), q, field);
    // S d/dS kills the change where 200 = 0 mod p, but the term U g keeps it.
    EXPECT_EQ(vgen::first_difference(wrong, same), std::optional<std::size_t>(200));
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
  if (last.exponents.empty()) as_if_p5_series.pop_back();  // zero coefficients are not stored
  const auto as_if_p5 = identity_of("Delta~_2", as_if_p5_series, files);
  EXPECT_EQ(as_if_p5.outcome, vgen::IdentityOutcome::Fails);
  EXPECT_NE(as_if_p5.detail.find("fails at S^1024"), std::string::npos) << as_if_p5.detail;
}

TEST(Identities, AreNotCheckedWithoutP5) {
  const auto& fixture = identity_fixture(3);
  const auto result = identity_of("U^-1_3", fixture.inverse, {});
  EXPECT_EQ(result.outcome, vgen::IdentityOutcome::NotChecked);
  EXPECT_EQ(result.detail, "U*U^-1 = 1 not checked");
}

TEST(Identities, EveryFilePassesWrongWithProbabilityBelowTwoToTheMinus40) {
  for (const auto& entry : vgen::catalogue()) {
    SCOPED_TRACE(entry.name);
    EXPECT_LT(vgen::pass_probability_bound(entry), std::ldexp(1.0, -40));
  }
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
      {"U2_3", make_series({{0, {{1, 0}}}, {20, {}}, {36, {{1, 0}}}}), "the coefficient of S^20 (term 1) is zero"},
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

// The files of the generator, each computed once per test binary.
const std::string& generated(const std::string& name) {
  static std::map<std::string, std::string> files;
  auto& bytes = files[name];
  if (bytes.empty()) bytes = vgen::encode_series(vgen::compute_series(*vgen::find_entry(name)));
  return bytes;
}

// A folder with P5_3 and U^-1_3 as the generator makes them.
class CheckFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("P5_3", generated("P5_3"));
    folder.write("U^-1_3", generated("U^-1_3"));
  }

  struct Output {
    int exit_code;
    std::string out, err;
  };
  Output run(bool layout_only = false) {
    std::ostringstream out, err;
    const int exit_code = vgen::run_check({folder.path().string(), layout_only}, out, err);
    return {exit_code, out.str(), err.str()};
  }

  test_files::ScratchFolder folder;
};

TEST_F(CheckFolderTest, SoundFilesPass) {
  const Output r = run();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ok    P5_3  2037 terms, P_5 = Moore determinant at 1 random point\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ok    U^-1_3  694 terms, U*U^-1 = 1 up to S^729 at 5 random points\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("velkor-gen check: 2 ok, 0 layout only, 0 failed, 42 absent: P5_2 P5_4"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
}

std::string set_u16(std::string bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

TEST_F(CheckFolderTest, BrokenFilesFailWithTheirFirstFault) {
  const std::string& inverse_bytes = generated("U^-1_3");
  const Series inverse = vgen::decode_series(inverse_bytes, 3);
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
    folder.write("U^-1_3", c.bytes);
    const Output r = run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("velkor-gen: U^-1_3: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("ok    P5_3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 ok, 0 layout only, 1 failed"), std::string::npos) << r.out;
  }
}

TEST_F(CheckFolderTest, WithoutASoundP5TheOthersAreCheckedForLayoutOnly) {
  folder.write("P5_3", vgen::encode_series(vgen::first_partial_product(3, 3)));
  Output r = run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("velkor-gen: P5_3: ends at S^3, but its degree is 33033\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("layout only  U^-1_3  694 terms, U*U^-1 = 1 not checked: P5_3 failed\n"), std::string::npos)
      << r.out;
  std::filesystem::remove(folder.file("P5_3"));
  for (const bool accepted : {false, true}) {
    r = run(accepted);
    EXPECT_EQ(r.exit_code, accepted ? 0 : 1);
    EXPECT_NE(r.out.find("layout only  U^-1_3  694 terms, U*U^-1 = 1 not checked: P5_3 absent\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("0 ok, 1 layout only, 0 failed, 43 absent"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, accepted ? "" : "velkor-gen: 1 file was checked for layout only; --layout-only accepts that\n");
  }
}

TEST_F(CheckFolderTest, NamesDanglingLinksAndTemporaries) {
  std::filesystem::create_symlink(folder.file("nowhere"), folder.file("h_3"));
  folder.write(".velkor-gen-h_5.999999999.abcdef", "x");  // no process has that id
  folder.write(".velkor-gen-h_7." + std::to_string(::getpid()) + ".abcdef", "x");
  const Output r = run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "velkor-gen: h_3: cannot read " + folder.file("h_3") + ": a dangling symbolic link\n");
  EXPECT_NE(r.out.find("temporary  .velkor-gen-h_5.999999999.abcdef  left by process 999999999, which no longer "
                       "runs; the next generation run removes it, as does the next command writing h_5\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("being written by process " + std::to_string(::getpid()) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 ok, 0 layout only, 1 failed, 41 absent"), std::string::npos) << r.out;
}

TEST_F(CheckFolderTest, LayoutProblemNamesTheFirstFaultWithoutTheIdentities) {
  const auto& entry = *vgen::find_entry("U^-1_3");
  EXPECT_EQ(vgen::layout_problem(folder.file("U^-1_3"), entry), std::nullopt);
  // A wrong value with a sound layout passes the layout checks.
  folder.write("U^-1_3", vgen::encode_series(with_changed_byte(vgen::decode_series(generated("U^-1_3"), 3), 9, 3)));
  EXPECT_EQ(vgen::layout_problem(folder.file("U^-1_3"), entry), std::nullopt);
  folder.write("U^-1_3", "");
  EXPECT_EQ(vgen::layout_problem(folder.file("U^-1_3"), entry), "offset 0: file ends inside the term count");
  EXPECT_EQ(vgen::layout_problem(folder.file("P5_3"), entry), "reaches S^33033, beyond its last power S^729");
}

// check DIR proves a catalogue file with P5_q from its folder, check FILE with U from the
// partial products (and a whole polynomial by its Moore determinants): the same property
// check and the same identities, so the same verdict and, for a fault, the same reason.
TEST_F(CheckFolderTest, FileAndFolderChecksGiveTheSameVerdictOnACorruptedFile) {
  const Series inverse = vgen::decode_series(generated("U^-1_3"), 3);
  const Series p5 = vgen::decode_series(generated("P5_3"), 3);
  Series high_degree = inverse, beyond = inverse, not_one = inverse, dropped = inverse, short_p5 = p5;
  high_degree[7].coefficient.exponents.push_back(high_degree[7].power + 1);
  high_degree[7].coefficient.coefficients.push_back(1);
  beyond.push_back({730, {{0}, {1}}});
  not_one[0].coefficient.coefficients[0] = 2;
  dropped.erase(dropped.begin() + 40);
  short_p5.pop_back();
  const struct Case {
    const char* what;
    const char* name;
    Series series;
  } cases[] = {
      {"sound", "U^-1_3", inverse},
      {"wrong value", "U^-1_3", with_changed_byte(inverse, inverse[9].power, 3)},
      {"a term dropped", "U^-1_3", dropped},
      {"T-degree above n", "U^-1_3", high_degree},
      {"beyond its extent", "U^-1_3", beyond},
      {"constant term 2", "U^-1_3", not_one},
      {"sound polynomial", "P5_3", p5},
      {"wrong polynomial", "P5_3", with_changed_byte(p5, p5[100].power, 3)},
      {"polynomial cut short", "P5_3", short_p5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    folder.write(c.name, vgen::encode_series(c.series));
    const Output by_folder = run();
    std::ostringstream by_file;
    const int file_exit = vgen::run_series_file_check(folder.file(c.name), "", "", false, by_file);
    const std::string failure = "velkor-gen: " + std::string(c.name) + ": ";
    const std::size_t at = by_folder.err.find(failure);
    const bool folder_fails = at != std::string::npos;
    EXPECT_EQ(file_exit == 1, folder_fails) << by_file.str() << by_folder.out << by_folder.err;
    if (!folder_fails) {
      EXPECT_EQ(file_exit, 0) << by_file.str();
      EXPECT_NE(by_folder.out.find("ok    " + std::string(c.name) + "  "), std::string::npos) << by_folder.out;
      continue;
    }
    const std::string reason = by_folder.err.substr(at + failure.size(), by_folder.err.find('\n', at) - at - failure.size());
    // check FILE puts the count of terms before a failed identity.
    const std::string line = by_file.str(), head = "FAIL  " + folder.file(c.name) + ": ";
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    EXPECT_TRUE(line == head + reason + "\n" || line == head + std::to_string(c.series.size()) + " terms, " + reason + "\n")
        << line << " against " << reason;
  }
}

TEST(CheckCommand, FolderProblems) {
  test_files::ScratchFolder folder;
  std::ostringstream empty_out, empty_err, missing_out, missing_err, directory_out, directory_err;
  EXPECT_EQ(vgen::run_check({folder.path().string()}, empty_out, empty_err), 1);
  EXPECT_NE(empty_out.str().find("0 ok, 0 layout only, 0 failed, 44 absent"), std::string::npos);
  EXPECT_EQ(vgen::run_check({folder.file("missing")}, missing_out, missing_err), 1);
  EXPECT_EQ(missing_err.str(), "velkor-gen: cannot check folder " + folder.file("missing") + ": No such file or directory\n");
  EXPECT_EQ(missing_out.str(), "");
  // A catalogue name that is a folder is reported, not skipped.
  std::filesystem::create_directory(folder.file("h_5"));
  EXPECT_EQ(vgen::run_check({folder.path().string()}, directory_out, directory_err), 1);
  EXPECT_EQ(directory_err.str(), "velkor-gen: h_5: cannot read " + folder.file("h_5") + ": a folder\n");
}

// A file far larger than the layout allows is refused by its size, before any byte is
// read (a sparse file: it takes no room).
TEST(CheckCommand, RefusesAHugeFileByItsSize) {
  test_files::ScratchFolder folder;
  folder.write("P5_9", "");
  if (::truncate(folder.file("P5_9").c_str(), 40ll << 30) != 0) GTEST_SKIP() << "no 40 GB sparse file here";
  std::ostringstream out, err;
  EXPECT_EQ(vgen::run_check({folder.path().string()}, out, err), 1);
  EXPECT_EQ(err.str(), "velkor-gen: P5_9: refusing " + folder.file("P5_9") +
                           ": 42949672960 bytes, more than any series data file can hold (" +
                           std::to_string(vgen::max_series_file_bytes) + ")\n");
}

// --- an eigenform of hecke-matrix -------------------------------------------

// The published eigenform g^9 h + (T^9 - T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5 of M_{22,1}
// for q = 3 through S^30 (an eigenform for every P, eigenvalue P): check proves
// T_P f = lambda f for the operator its companion names and that the series is the
// combination it names, and names the power where a changed coefficient, another
// eigenvalue, weight or combination breaks it; a combination it cannot read (in theta, or
// outside the space) leaves the eigen-relation alone, an operator it cannot read the layout.
TEST(EigenformCheck, ProvesTheEigenRelationItsCompanionNames) {
  const int q = 3, p = 3;
  const std::uint64_t last = 30;
  const auto basis = vgen::monomial_basis(q, 22, 1);
  ASSERT_EQ(basis.size(), 3u);
  const std::vector<vgen::SparseTPoly> c{{{0, 1}}, {{3, 2}, {9, 1}}, {{6, 1}, {12, 1}, {18, 1}}};
  const Series sound = vgen::to_series(vgen::combination_series(vgen::compute_kind(vgen::FormKind::G, q, last),
                                                                vgen::compute_kind(vgen::FormKind::H, q, last), basis,
                                                                c, q, p, last));
  Series changed = sound;
  auto& spoiled = changed[changed.size() / 2].coefficient.coefficients[0];
  spoiled = static_cast<std::uint8_t>(spoiled % 2 + 1);
  struct Case {
    const char* what;
    const Series* series;
    int weight;
    std::string op, eigenvalue;
    bool ok, layout_only;
    std::string detail;
    std::string combination = "g^9 h + (T^9 + 2 T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5";
  };
  const std::vector<Case> cases{
      {"sound, T", &sound, 22, "T_(T)", "T", true, false,
       "T_(T) f = lambda f through S^10, and F is its combination of g and h~ through S^30"},
      {"another combination", &sound, 22, "T_(T)", "T", false, false,
       "the series differs from its combination g^9 h + (T^9 + T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5 at S^1",
       "g^9 h + (T^9 + T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5"},
      {"a combination in theta", &sound, 22, "T_(T)", "T", true, false, "T_(T) f = lambda f through S^10\n",
       "(2 theta + T^7) g^5 h^3"},
      {"a monomial outside M_{22,1}", &sound, 22, "T_(T)", "T", true, false, "T_(T) f = lambda f through S^10\n",
       "g^9 h + g^2"},
      {"sound, T^2 + 1", &sound, 22, "T_(T^2 + 1)", "T^2 + 1", true, false, "T_(T^2 + 1) f = lambda f through S^3"},
      {"sound, T + 2", &sound, 22, "T_(T + 2)", "T + 2", true, false, "T_(T + 2) f = lambda f through S^10"},
      {"another eigenvalue", &sound, 22, "T_(T)", "2 T", false, false,
       "T_(T) f differs from lambda f at S^0 (lambda = 2 T, as its companion says)"},
      {"another weight", &sound, 24, "T_(T)", "T", false, false, "T_(T) f differs from lambda f at S^1"},
      {"a changed coefficient", &changed, 22, "T_(T)", "T", false, false, "T_(T) f differs from lambda f at S^"},
      {"an unreadable operator", &sound, 22, "U_T", "T", true, true, "no identity to check"},
      {"an unreadable eigenvalue", &sound, 22, "T_(T)", "T + x", true, true, "no identity to check"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    vgen::SeriesInfo info = vgen::form_info(vgen::FormKind::Eigenform, q, p);
    info.precision = last;
    info.eigenform = vgen::EigenformInfo{k.weight, 1, k.op, k.eigenvalue, k.combination};
    const vgen::SeriesFileCheck result = vgen::check_series(*k.series, info);
    EXPECT_EQ(result.ok, k.ok) << result.detail;
    EXPECT_EQ(result.layout_only, k.layout_only) << result.detail;
    EXPECT_EQ(result.identity_checked, k.ok && !k.layout_only) << result.detail;
    EXPECT_NE((result.detail + "\n").find(k.detail), std::string::npos) << result.detail;
  }
}

}  // namespace
