// The transform path: the number-theoretic transforms against plain convolution, the
// transform products and forms against the sparse path (the same bytes), the split
// into groups of evaluation points against the unsplit product, and the checks that
// turn a failed bound into an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "finite_field.h"
#include "math/forms/form_computation.h"
#include "math/forms/forms.h"
#include "math/forms/forms_sparse.h"
#include "math/forms/forms_transform.h"
#include "math/products/partial_products.h"
#include "math/products/series_arithmetic.h"
#include "math/transform/graded_series.h"
#include "math/transform/number_theoretic_transform.h"
#include "math/transform/transform_product.h"
#include "math/transform/word_prime_field.h"

namespace {

namespace wp = vgen::word_prime;
using vgen::GradedSeries;
using vgen::SparsePolynomial;
using vgen::TransformTables;
using vtest::characteristic;

std::vector<std::uint32_t> random_values(std::mt19937& rng, std::size_t n) {
  std::uniform_int_distribution<std::uint32_t> value(0, wp::kPrime - 1);
  std::vector<std::uint32_t> a(n);
  for (std::uint32_t& x : a) x = rng() % 4 == 0 ? wp::kPrime - 1 : value(rng);  // bias to -1
  return a;
}

std::vector<std::uint32_t> cyclic_convolution(const std::vector<std::uint32_t>& a,
                                              const std::vector<std::uint32_t>& b) {
  const std::size_t n = a.size();
  std::vector<std::uint32_t> c(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) c[(i + j) % n] = wp::add(c[(i + j) % n], wp::multiply(a[i], b[j]));
  return c;
}

// Every length c 2^j up to this size, c in {1, 3, 5}.
std::vector<std::size_t> lengths_up_to(std::size_t largest) {
  std::vector<std::size_t> lengths;
  for (std::size_t c : {1u, 3u, 5u})
    for (std::size_t n = c; n <= largest; n *= 2) lengths.push_back(n);
  return lengths;
}

TEST(NumberTheoreticTransform, ForwardIsEvaluationAtThePositionsPowers) {
  const TransformTables tables(96);
  std::mt19937 rng(7);
  for (std::size_t n : lengths_up_to(96)) {
    const std::vector<std::uint32_t> a = random_values(rng, n);
    std::vector<std::uint32_t> values = a;
    tables.forward(values.data(), n);
    const std::uint32_t w = TransformTables::root(n);
    for (std::size_t pos = 0; pos < n; ++pos) {
      const std::size_t e = vgen::evaluation_exponent(pos, n);
      ASSERT_EQ(vgen::evaluation_position(e, n), pos);
      const std::uint32_t z = wp::power(w, e);
      std::uint32_t sum = 0;
      for (std::size_t i = n; i-- > 0;) sum = wp::add(wp::multiply(sum, z), a[i]);
      EXPECT_EQ(values[pos], sum) << "n " << n << " position " << pos;
    }
  }
}

TEST(NumberTheoreticTransform, ProductsAgreeWithPlainConvolution) {
  const TransformTables tables(1280);
  std::mt19937 rng(11);
  for (std::size_t n : {1u, 3u, 5u, 16u, 24u, 40u, 320u, 1024u, 1280u}) {
    const std::vector<std::uint32_t> a = random_values(rng, n), b = random_values(rng, n);
    std::vector<std::uint32_t> fa = a, fb = b;
    tables.forward(fa.data(), n);
    tables.forward(fb.data(), n);
    const std::uint32_t unscale = wp::inverse(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) fa[i] = wp::multiply(wp::multiply(fa[i], fb[i]), unscale);
    tables.inverse(fa.data(), n);
    EXPECT_EQ(fa, cyclic_convolution(a, b)) << "n " << n;
  }
}

// Lane l of the interleaved transforms is the plain transform of array l; one group of
// the output is the block of the full transform; the split inverse is the inverse. For
// the processor's vector code and for the portable code.
class TransformKernels : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { vgen::allow_vector_kernels(GetParam()); }
  void TearDown() override { vgen::allow_vector_kernels(true); }
};

