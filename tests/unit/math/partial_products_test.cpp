// The partial products P_d and factors U_d against independent computations and
// the identities they satisfy.
#include "math/products/partial_products.h"
#include "math/products/moore_determinant.h"
#include "series/product_degrees.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "direct_product.h"
#include "finite_field.h"
#include "series/catalogue.h"
#include "series_cache.h"
#include "series_terms.h"

namespace {

using vgen::Series;
using vtest::cached_partial_factor;
using vtest::cached_partial_product;
using vtest::characteristic;
using vtest::power;

struct QD {
  int q, d;
};

void PrintTo(const QD& c, std::ostream* os) { *os << "q = " << c.q << ", d = " << c.d; }

std::string name_of(const testing::TestParamInfo<QD>& info) {
  return "q" + std::to_string(info.param.q) + "_d" + std::to_string(info.param.d);
}

// (sum_{i<=d} q^(2i) - (q^(d+1) - 1)/(q-1)) / (q-1)
std::uint64_t partial_product_degree(int q, int d) {
  std::uint64_t top = 0;
  for (int i = 0; i <= d; ++i) top += power(q, 2 * i);
  return (top - (power(q, d + 1) - 1) / (q - 1)) / (q - 1);
}

Series truncated(const Series& s, std::uint64_t last) {
  Series t;
  for (const auto& term : s)
    if (term.power <= last) t.push_back(term);
  return t;
}

// Well-formed: powers and T-exponents ascending, bytes in 1..p-1, constant term 1,
// and the observed bound deg_T (coefficient of S^n) <= n.
void expect_well_formed(const Series& s, int p) {
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.front().power, 0u);
  EXPECT_EQ(s.front().coefficient, (vgen::TPolynomial{{0}, {1}}));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto& c = s[i].coefficient;
    if (i > 0) {
      EXPECT_LT(s[i - 1].power, s[i].power);
    }
    ASSERT_FALSE(c.exponents.empty());
    ASSERT_EQ(c.exponents.size(), c.coefficients.size());
    for (std::size_t j = 0; j < c.exponents.size(); ++j) {
      if (j > 0) {
        EXPECT_LT(c.exponents[j - 1], c.exponents[j]);
      }
      EXPECT_GE(c.coefficients[j], 1);
      EXPECT_LT(c.coefficients[j], p);
    }
    EXPECT_LE(c.exponents.back(), s[i].power) << "at S^" << s[i].power;
  }
}

// --- U_d against the product of f_a over all monic a of degree d, over F_q itself.
class DirectProduct : public testing::TestWithParam<QD> {};

TEST_P(DirectProduct, FactorEqualsProductOverMonicPolynomials) {
  const auto [q, d] = GetParam();
  const vtest::FiniteField field(q);
  EXPECT_EQ(cached_partial_factor(q, d), vtest::direct_partial_factor(field, d));
}

INSTANTIATE_TEST_SUITE_P(SmallFields, DirectProduct,
                         testing::Values(QD{2, 1}, QD{2, 2}, QD{2, 3}, QD{2, 4}, QD{3, 1}, QD{3, 2},
                                         QD{3, 3}, QD{5, 1}, QD{5, 2}, QD{7, 1}, QD{7, 2}, QD{4, 1},
                                         QD{4, 2}, QD{8, 1}, QD{8, 2}, QD{9, 1}, QD{9, 2}),
                         name_of);

// --- Degrees, leading coefficients and shape of every catalogue file made of U_d or P_5.
TEST(CatalogueProducts, FactorsAndProductsHaveTheirDegrees) {
  for (const auto& entry : vgen::catalogue()) {
    if (entry.kind != vgen::FormKind::PartialFactor) continue;
    SCOPED_TRACE(entry.name);
    const int q = entry.q, d = entry.d;
    const Series& u = cached_partial_factor(q, d);
    expect_well_formed(u, entry.p);
    // f_a has leading term a S^((q^d-1)/(q-1)).
    EXPECT_EQ(u.back().power, power(q, d) * (power(q, d) - 1) / (q - 1));
    EXPECT_EQ(u.back().coefficient, vtest::product_of_monic(vtest::FiniteField(q), d));
    const Series& p_d = cached_partial_product(q, d);
    expect_well_formed(p_d, entry.p);
    EXPECT_EQ(p_d.back().power, partial_product_degree(q, d));
  }
}

TEST(CatalogueProducts, FifthPartialProductHasItsDegree) {
  for (int q : vgen::catalogue_qs()) {
    SCOPED_TRACE("q = " + std::to_string(q));
    const Series& p5 = cached_partial_product(q, 5);
    expect_well_formed(p5, characteristic(q));
    EXPECT_EQ(p5.back().power, partial_product_degree(q, 5));
  }
}

// --- U_1 = 1 - S^(q-1) + (T^q - T) S^q, and P_1 = U_1.
TEST(FirstFactor, IsTheClosedForm) {
  for (int q : vgen::catalogue_qs()) {
    SCOPED_TRACE("q = " + std::to_string(q));
    const int p = characteristic(q);
    const std::uint32_t uq = static_cast<std::uint32_t>(q);
    const auto minus_one = static_cast<std::uint8_t>(p - 1);
    const Series expected =
        vtest::make_series({{0, {{1, 0}}}, {uq - 1, {{minus_one, 0}}}, {uq, {{minus_one, 1}, {1, uq}}}});
    EXPECT_EQ(vgen::partial_factor(q, 1), expected);
    EXPECT_EQ(vgen::partial_product(q, 1), expected);
  }
}

TEST(FirstFactor, DegreeZeroIsOne) {
  const Series one = vtest::make_series({{0, {{1, 0}}}});
  EXPECT_EQ(vgen::partial_factor(3, 0), one);
  EXPECT_EQ(vgen::partial_product(3, 0), one);
}

// --- Observed: U_d - 1 starts with -S^((q-1) q^(2d-2)).
class FirstCorrection : public testing::TestWithParam<QD> {};

TEST_P(FirstCorrection, IsMinusOneAtTheExpectedPower) {
  const auto [q, d] = GetParam();
  const Series& u = cached_partial_factor(q, d);
  ASSERT_GE(u.size(), 2u);
  EXPECT_EQ(u[1].power, (q - 1) * power(q, 2 * d - 2));
  EXPECT_EQ(u[1].coefficient, (vgen::TPolynomial{{0}, {static_cast<std::uint8_t>(characteristic(q) - 1)}}));
}

INSTANTIATE_TEST_SUITE_P(SomeFields, FirstCorrection,
                         testing::Values(QD{2, 2}, QD{2, 5}, QD{2, 6}, QD{3, 3}, QD{3, 4}, QD{4, 4}, QD{5, 3},
                                         QD{7, 3}, QD{8, 3}, QD{9, 2}),
                         name_of);

// --- P_d = P_(d-1) U_d, by a plain multiplication.
class ProductRecurrence : public testing::TestWithParam<QD> {};

TEST_P(ProductRecurrence, PartialProductIsPreviousTimesFactor) {
  const auto [q, d] = GetParam();
  EXPECT_EQ(vtest::multiply_series(cached_partial_product(q, d - 1), cached_partial_factor(q, d),
                                   characteristic(q)),
            cached_partial_product(q, d));
}

INSTANTIATE_TEST_SUITE_P(SomeFields, ProductRecurrence,
                         testing::Values(QD{2, 2}, QD{2, 3}, QD{2, 4}, QD{3, 2}, QD{3, 3}, QD{4, 2},
                                         QD{4, 3}, QD{5, 2}, QD{5, 3}, QD{8, 2}, QD{8, 3}, QD{9, 2}),
                         name_of);

// --- U modulo S^(N+1): the truncated Moore determinant equals a longer product cut off.
struct Truncation {
  int q;
  std::uint64_t last_power;
  int longer_d;  // P_longer_d agrees with U beyond last_power
};

void PrintTo(const Truncation& c, std::ostream* os) {
  *os << "q = " << c.q << " up to S^" << c.last_power << " against P_" << c.longer_d;
}

class ProductFunction : public testing::TestWithParam<Truncation> {};

TEST_P(ProductFunction, EqualsLongerPartialProductCutOff) {
  const auto [q, last_power, longer_d] = GetParam();
  EXPECT_EQ(vgen::product_function(q, last_power),
            truncated(cached_partial_product(q, longer_d), last_power));
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, ProductFunction,
    // Around (q-1) q^(2d), where U_(d+1) first differs from 1, and the bounds of the forms.
    testing::Values(Truncation{3, 0, 1}, Truncation{3, 161, 4}, Truncation{3, 162, 4},
                    Truncation{3, 2187, 5}, Truncation{2, 255, 5}, Truncation{2, 256, 5},
                    Truncation{2, 1024, 6}, Truncation{4, 4096, 4}, Truncation{5, 15625, 4},
                    Truncation{7, 16807, 4}, Truncation{8, 4096, 3}, Truncation{9, 6561, 3}),
    [](const testing::TestParamInfo<Truncation>& info) {
      return "q" + std::to_string(info.param.q) + "_to_" + std::to_string(info.param.last_power);
    });