TEST_P(TransformKernels, LanesAndGroupsAgreeWithTheWholeTransform) {
  constexpr std::size_t kLanes = TransformTables::kLanes;
  const TransformTables tables(20480);
  std::mt19937 rng(13);
  for (std::size_t n : {1u, 2u, 3u, 5u, 16u, 48u, 512u, 4096u, 6144u, 20480u}) {
    std::vector<std::vector<std::uint32_t>> arrays(kLanes);
    std::vector<std::uint32_t> interleaved(n * kLanes);
    for (std::size_t l = 0; l < kLanes; ++l) {
      arrays[l] = random_values(rng, n);
      for (std::size_t i = 0; i < n; ++i) interleaved[i * kLanes + l] = arrays[l][i];
    }
    std::vector<std::uint32_t> forward = interleaved, inverse = interleaved;
    tables.forward_lanes(forward.data(), n);
    tables.inverse_lanes(inverse.data(), n);
    for (std::size_t l = 0; l < kLanes; ++l) {
      std::vector<std::uint32_t> f = arrays[l], g = arrays[l];
      tables.forward(f.data(), n);
      tables.inverse(g.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(forward[i * kLanes + l], f[i]) << "n " << n << " lane " << l;
        ASSERT_EQ(inverse[i * kLanes + l], g[i]) << "n " << n << " lane " << l;
      }
    }
    const std::size_t two_part = n & (~n + 1);  // the groups must divide n's power of two
    for (std::size_t groups = 1; groups <= two_part && groups <= 8; groups *= 2) {
      const std::size_t size = n / groups;
      std::vector<std::uint32_t> whole = arrays[0];
      tables.forward(whole.data(), n);
      std::vector<std::uint32_t> joined(n);
      for (std::size_t g = 0; g < groups; ++g) {
        std::vector<std::uint32_t> part = arrays[0];
        tables.forward_group(part.data(), n, groups, g);
        ASSERT_TRUE(std::equal(part.begin() + g * size, part.begin() + (g + 1) * size, whole.begin() + g * size))
            << "n " << n << " group " << g << " of " << groups;
        std::vector<std::uint32_t> lanes = interleaved;
        tables.forward_group_lanes(lanes.data(), n, groups, g);
        for (std::size_t t = 0; t < size; ++t) ASSERT_EQ(lanes[(g * size + t) * kLanes], whole[g * size + t]);
        std::copy(whole.begin() + g * size, whole.begin() + (g + 1) * size, joined.begin() + g * size);
        tables.inverse_within_group(joined.data() + g * size, n, groups);
      }
      tables.inverse_across_groups(joined.data(), n, groups);
      std::vector<std::uint32_t> back = whole;
      tables.inverse(back.data(), n);
      EXPECT_EQ(joined, back) << "n " << n << " groups " << groups;
    }
  }
}

// A whole form through the portable code as well.
TEST_P(TransformKernels, FormAgreesWithTheSparsePath) {
  const SparsePolynomial u = vgen::from_series(vgen::product_function(3, 700));
  const SparsePolynomial expected = vgen::h_tilde_sparse(u, 3, 3, 700);
  const SparsePolynomial actual = vgen::to_sparse(vgen::h_tilde_transform(u, 3, 3, 700, 2));
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i].coefficient, actual[i].coefficient);
}

INSTANTIATE_TEST_SUITE_P(Transform, TransformKernels, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("VectorCode") : std::string("PortableCode");
                         });

SparsePolynomial product_up_to(int q, std::uint64_t last) {
  return vgen::from_series(vgen::product_function(q, last));
}

void expect_same_terms(const SparsePolynomial& expected, const SparsePolynomial& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i].exponent, actual[i].exponent);
    ASSERT_EQ(expected[i].coefficient, actual[i].coefficient) << "S^" << expected[i].exponent;
  }
}

struct FormCase {
  const char* form;
  int q;
  std::uint64_t last;
};

std::string form_case_name(const ::testing::TestParamInfo<FormCase>& info) {
  const std::string form = info.param.form;
  const std::string name = form == "h~" ? "h" : form == "U^-1" ? "Inverse" : "Delta";
  return name + "_q" + std::to_string(info.param.q) + "_S" + std::to_string(info.param.last);
}

class TransformForms : public ::testing::TestWithParam<FormCase> {};

// The transform path itself at small precisions, where the sparse path is quick.
TEST_P(TransformForms, SameTermsAsTheSparsePath) {
  const auto [form, q, last] = GetParam();
  const int p = characteristic(q);
  const SparsePolynomial u = product_up_to(q, last);
  const std::string name = form;
  for (unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    if (name == "h~") {
      expect_same_terms(vgen::h_tilde_sparse(u, q, p, last), vgen::to_sparse(vgen::h_tilde_transform(u, q, p, last, jobs)));
    } else if (name == "U^-1") {
      expect_same_terms(vgen::inverse_product_sparse(u, p, last),
                        vgen::to_sparse(vgen::inverse_product_transform(u, q, p, last, jobs)));
    } else {
      expect_same_terms(vgen::delta_tilde_sparse(u, q, p, last),
                        vgen::to_sparse(vgen::delta_tilde_transform(u, q, p, last, jobs)));
    }
  }
}

std::vector<FormCase> form_cases() {
  std::vector<FormCase> cases;
  for (const char* form : {"h~", "U^-1", "Delta~"}) {
    for (int q : {2, 3, 4, 5, 7, 9}) {
      for (std::uint64_t last : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t(q * q - 1), std::uint64_t{130},
                                 std::uint64_t(q == 2 ? 300 : 700)})
        cases.push_back({form, q, last});
      if (q == 2) cases.push_back({form, q, 512});  // the widest row wraps at the products' 256 points
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Transform, TransformForms, ::testing::ValuesIn(form_cases()), form_case_name);

// The dispatchers on both sides of their switch-over: the same terms as the sparse path
// (for q = 4 and larger q the Delta~ switch-over lies too far out for a quick test).
struct DispatchCase {
  int q;
  bool with_delta;
};

class FormDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(FormDispatch, SameTermsAcrossTheSwitchOver) {
  const auto [q, with_delta] = GetParam();
  const int p = characteristic(q);
  const std::uint64_t from = vgen::transform_switch_over(q);
  for (std::uint64_t last : {from - 1, from + 150}) {
    SCOPED_TRACE("S^" + std::to_string(last));
    const SparsePolynomial u = product_up_to(q, last);
    expect_same_terms(vgen::h_tilde_sparse(u, q, p, last), vgen::h_tilde(u, q, p, last, 4));
    expect_same_terms(vgen::inverse_product_sparse(u, p, last), vgen::inverse_product(u, q, p, last, 4));
  }
  if (!with_delta) return;
  const std::uint64_t delta_from = q == 2 ? from : 10000;
  for (std::uint64_t last : {delta_from - 1, delta_from + 150}) {
    SCOPED_TRACE("Delta~ at S^" + std::to_string(last));
    const SparsePolynomial u = product_up_to(q, last);
    expect_same_terms(vgen::delta_tilde_sparse(u, q, p, last), vgen::delta_tilde(u, q, p, last, 4));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FormDispatch,
                         ::testing::Values(DispatchCase{2, true}, DispatchCase{3, true}, DispatchCase{5, false}),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) {
                           return "q" + std::to_string(info.param.q);
                         });

// The forms' entry point takes the transform path from the switch-over on, E too
// (E/u = 1 + S U' U^-1 there): the same terms as the sparse quotients.
TEST(FormComputation, SameTermsOnBothSidesOfTheSwitchOver) {
  for (int q : {2, 3}) {
    const int p = characteristic(q);
    for (std::uint64_t last : {vgen::transform_switch_over(q) - 1, vgen::transform_switch_over(q) + 100}) {
      SCOPED_TRACE("q = " + std::to_string(q) + ", S^" + std::to_string(last));
      const SparsePolynomial u = product_up_to(q, last);
      const auto form = [&](vgen::FormKind kind) {
        vgen::SeriesInfo info;
        info.kind = kind, info.q = q, info.p = p, info.precision = last;
        return vgen::from_series(vgen::compute_form(info, 3));
      };
      expect_same_terms(form(vgen::FormKind::E), vgen::false_eisenstein_sparse(u, p, last));
      expect_same_terms(form(vgen::FormKind::H), vgen::h_tilde_sparse(u, q, p, last));
      expect_same_terms(form(vgen::FormKind::Inverse), vgen::inverse_product_sparse(u, p, last));
    }
  }
}

// A random graded series modulo S^(last+1), with gaps in S and in T.
GradedSeries random_graded(std::mt19937& rng, int q, int p, std::uint64_t last,
                           vgen::GradedBasis basis = vgen::GradedBasis::T) {
  GradedSeries f(q, p, last, basis);
  for (std::uint64_t n = 0; n <= last; ++n) {
    if (rng() % 3 == 0) continue;
    for (std::size_t k = 0; k < f.width(n); ++k)
      if (rng() % 2 == 0) f.row(n)[k] = static_cast<std::uint8_t>(rng() % p);
  }
  return f;
}

TEST(TransformProduct, TwistedProductsAgreeWithTheSparseProduct) {
  std::mt19937 rng(17);
  for (const vgen::GradedBasis basis : {vgen::GradedBasis::T, vgen::GradedBasis::Bracket})
  for (int q : {2, 3, 4, 5, 9}) {
    const int p = characteristic(q);
    for (int twist : {0, 1, 2}) {
      const std::uint64_t last = basis == vgen::GradedBasis::T ? 90 : 200;  // some rows of several values
      const GradedSeries a = random_graded(rng, q, p, last, basis), b = random_graded(rng, q, p, last, basis);
      const SparsePolynomial expected = vgen::multiply_truncated(
          vgen::to_sparse(a), vgen::frobenius(vgen::to_sparse(b), q, twist, last), p, last);
      SCOPED_TRACE("q " + std::to_string(q) + " twist " + std::to_string(twist) + " basis " +
                   std::to_string(static_cast<int>(basis)));
      expect_same_terms(expected, vgen::to_sparse(vgen::multiply_transform(a, b, twist, last, 2), 3));
      expect_same_terms(expected, vgen::multiply_truncated(vgen::to_sparse(a),
                                                           vgen::frobenius(vgen::to_sparse(b), q, twist, last), p,
                                                           last, 3));
      expect_same_terms(expected, vgen::multiply_twisted(vgen::to_sparse(a), vgen::to_sparse(b), twist, q, p, last, 2));
      if (twist == 0) {  // a squaring takes its own path
        expect_same_terms(vgen::multiply_truncated(vgen::to_sparse(a), vgen::to_sparse(a), p, last),
                          vgen::to_sparse(vgen::multiply_transform(a, a, 0, last, 2)));
      }
    }
  }
}

// Where the product's S-degree at each point is itself a transform length, the transforms
// in S are that long and the top coefficient wraps onto the constant one: taken off again,
// the product is the sparse one. The factors' last rows are filled, so that the wrap
// happens at every point, and the constant terms too, so that S^0 is seen.
TEST(TransformProduct, ProductsWhoseDegreeIsATransformLengthAgreeWithTheSparseProduct) {
  struct Case {
    int q, twist;
    std::uint64_t last;
    bool square;
    vgen::GradedBasis basis;
    std::uint64_t rows = 0;  // the factors' last non-zero row, if not `last`
  };
  const Case cases[] = {
      {2, 1, 256, false, vgen::GradedBasis::Bracket},  // a_r and b of S-degree 128 each: 256
      {2, 1, 512, false, vgen::GradedBasis::T},
      {2, 0, 128, true, vgen::GradedBasis::Bracket},  // a square of degree 256
      {2, 0, 96, true, vgen::GradedBasis::T},         // 192 = 3 2^6
      {3, 1, 480, false, vgen::GradedBasis::Bracket}, // 160 + 160 = 320 = 5 2^6
      {3, 0, 80, false, vgen::GradedBasis::T},        // 80 + 80 = 160
      {2, 2, 256, false, vgen::GradedBasis::Bracket}, // 64 + 64 = 128
      // The product's coefficient of S^256 is kept: no wrap.
      {2, 0, 300, false, vgen::GradedBasis::Bracket, 128},
      {2, 0, 300, true, vgen::GradedBasis::T, 128},
  };
  std::mt19937 rng(29);
  for (const Case& c : cases) {
    const int p = characteristic(c.q);
    GradedSeries a = random_graded(rng, c.q, p, c.last, c.basis), b = random_graded(rng, c.q, p, c.last, c.basis);
    std::uint64_t factor = 1;
    for (int i = 0; i < c.twist; ++i) factor *= static_cast<std::uint64_t>(c.q);
    const std::uint64_t rows = c.rows == 0 ? c.last : c.rows;
    for (GradedSeries* f : {&a, &b}) {
      for (std::uint64_t n = rows + 1; n <= c.last; ++n) std::fill_n(f->row(n), f->width(n), std::uint8_t{0});
      for (std::uint64_t n : {std::uint64_t{0}, rows, std::min(rows, c.last / factor)})
        for (std::size_t k = 0; k < f->width(n); ++k) f->row(n)[k] = static_cast<std::uint8_t>(1 + rng() % (p - 1));
    }
    const GradedSeries& second = c.square ? a : b;
    const SparsePolynomial expected = vgen::multiply_truncated(
        vgen::to_sparse(a), vgen::frobenius(vgen::to_sparse(second), c.q, c.twist, c.last), p, c.last);
    SCOPED_TRACE("q " + std::to_string(c.q) + " twist " + std::to_string(c.twist) + " S^" + std::to_string(c.last) +
                 (c.square ? " square" : ""));
    for (std::size_t groups : {std::size_t{1}, std::size_t{4}})
      expect_same_terms(expected,
                        vgen::to_sparse(vgen::multiply_transform_in_groups(a, second, c.twist, c.last, groups, 2)));
  }
}

// Where the widest row is one value wider than a transform length, the products take that
// many points and compute the one value the points wrap apart: the same terms as the
// sparse product, in one group and in several, twisted and squared, with that row and the
// factors' rows which meet in it filled.
TEST(TransformProduct, ProductsWhoseWidestRowWrapsAgreeWithTheSparseProduct) {
  struct Case {
    int q, twist;
    std::uint64_t last;
    bool square;
    vgen::GradedBasis basis;
  };
  const Case cases[] = {
      {2, 1, 512, false, vgen::GradedBasis::Bracket},  // width 257 at 256 points, as for h~ at S^65536
      {2, 0, 512, true, vgen::GradedBasis::Bracket},
      {2, 2, 256, false, vgen::GradedBasis::Bracket},
      {2, 1, 256, false, vgen::GradedBasis::T},        // width 257
      {2, 0, 128, true, vgen::GradedBasis::T},
      {3, 1, 256, false, vgen::GradedBasis::T},        // width 129 at 128 points
      {3, 0, 384, false, vgen::GradedBasis::Bracket},  // width 65 at 64 points
      {5, 1, 256, false, vgen::GradedBasis::T},        // width 65
  };
  std::mt19937 rng(31);
  for (const Case& c : cases) {
    const int p = characteristic(c.q);
    ASSERT_LT(vgen::product_points(c.q, c.last, c.basis), vgen::evaluation_points(c.q, c.last, c.basis));
    GradedSeries a = random_graded(rng, c.q, p, c.last, c.basis), b = random_graded(rng, c.q, p, c.last, c.basis);
    std::uint64_t factor = 1;
    for (int i = 0; i < c.twist; ++i) factor *= static_cast<std::uint64_t>(c.q);
    for (GradedSeries* f : {&a, &b})
      for (std::uint64_t n : {std::uint64_t{0}, c.last / factor, c.last - factor, c.last})
        for (std::size_t k = 0; k < f->width(n); ++k) f->row(n)[k] = static_cast<std::uint8_t>(1 + rng() % (p - 1));
    const GradedSeries& second = c.square ? a : b;
    const SparsePolynomial expected = vgen::multiply_truncated(
        vgen::to_sparse(a), vgen::frobenius(vgen::to_sparse(second), c.q, c.twist, c.last), p, c.last);
    const std::size_t points = vgen::product_points(c.q, c.last, c.basis);
    for (std::size_t groups : {std::size_t{1}, std::size_t{4}, points & (~points + 1)}) {
      SCOPED_TRACE("q " + std::to_string(c.q) + " twist " + std::to_string(c.twist) + " S^" + std::to_string(c.last) +
                   (c.square ? " square" : "") + " groups " + std::to_string(groups));
      expect_same_terms(expected,
                        vgen::to_sparse(vgen::multiply_transform_in_groups(a, second, c.twist, c.last, groups, 2)));
    }
  }
}

// The pieces, computed one by one and combined in any order, give the unsplit product.
TEST(TransformProduct, PiecesCombineToTheWholeProduct) {
  std::mt19937 rng(19);
  const int q = 3, p = 3;
  for (const vgen::GradedBasis basis : {vgen::GradedBasis::T, vgen::GradedBasis::Bracket}) {
  const std::uint64_t last = basis == vgen::GradedBasis::T ? 400 : 1200;  // 256 groups of points
  const GradedSeries a = random_graded(rng, q, p, last, basis), b = random_graded(rng, q, p, last, basis);
  const SparsePolynomial whole = vgen::to_sparse(vgen::multiply_transform(a, b, 1, last, 1));
  for (std::size_t groups : {1u, 2u, 8u, 256u}) {
    std::vector<vgen::ProductPiece> pieces;
    for (std::size_t g = 0; g < groups; ++g) pieces.push_back(vgen::product_piece(a, b, 1, last, groups, g, 2));
    std::shuffle(pieces.begin(), pieces.end(), rng);
    SCOPED_TRACE("groups " + std::to_string(groups));
    expect_same_terms(whole, vgen::to_sparse(vgen::combine_pieces(pieces, 3)));
  }
  }
}

// Groups done one after another, each row finished on the subgroup of points its width
// needs, give the product in one group: twisted, squared, and with a factor of few rows
// (the transforms in S then shorter than the grid).
TEST(TransformProduct, GroupsOneAfterAnotherGiveTheWholeProduct) {
  std::mt19937 rng(23);
  for (const vgen::GradedBasis basis : {vgen::GradedBasis::T, vgen::GradedBasis::Bracket})
  for (int q : {2, 3, 4}) {
    const int p = characteristic(q);
    const std::uint64_t last = basis == vgen::GradedBasis::T ? 200 : 600;
    const GradedSeries a = random_graded(rng, q, p, last, basis), b = random_graded(rng, q, p, last, basis);
    GradedSeries short_a(q, p, last, basis);
    for (std::uint64_t n = 0; n <= 7; ++n) std::copy_n(a.row(n), a.width(n), short_a.row(n));
    const std::size_t points = vgen::evaluation_points(q, last, basis);
    const std::size_t most = points & (~points + 1);
    for (int twist : {0, 1, 2})
    for (const GradedSeries* first : {&a, static_cast<const GradedSeries*>(&short_a)})
    for (const GradedSeries* second : {static_cast<const GradedSeries*>(&b), first}) {
      const SparsePolynomial whole = vgen::to_sparse(vgen::multiply_transform_in_groups(*first, *second, twist, last, 1, 2));
      for (std::size_t groups : {std::size_t{2}, std::size_t{8}, most}) {
        SCOPED_TRACE("q " + std::to_string(q) + " basis " + std::to_string(static_cast<int>(basis)) + " twist " +
                     std::to_string(twist) + " short " + std::to_string(first == &short_a) + " square " +
                     std::to_string(second == first) + " groups " + std::to_string(groups));
        expect_same_terms(whole, vgen::to_sparse(vgen::multiply_transform_in_groups(*first, *second, twist, last,
                                                                                    groups, groups == 8 ? 3 : 1)));
      }
    }
    EXPECT_THROW(vgen::multiply_transform_in_groups(a, b, 1, last, 3, 1), std::invalid_argument);
    EXPECT_THROW(vgen::multiply_transform_in_groups(a, b, 1, last, 2 * most, 1), std::invalid_argument);
  }
}

// The pieces of each form, each sent through its bytes as between processes, combine to
// the form.
TEST(FormPieces, PiecesThroughTheirBytesCombineToTheForm) {
  for (int q : {2, 3, 9}) {
    const int p = characteristic(q);
    const std::uint64_t last = q == 2 ? 300 : q == 3 ? 700 : 1500;  // at least 4 groups of points
    const SparsePolynomial u = product_up_to(q, last);
    for (const char* form : {"h~", "U^-1", "Delta~"}) {
      SCOPED_TRACE(std::string(form) + " q " + std::to_string(q));
      const std::string name = form;
      std::vector<vgen::ProductPiece> pieces;
      for (std::size_t g = 0; g < 4; ++g) {
        const vgen::ProductPiece piece = name == "h~"     ? vgen::h_tilde_piece(u, q, p, last, 4, g, 2)
                                         : name == "U^-1" ? vgen::inverse_product_piece(u, q, p, last, 4, g, 2)
                                                          : vgen::delta_tilde_piece(u, q, p, last, 4, g, 2);
        std::stringstream bytes;
        vgen::write_piece(bytes, piece);
        pieces.push_back(vgen::read_piece(bytes));
      }
      const SparsePolynomial expected = name == "h~"     ? vgen::h_tilde_sparse(u, q, p, last)
                                        : name == "U^-1" ? vgen::inverse_product_sparse(u, p, last)
                                                         : vgen::delta_tilde_sparse(u, q, p, last);
      expect_same_terms(expected, vgen::to_sparse(vgen::combine_pieces(pieces, 2)));
    }
  }
}

TEST(FormPieces, ReadingRejectsForeignShortAndInconsistentBytes) {
  std::mt19937 rng(31);
  const GradedSeries a = random_graded(rng, 3, 3, 50), b = random_graded(rng, 3, 3, 50);
  std::stringstream good;
  vgen::ProductPiece written = vgen::product_piece(a, b, 1, 50, 2, 1, 1);
  written.label = 7;
  vgen::write_piece(good, written);
  const std::string bytes = good.str();
  const auto read = [](const std::string& s) {
    std::istringstream in(s);
    return vgen::read_piece(in);
  };
  EXPECT_EQ(read(bytes).label, 7u);
  // Any one bit changed anywhere, in the fields, the values or the checksum, is refused.
  for (std::size_t at = 0; at < bytes.size(); ++at)
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
      EXPECT_THROW(read(changed), std::runtime_error) << "byte " << at << " bit " << bit;
    }
  std::string older = bytes;
  older[7] = '2';
  try {
    read(older);
    ADD_FAILURE() << "a piece of the older layout was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("older layout"), std::string::npos) << e.what();
  }
  EXPECT_THROW(read("not a piece at all, not even close"), std::runtime_error);
  EXPECT_THROW(read(bytes.substr(0, bytes.size() - 1)), std::runtime_error);
  EXPECT_THROW(read(bytes.substr(0, 20)), std::runtime_error);
  std::string wrong_group = bytes;
  wrong_group[8 + 6 * 8] = 2;  // group 2 of 2
  EXPECT_THROW(read(wrong_group), std::runtime_error);
  std::string wrong_last = bytes;
  wrong_last[8 + 3 * 8] = 51;  // the size no longer matches
  EXPECT_THROW(read(wrong_last), std::runtime_error);
  std::string outside = bytes;
  for (std::size_t i = bytes.size() - 4; i < bytes.size(); ++i) outside[i] = '\xff';
  EXPECT_THROW(read(outside), std::runtime_error);
}