TEST(ProductFunction, ReportsItsStage) {
  std::vector<std::string> stages;
  vgen::product_function(3, 100, [&](std::string_view s) { stages.emplace_back(s); });
  EXPECT_EQ(stages, std::vector<std::string>{"Moore determinant"});
  stages.clear();
  vgen::partial_factor(3, 2, [&](std::string_view s) { stages.emplace_back(s); });
  EXPECT_EQ(stages, (std::vector<std::string>{"Moore determinant", "exact division"}));
}

// --- Bad arguments.
// Coefficients are bytes: any prime power of characteristic at most 251.
TEST(PartialProductErrors, RejectsWhatIsNotAPrimePowerOfCharacteristicBelow256) {
  for (int q : {-4, 0, 1, 6, 10, 12, 15, 257, 514, 65537}) {
    SCOPED_TRACE("q = " + std::to_string(q));
    EXPECT_THROW(vgen::partial_product(q, 1), std::invalid_argument);
    EXPECT_THROW(vgen::partial_factor(q, 1), std::invalid_argument);
    EXPECT_THROW(vgen::product_function(q, 10), std::invalid_argument);
  }
  EXPECT_NO_THROW(vgen::partial_factor(251, 1));
  EXPECT_NO_THROW(vgen::partial_factor(243, 1));
  EXPECT_NO_THROW(vgen::partial_factor(256, 1));
  EXPECT_NO_THROW(vgen::partial_factor(1024, 1));
}

TEST(PartialProductErrors, RejectsNegativeDegree) {
  EXPECT_THROW(vgen::partial_product(3, -1), std::invalid_argument);
  EXPECT_THROW(vgen::partial_factor(3, -1), std::invalid_argument);
}

TEST(PartialProductErrors, RefusesDegreesBeyond32Bits) {
  // deg P_d grows like q^(2d)/(q-1); 251^10 also wraps 64-bit arithmetic.
  for (QD c : {QD{2, 16}, QD{9, 6}, QD{251, 5}, QD{251, 40}, QD{2, 1000}}) {
    SCOPED_TRACE("q = " + std::to_string(c.q) + ", d = " + std::to_string(c.d));
    EXPECT_THROW(vgen::partial_product(c.q, c.d), std::overflow_error);
    EXPECT_THROW(vgen::partial_factor(c.q, c.d), std::overflow_error);
  }
  EXPECT_THROW(vgen::product_function(2, std::uint64_t{1} << 32), std::overflow_error);
  EXPECT_THROW(vgen::product_function(3, std::numeric_limits<std::uint64_t>::max()),
               std::overflow_error);
}

}  // namespace

// For q = 2 the determinants are summed as bits: the same polynomials as the expansion by
// terms, whole and with the low x-powers dropped (floors around where U is cut off).
TEST(MooreDeterminants, BitsForQTwoAgreeWithTheExpansionByTerms) {
  for (int d = 0; d <= 6; ++d) {
    const std::uint64_t top = vgen::moore_degree(2, d);
    for (std::uint64_t floor : {std::uint64_t{0}, top / 2, top - top / 8, top}) {
      SCOPED_TRACE("d " + std::to_string(d) + " floor " + std::to_string(floor));
      const auto bits = vgen::moore_determinants(2, 2, d, floor);
      const auto terms = vgen::moore_determinants_by_terms(2, 2, d, floor);
      ASSERT_EQ(bits.size(), terms.size());
      for (std::size_t r = 0; r < bits.size(); ++r) {
        ASSERT_EQ(bits[r].size(), terms[r].size()) << "Delta_" << r;
        for (std::size_t i = 0; i < bits[r].size(); ++i) {
          ASSERT_EQ(bits[r][i].exponent, terms[r][i].exponent) << "Delta_" << r;
          ASSERT_EQ(bits[r][i].coefficient, terms[r][i].coefficient) << "Delta_" << r << " x^" << bits[r][i].exponent;
          // No room beyond the terms: U's coefficients at S^65536 fill 4.8 GB, and room
          // grown by doubling maps up to twice that (U^-1 ran out under ulimit -v 10 GB).
          ASSERT_EQ(bits[r][i].coefficient.capacity(), bits[r][i].coefficient.size());
        }
      }
    }
  }
}