TEST(TransformProduct, CombineRejectsMissingDuplicateAndForeignPieces) {
  std::mt19937 rng(23);
  const GradedSeries a = random_graded(rng, 3, 3, 100), b = random_graded(rng, 3, 3, 100);
  const auto pieces_of = [&](std::uint64_t last) {
    std::vector<vgen::ProductPiece> pieces;
    for (std::size_t g = 0; g < 4; ++g) pieces.push_back(vgen::product_piece(a, b, 0, last, 4, g, 1));
    return pieces;
  };
  std::vector<vgen::ProductPiece> missing = pieces_of(100);
  missing.pop_back();
  EXPECT_THROW(vgen::combine_pieces(missing, 1), std::invalid_argument);
  std::vector<vgen::ProductPiece> twice = pieces_of(100);
  twice[3] = vgen::product_piece(a, b, 0, 100, 4, 0, 1);
  EXPECT_THROW(vgen::combine_pieces(twice, 1), std::invalid_argument);
  std::vector<vgen::ProductPiece> foreign = pieces_of(100);
  foreign[2] = std::move(pieces_of(99)[2]);
  EXPECT_THROW(vgen::combine_pieces(foreign, 1), std::invalid_argument);
  EXPECT_THROW(vgen::product_piece(a, b, 0, 100, 3, 0, 1), std::invalid_argument);
  EXPECT_THROW(vgen::product_piece(a, b, 0, 100, 4, 4, 1), std::invalid_argument);
}

// A corrupted piece (a value no exact product can have) is an error, never a result.
TEST(TransformProduct, CombineRejectsValuesOutsideTheBound) {
  std::mt19937 rng(29);
  const GradedSeries a = random_graded(rng, 3, 3, 60), b = random_graded(rng, 3, 3, 60);
  std::vector<vgen::ProductPiece> pieces;
  pieces.push_back(vgen::product_piece(a, b, 1, 60, 1, 0, 1));
  pieces[0].values[40 * pieces[0].group_size() + 3] ^= 0x40000;
  EXPECT_THROW(vgen::combine_pieces(pieces, 1), std::logic_error);
}

// Full factors over a large field: more pairs meet in one coefficient than P/2 allows.
TEST(TransformProduct, BoundBeyondTheWordPrimeThrows) {
  const int q = 251, p = 251;
  const std::uint64_t last = 12000;
  GradedSeries full(q, p, last);
  for (std::uint64_t n = 0; n <= last; ++n) std::fill(full.row(n), full.row(n) + full.width(n), 125);
  EXPECT_THROW(vgen::product_bound(full, full, 0, last), std::overflow_error);
  EXPECT_THROW(vgen::product_piece(full, full, 0, last, 1, 0, 1), std::overflow_error);
  EXPECT_NO_THROW(vgen::product_bound(full, full, 1, last));  // the twisted factor has few rows
}

// Inside a scope a released grid is handed out again (no new pages to fault in);
// outside one it is freed (the sanitizer build would report it otherwise).
TEST(GridPool, KeepsGridsInsideAScopeOnly) {
  {
    const vgen::TransformBufferScope scope;
    vgen::GridValues first = vgen::acquire_grid(1000);
    const std::uint32_t* kept = first.get();
    first.reset();
    EXPECT_EQ(vgen::acquire_grid(600).get(), kept);
    EXPECT_NE(vgen::acquire_grid(2000).get(), kept);
  }
  vgen::GridValues outside = vgen::acquire_grid(10);
  outside.reset();
  EXPECT_EQ(outside.get(), nullptr);
}

TEST(GradedSeries, RejectsUngradedTerms) {
  const SparsePolynomial off_grade = {{0, {{0, 1}}}, {3, {{2, 1}}}};  // e = 2, n = 3, q = 3
  const SparsePolynomial above = {{0, {{0, 1}}}, {2, {{4, 1}}}};      // e > n
  EXPECT_THROW(vgen::to_graded(off_grade, 3, 3, 5), std::invalid_argument);
  EXPECT_THROW(vgen::to_graded(above, 3, 3, 5), std::invalid_argument);
  EXPECT_NO_THROW(vgen::to_graded(off_grade, 2, 2, 5));
  expect_same_terms(off_grade, vgen::to_sparse(vgen::to_graded(off_grade, 2, 2, 5)));
}

// U's coefficients are polynomials in [1] = T^q - T: its bracket layout holds it
// exactly; a coefficient outside F_p[[1]], or a power of [1] off the grading, is refused.
TEST(GradedSeries, BracketBasisHoldsUAndRefusesWhatIsNotInIt) {
  for (int q : {2, 3, 4, 5, 9}) {
    const int p = characteristic(q);
    const std::uint64_t last = 400;
    const SparsePolynomial u = product_up_to(q, last);
    SCOPED_TRACE("q " + std::to_string(q));
    expect_same_terms(u, vgen::to_sparse(vgen::to_graded(u, q, p, last, 3, vgen::GradedBasis::Bracket), 2));
  }
  const auto bracket = [](const SparsePolynomial& f) { return vgen::to_graded(f, 3, 3, 8, 1, vgen::GradedBasis::Bracket); };
  const SparsePolynomial one_and_bracket = {{0, {{0, 1}}}, {3, {{1, 2}, {3, 1}}}};  // 1 + [1] S^3
  EXPECT_NO_THROW(bracket(one_and_bracket));
  EXPECT_THROW(bracket({{0, {{0, 1}}}, {3, {{3, 1}}}}), std::invalid_argument);          // T^3 alone
  EXPECT_THROW(bracket({{0, {{0, 1}}}, {4, {{0, 1}, {2, 1}}}}), std::invalid_argument);  // 1 + T^2
  EXPECT_THROW(bracket({{0, {{0, 1}}}, {4, {{1, 2}, {3, 1}}}}), std::invalid_argument);  // [1] at S^4: off the grading
  EXPECT_THROW(bracket({{0, {{0, 1}}}, {5, {{2, 1}, {4, 1}, {6, 1}}}}), std::invalid_argument);  // [1]^2 at S^5: beyond n/q
}

}  // namespace

namespace rows_test {

// Every stored term of the rows, read through one reader in an order of its own (the
// reader keeps buffers from term to term; a stale one would show here).
vgen::Series read_all(const vgen::SeriesRows& rows, bool backwards) {
  vgen::Series series(rows.size());
  const auto reader = rows.reader();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::size_t i = backwards ? rows.size() - 1 - k : k;
    series[i].power = rows.power(i);
    reader->read(i, series[i].coefficient);
    EXPECT_LE(series[i].coefficient.exponents.size(), rows.term_bound(i)) << "S^" << series[i].power;
  }
  return series;
}

}  // namespace rows_test

// The graded rows read in place give the terms of to_sparse, in both bases, with zero
// rows left out (the first and the last among them), on one thread or several; so do
// the sparse terms read in place.
TEST(GradedSeries, RowsReadInPlaceAreTheConvertedSeries) {
  std::mt19937 rng(29);
  for (const vgen::GradedBasis basis : {vgen::GradedBasis::T, vgen::GradedBasis::Bracket})
    for (int q : {2, 3, 4, 5}) {
      const int p = characteristic(q);
      const std::uint64_t last = 150;
      GradedSeries f = random_graded(rng, q, p, last, basis);
      std::fill(f.row(0), f.row(0) + f.width(0), std::uint8_t{0});
      std::fill(f.row(last), f.row(last) + f.width(last), std::uint8_t{0});
      SCOPED_TRACE("q " + std::to_string(q) + " basis " + std::to_string(static_cast<int>(basis)));
      const SparsePolynomial sparse = vgen::to_sparse(f);
      const vgen::Series expected = vgen::to_series(sparse);
      ASSERT_FALSE(expected.empty());
      for (unsigned jobs : {1u, 4u}) {
        EXPECT_EQ(rows_test::read_all(*vgen::graded_rows(f, jobs), false), expected);
        EXPECT_EQ(rows_test::read_all(*vgen::graded_rows(f, jobs), true), expected);
      }
      EXPECT_EQ(rows_test::read_all(*vgen::sparse_rows(sparse), true), expected);
    }
  EXPECT_EQ(vgen::graded_rows(GradedSeries(3, 3, 40))->size(), 0u);
}

// Read with a shift, the rows are f S^-shift: the powers moved down, the coefficients
// those of to_sparse; a row below the shift that is not zero is refused.
TEST(GradedSeries, RowsReadWithAShiftAreTheSeriesShiftedDown) {
  std::mt19937 rng(31);
  const std::uint64_t last = 120, shift = 8;
  GradedSeries f = random_graded(rng, 3, 3, last, vgen::GradedBasis::Bracket);
  for (std::uint64_t n = 0; n < shift; ++n) std::fill(f.row(n), f.row(n) + f.width(n), std::uint8_t{0});
  f.row(shift)[0] = 1;  // the first row read, and below a shift one larger
  vgen::Series expected = vgen::to_series(vgen::to_sparse(f));
  ASSERT_FALSE(expected.empty());
  for (auto& term : expected) term.power -= static_cast<std::uint32_t>(shift);
  for (unsigned jobs : {1u, 4u}) EXPECT_EQ(rows_test::read_all(*vgen::graded_rows(f, jobs, shift), true), expected);
  EXPECT_THROW(vgen::graded_rows(f, 1, shift + 1), std::logic_error);
}
