// Hecke matrices on M_{k,m} in the basis g^a h^b, their characteristic polynomials and
// factorisations against published values; the eigenforms g and g^(q+1) - [1] Delta;
// irreducibility of P over F_q.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finite_field.h"
#include "hecke_oracle.h"
#include "math/forms/forms_sparse.h"
#include "math/hecke/hecke_matrix.h"
#include "math/hecke/hecke_operator.h"
#include "math/hecke/slopes.h"
#include "math/products/characteristic_polynomial.h"
#include "math/products/eigenvectors.h"
#include "math/products/partial_products.h"
#include "math/products/polynomial_factoring.h"
#include "math/products/series_arithmetic.h"
#include "plain_series.h"

namespace {

using vgen::HeckePrime;
using vgen::SparsePolynomial;
using vgen::SparseTPoly;
using vgen::XPolynomial;
using vtest::characteristic;

// A polynomial in T from (coefficient, exponent) pairs in any order, reduced mod p.
SparseTPoly poly(std::vector<std::pair<int, std::uint32_t>> terms, int p) {
  SparseTPoly r;
  for (const auto& [c, e] : terms) r = vgen::add(r, vgen::scale({{e, 1}}, c, p), p);
  return r;
}

SparsePolynomial g_series(int q, std::uint64_t last) {
  const plain::FiniteField field(q);
  return vgen::from_series(plain::to_series(field, plain::eisenstein_g(field, last)));
}

SparsePolynomial h_series(int q, std::uint64_t last) {
  return vgen::h_tilde_sparse(vgen::from_series(vgen::product_function(q, last)), q, characteristic(q), last);
}

vgen::HeckeMatrix matrix(int q, int k, int m, const std::vector<std::uint8_t>& prime_coefficients) {
  const HeckePrime prime{q, characteristic(q), prime_coefficients};
  const std::uint64_t need = vgen::hecke_matrix_input_needed(prime, k, m, 2);
  return vgen::hecke_matrix(g_series(q, need), h_series(q, need), prime, k, m, 2);
}

std::vector<SparseTPoly> eigenvalues(const vgen::HeckeMatrix& x, int p) {
  std::vector<SparseTPoly> values;
  for (const auto& f : vgen::factor_monic(vgen::characteristic_polynomial(x.rows, p), p))
    if (f.factor.size() == 2)
      for (int i = 0; i < f.multiplicity; ++i) values.push_back(vgen::scale(f.factor[0], -1, p));
  std::sort(values.begin(), values.end(), [](const SparseTPoly& a, const SparseTPoly& b) {
    return a.back().exponent < b.back().exponent;
  });
  return values;
}

TEST(MonomialBasis, ListsTheMonomialsByAscendingPowerOfH) {
  const auto pairs = [](const std::vector<vgen::Monomial>& basis) {
    std::vector<std::pair<int, int>> r;
    for (const auto& x : basis) r.push_back({x.a, x.b});
    return r;
  };
  using Pairs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(pairs(vgen::monomial_basis(3, 22, 1)), (Pairs{{9, 1}, {5, 3}, {1, 5}}));
  EXPECT_EQ(pairs(vgen::monomial_basis(3, 24, 1)), (Pairs{{10, 1}, {6, 3}, {2, 5}}));
  EXPECT_EQ(pairs(vgen::monomial_basis(3, 8, 0)), (Pairs{{4, 0}, {0, 2}}));
  EXPECT_EQ(pairs(vgen::monomial_basis(2, 6, 0)), (Pairs{{6, 0}, {3, 1}, {0, 2}}));
  EXPECT_EQ(pairs(vgen::monomial_basis(5, 10, 3)), (Pairs{}));    // b = 3 needs weight 18
  EXPECT_EQ(pairs(vgen::monomial_basis(5, 22, -1)), (Pairs{{1, 3}}));  // type -1 = 3 mod 4
  EXPECT_EQ(pairs(vgen::monomial_basis(3, 7, 1)), (Pairs{}));     // odd weight for q = 3
}

TEST(HeckeMatrix, PublishedCharacteristicPolynomialOnM22Type1) {
  // q = 3, T_T: (X - T)(X^2 + T^5 X + 2T^20 + T^18 + T^12).
  const auto x = matrix(3, 22, 1, {0, 1});
  ASSERT_EQ(x.rows.size(), 3u);
  EXPECT_EQ(x.identified_through, 2u);
  const XPolynomial linear{poly({{-1, 1}}, 3), {{0, 1}}};
  const XPolynomial quadratic{poly({{2, 20}, {1, 18}, {1, 12}}, 3), poly({{1, 5}}, 3), {{0, 1}}};
  const auto factors = vgen::factor_monic(vgen::characteristic_polynomial(x.rows, 3), 3);
  ASSERT_EQ(factors.size(), 2u);
  EXPECT_EQ(factors[0].factor, linear);
  EXPECT_EQ(factors[1].factor, quadratic);
  EXPECT_EQ(factors[0].multiplicity, 1);
  EXPECT_EQ(factors[1].multiplicity, 1);
}

TEST(HeckeMatrix, PublishedEigenvectorOnM22Type1) {
  // g^9 h + (T^9 - T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5 has eigenvalue P for every P.
  const std::vector<SparseTPoly> v{{{0, 1}}, poly({{1, 9}, {-1, 3}}, 3), poly({{1, 18}, {1, 12}, {1, 6}}, 3)};
  for (const std::vector<std::uint8_t>& prime : {std::vector<std::uint8_t>{0, 1}, {1, 1}, {1, 0, 1}}) {
    const auto x = matrix(3, 22, 1, prime);
    const SparseTPoly p_poly = vgen::prime_polynomial({3, 3, prime});
    for (std::size_t i = 0; i < 3; ++i) {
      SparseTPoly image;
      for (std::size_t j = 0; j < 3; ++j) image = vgen::add(image, vgen::multiply(v[j], x.rows[j][i], 3), 3);
      EXPECT_EQ(image, vgen::multiply(v[i], p_poly, 3)) << "coordinate " << i;
    }
  }
}

// The eigenvector for P (factor X - P) is the published one, normalised as it is printed:
// coprime coordinates, the first monic.
TEST(Eigenvectors, PublishedEigenvectorOnM22Type1) {
  const vgen::Eigenvector published{{{{0, 1}}}, {poly({{1, 9}, {-1, 3}}, 3)}, {poly({{1, 18}, {1, 12}, {1, 6}}, 3)}};
  for (const std::vector<std::uint8_t>& prime : {std::vector<std::uint8_t>{0, 1}, {1, 0, 1}}) {
    const SparseTPoly pp = vgen::prime_polynomial({3, 3, prime});
    const auto space = vgen::eigenvectors(matrix(3, 22, 1, prime).rows, {vgen::scale(pp, -1, 3), {{0, 1}}}, 3);
    EXPECT_EQ(space.dimension, 1);
    ASSERT_EQ(space.vectors.size(), 1u);
    EXPECT_EQ(space.vectors[0], published);
  }
}

// The expansions of the eigenforms of T_T with eigenvalues in F_3[T] (simple ones, so
// eigenforms of every T_P) are eigenforms of T_T and T_(T^2+1), as `hecke --eigen` reads it:
// the image is mu times the form, mu the quotient of the first coefficients.
TEST(Eigenvectors, ExpansionsAreEigenformsForTwoPrimes) {
  int checked = 0;
  for (const auto& [k, m] : std::vector<std::pair<int, int>>{{22, 1}, {64, 0}}) {
    const auto x = matrix(3, k, m, {0, 1});
    for (const auto& f : vgen::factor_monic(vgen::characteristic_polynomial(x.rows, 3), 3)) {
      if (f.factor.size() != 2 || f.multiplicity != 1) continue;
      const auto space = vgen::eigenvectors(x.rows, f.factor, 3);
      ASSERT_EQ(space.vectors.size(), 1u);
      std::vector<SparseTPoly> c;
      for (const XPolynomial& a : space.vectors[0]) c.push_back(a[0]);
      for (const std::vector<std::uint8_t>& prime : {std::vector<std::uint8_t>{0, 1}, {1, 0, 1}}) {
        const HeckePrime hp{3, 3, prime};
        const std::uint64_t last = 8, need = vgen::hecke_input_needed(3, hp.degree(), m, last);
        const SparsePolynomial form = vgen::combination_series(g_series(3, need), h_series(3, need), x.basis, c, 3, 3, need);
        const SparsePolynomial image = vgen::apply_hecke(form, hp, k, m, last);
        ASSERT_FALSE(image.empty());
        const auto mu = vgen::divide_exactly(image.front().coefficient, form.front().coefficient, 3);
        ASSERT_TRUE(mu.has_value());
        EXPECT_EQ(vgen::to_series(image), vgen::to_series(vgen::multiply_by_coefficient(vgen::truncate(form, last), *mu, 3)))
            << "k=" << k << " deg P=" << hp.degree();
        if (prime.size() == 2) {
          EXPECT_EQ(*mu, vgen::scale(f.factor[0], -1, 3));
        }
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 4);
}

// v R - theta v reduced modulo F(theta), F monic in theta: zero for an eigenvector.
XPolynomial residual(const vgen::PolynomialMatrix& rows, const vgen::Eigenvector& v, const XPolynomial& f,
                     std::size_t i, int p) {
  const std::size_t d = f.size() - 1;
  XPolynomial r(d + 1);
  for (std::size_t j = 0; j < rows.size(); ++j)
    for (std::size_t k = 0; k < d; ++k) {
      r[k] = vgen::add(r[k], vgen::multiply(v[j][k], rows[j][i], p), p);
      if (j == i) r[k + 1] = vgen::add(r[k + 1], vgen::scale(v[i][k], -1, p), p);
    }
  for (std::size_t l = 0; l < d; ++l) r[l] = vgen::add(r[l], vgen::multiply(r[d], vgen::scale(f[l], -1, p), p), p);
  r.pop_back();
  return r;
}

// A factor of degree 2 (M_{22,1}, q = 3, T_T), of degree 3 and 4 (M_{64,0}): the
// eigenvector over F_3(T)(theta), checked by substitution; a repeated eigenvalue with
// two eigenvectors.
TEST(Eigenvectors, OverTheFieldOfAFactorBySubstitution) {
  std::vector<std::size_t> degrees;
  for (const int k : {22, 64}) {
    const auto x = matrix(3, k, k == 22 ? 1 : 0, {0, 1});
    for (const auto& f : vgen::factor_monic(vgen::characteristic_polynomial(x.rows, 3), 3)) {
      if (f.factor.size() < 3) continue;
      degrees.push_back(f.factor.size() - 1);
      SCOPED_TRACE("k=" + std::to_string(k) + " degree " + std::to_string(f.factor.size() - 1));
      const auto space = vgen::eigenvectors(x.rows, f.factor, 3);
      EXPECT_EQ(space.dimension, 1);
      ASSERT_EQ(space.vectors.size(), 1u);
      bool nonzero = false;
      for (const XPolynomial& c : space.vectors[0])
        for (const SparseTPoly& a : c) nonzero = nonzero || !a.empty();
      EXPECT_TRUE(nonzero);
      for (std::size_t i = 0; i < x.rows.size(); ++i)
        EXPECT_EQ(residual(x.rows, space.vectors[0], f.factor, i, 3), XPolynomial(f.factor.size() - 1)) << i;
    }
  }
  EXPECT_EQ(degrees, (std::vector<std::size_t>{2, 3, 4}));
  const SparseTPoly t{{1, 1}};
  const vgen::PolynomialMatrix twice{{t, {}, {}}, {{}, t, {}}, {{{0, 1}}, {}, {{2, 1}}}};
  const auto space = vgen::eigenvectors(twice, {{{1, 4}}, {{0, 1}}}, 5);
  EXPECT_EQ(space.dimension, 2);
  ASSERT_EQ(space.vectors.size(), 2u);
  for (const auto& v : space.vectors)
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(residual(twice, v, {{{1, 4}}, {{0, 1}}}, i, 5), XPolynomial(1));
}

TEST(HeckeMatrix, EigenvaluesOnM24Type1AndM8Type0) {
  for (const std::vector<std::uint8_t>& prime : {std::vector<std::uint8_t>{0, 1}, {1, 1}, {1, 0, 1}}) {
    const SparseTPoly p_poly = vgen::prime_polynomial({3, 3, prime});
    const auto values = eigenvalues(matrix(3, 24, 1, prime), 3);
    EXPECT_EQ(values, (std::vector<SparseTPoly>{p_poly, vgen::power(p_poly, 3, 3), vgen::power(p_poly, 7, 3)}));
  }
  EXPECT_EQ(eigenvalues(matrix(3, 8, 0, {0, 1}), 3), (std::vector<SparseTPoly>{{{2, 1}}, {{8, 1}}}));
}

// The T-adic slopes on M_{22,1} (q = 3): 1 (the eigenvalue T) and 5, 7 (the factor
// X^2 + T^5 X + 2T^20 + T^18 + T^12); on M_{24,1}, for P = T^2 + 1, those of P, P^3, P^7.
TEST(HeckeMatrix, SlopesOfTheEigenvaluesOnM22AndM24Type1) {
  const auto slopes = [](int k, const std::vector<std::uint8_t>& prime) {
    std::vector<std::int64_t> r;
    for (const auto& s : vgen::newton_slopes(vgen::characteristic_polynomial(matrix(3, k, 1, prime).rows, 3),
                                             vgen::prime_polynomial({3, 3, prime}), 3)) {
      EXPECT_EQ(s.denominator, 1);
      for (int i = 0; i < s.multiplicity; ++i) r.push_back(s.numerator);
    }
    return r;
  };
  EXPECT_EQ(slopes(22, {0, 1}), (std::vector<std::int64_t>{1, 5, 7}));
  EXPECT_EQ(slopes(24, {1, 0, 1}), (std::vector<std::int64_t>{1, 3, 7}));
}

TEST(HeckeMatrix, OperatorsCommuteOnM22Type1) {
  // g^9 h is no eigenform; the matrices of T_T and T_(T^2+1) commute.
  const auto a = matrix(3, 22, 1, {0, 1}), b = matrix(3, 22, 1, {1, 0, 1});
  ASSERT_FALSE(a.rows[0][1].empty() && a.rows[0][2].empty());
  const auto product = [](const auto& x, const auto& y) {
    std::vector<std::vector<SparseTPoly>> r(3, std::vector<SparseTPoly>(3));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r[i][j] = vgen::add(r[i][j], vgen::multiply(x[i][k], y[k][j], 3), 3);
    return r;
  };
  EXPECT_EQ(product(a.rows, b.rows), product(b.rows, a.rows));
}

struct Prime {
  int q;
  std::vector<std::uint8_t> coefficients;
};

// For q = 4, 8, 9 the P are over F_p and of degree prime to the degree of F_q over F_p.
const std::vector<Prime> kPrimes = {{2, {0, 1}},    {2, {1, 1, 1}},    {3, {0, 1}},    {3, {2, 1}},       {3, {1, 0, 1}},
                                    {3, {2, 1, 1}}, {5, {0, 1}},       {5, {4, 1}},    {5, {2, 0, 1}},    {4, {0, 1}},
                                    {4, {1, 1}},    {4, {1, 1, 0, 1}}, {8, {1, 1}},    {8, {1, 1, 1}},    {9, {2, 1}},
                                    {9, {1, 2, 0, 1}}};

TEST(HeckeOperator, GIsAnEigenformWithEigenvaluePToTheQMinusOne) {
  for (const Prime& c : kPrimes) {
    const HeckePrime prime{c.q, characteristic(c.q), c.coefficients};
    const std::uint64_t last = prime.degree() == 1 ? 4 : 1;
    const std::uint64_t need = vgen::hecke_input_needed(c.q, prime.degree(), 0, last);
    const SparsePolynomial g = g_series(c.q, need);
    const auto image = vgen::apply_hecke(g, prime, c.q - 1, 0, last);
    const SparseTPoly lambda = vgen::power(vgen::prime_polynomial(prime), c.q - 1, prime.p);
    SparsePolynomial expected;
    for (const auto& t : vgen::truncate(g, last)) expected.push_back({t.exponent, vgen::multiply(t.coefficient, lambda, prime.p)});
    SCOPED_TRACE("q=" + std::to_string(c.q) + " deg P=" + std::to_string(prime.degree()));
    EXPECT_EQ(vgen::to_series(image), vgen::to_series(expected));
  }
}

TEST(HeckeOperator, HAndDeltaAreEigenformsForNonPrimeQ) {
  for (const Prime& c : kPrimes) {
    if (c.q != 4 && c.q != 8 && c.q != 9) continue;
    const HeckePrime prime{c.q, characteristic(c.q), c.coefficients};
    const int p = prime.p;
    const std::uint64_t last = prime.degree() == 1 ? 6 : 2;
    const SparseTPoly pp = vgen::prime_polynomial(prime);
    const std::uint64_t need = vgen::hecke_input_needed(c.q, prime.degree(), 1, last);
    const SparsePolynomial h = h_series(c.q, need);
    SparsePolynomial expected;
    for (const auto& t : vgen::truncate(h, last)) expected.push_back({t.exponent, vgen::multiply(t.coefficient, pp, p)});
    EXPECT_EQ(vgen::to_series(vgen::apply_hecke(h, prime, c.q + 1, 1, last)), vgen::to_series(expected));
    // Delta = -S Delta~, type 0
    const std::uint64_t need_delta = vgen::hecke_input_needed(c.q, prime.degree(), 0, last);
    SparsePolynomial delta =
        vgen::delta_tilde_sparse(vgen::from_series(vgen::product_function(c.q, need_delta)), c.q, p, need_delta - 1);
    for (auto& t : delta) t.exponent += 1;
    expected.clear();
    const SparseTPoly lambda = vgen::power(pp, c.q - 1, p);
    for (const auto& t : vgen::truncate(delta, last)) expected.push_back({t.exponent, vgen::multiply(t.coefficient, lambda, p)});
    EXPECT_EQ(vgen::to_series(vgen::apply_hecke(delta, prime, c.q * c.q - 1, 0, last)), vgen::to_series(expected))
        << "q=" << c.q;
  }
}

TEST(HeckeMatrix, GToTheQPlusOneMinusBracketDeltaHasEigenvaluePToTheQSquaredMinusOne) {
  // In M_{q^2-1,0} = <g^(q+1), Delta> (q = 2: <g^3, h>), the eigenvalues are P^(q-1)
  // (Delta, or h) and P^(q^2-1) (g^(q+1) - [1] Delta, or g^3 + [1] h).
  for (const Prime& c : {Prime{2, {0, 1}}, Prime{2, {1, 1, 1}}, Prime{3, {0, 1}}, Prime{3, {1, 0, 1}},
                         Prime{5, {0, 1}}, Prime{5, {4, 1}}}) {
    const int p = characteristic(c.q);
    const auto x = matrix(c.q, c.q * c.q - 1, 0, c.coefficients);
    ASSERT_EQ(x.rows.size(), 2u);
    const SparseTPoly pp = vgen::prime_polynomial({c.q, p, c.coefficients});
    const SparseTPoly small = vgen::power(pp, c.q == 2 ? 1 : c.q - 1, p), large = vgen::power(pp, c.q * c.q - 1, p);
    EXPECT_EQ(eigenvalues(x, p), (std::vector<SparseTPoly>{small, large})) << "q=" << c.q;
    // g^(q+1) - [1] Delta = g^(q+1) + [1] h^(q-1) (h^(q-1) = -Delta): row vector (1, [1]).
    const SparseTPoly bracket = poly({{1, static_cast<std::uint32_t>(c.q)}, {-1, 1}}, p);
    for (int i = 0; i < 2; ++i) {
      const SparseTPoly image = vgen::add(x.rows[0][i], vgen::multiply(bracket, x.rows[1][i], p), p);
      EXPECT_EQ(image, vgen::multiply(i == 0 ? SparseTPoly{{0, 1}} : bracket, large, p)) << "q=" << c.q;
    }
  }
}

TEST(Irreducibility, OverFqForPOverFp) {
  struct Case { std::vector<std::uint8_t> coefficients; int p, e; bool irreducible; };
  for (const Case& c : std::vector<Case>{{{0, 1}, 3, 1, true},         {{1, 0, 1}, 3, 1, true},
                                         {{2, 0, 1}, 3, 1, false},     // T^2 - 1
                                         {{1, 2, 0, 1}, 3, 1, true},   {{1, 1, 1}, 2, 1, true},
                                         {{1, 1, 1}, 2, 2, false},     // splits over F_4
                                         {{1, 1, 0, 1}, 2, 2, true},   {{1, 1, 1}, 2, 3, true},
                                         {{1, 0, 1}, 3, 2, false},     // T^2 + 1 splits over F_9
                                         {{2}, 3, 1, false},           {{0, 0, 1}, 5, 1, false}}) {
    EXPECT_EQ(vgen::irreducible_over(c.coefficients, c.p, c.e), c.irreducible)
        << "p=" << c.p << " e=" << c.e << " degree " << c.coefficients.size() - 1;
  }
}

// The characteristic polynomial by evaluation and interpolation against the elimination
// over F_p[X, T], on Hecke matrices up to weight 100 and on matrices made to reach the
// corners: zero rows, a zero subdiagonal (the Hessenberg chain breaks), repeated
// eigenvalues, a field F_p large enough to hold the points itself.
TEST(CharacteristicPolynomial, ByInterpolationEqualsTheElimination) {
  struct Space { int q; std::vector<std::uint8_t> prime; int k, m; };
  for (const Space& c : std::vector<Space>{{2, {0, 1}, 48, 0}, {2, {1, 1, 1}, 30, 0}, {3, {0, 1}, 100, 0},
                                           {3, {2, 1}, 98, 1}, {3, {1, 0, 1}, 64, 0}, {4, {1, 1}, 100, 2},
                                           {5, {0, 1}, 100, 0}, {5, {2, 0, 1}, 96, 0}, {9, {2, 1}, 100, 2},
                                           {9, {0, 1}, 96, 0}}) {
    const int p = characteristic(c.q);
    const auto x = matrix(c.q, c.k, c.m, c.prime);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " k=" + std::to_string(c.k) + " dimension " +
                 std::to_string(x.rows.size()));
    ASSERT_GE(x.rows.size(), 2u);
    const XPolynomial f = vgen::characteristic_polynomial(x.rows, p);
    EXPECT_EQ(f, vgen::characteristic_polynomial_by_elimination(x.rows, p));
    EXPECT_EQ(vgen::characteristic_polynomial(x.rows, p, 4), f);
    std::uint64_t degree = 0;
    for (const SparseTPoly& a : f) degree = std::max<std::uint64_t>(degree, a.empty() ? 0 : a.back().exponent);
    EXPECT_LE(degree, vgen::characteristic_degree_bound(x.rows));
  }
  using Matrix = vgen::PolynomialMatrix;
  const SparseTPoly t{{1, 1}}, one{{0, 1}};
  struct Made { Matrix m; int p; };
  for (const Made& c : std::vector<Made>{
           {{{t, one, {}}, {{}, {}, {}}, {one, t, poly({{1, 3}, {1, 0}}, 2)}}, 2},          // a zero row
           {{{t, {}, {}}, {{}, poly({{1, 2}}, 3), {}}, {{}, one, t}}, 3},                  // zero subdiagonal
           {{{t, one, {}}, {{}, t, one}, {{}, {}, t}}, 5},                                 // (X - T)^3
           {{{poly({{1, 2}, {3, 0}}, 7), one}, {poly({{2, 1}}, 7), poly({{5, 3}}, 7)}}, 251}, // points in F_251
           {{{{}, {}}, {{}, {}}}, 3}}) {                                                   // zero
    EXPECT_EQ(vgen::characteristic_polynomial(c.m, c.p), vgen::characteristic_polynomial_by_elimination(c.m, c.p))
        << "p=" << c.p;
  }
}

// The factorisation by lifting against FLINT's bivariate factorisation, on the
// characteristic polynomials of Hecke matrices for every q the tests use, up to the sizes
// where FLINT still takes well under a second (the comparison at weights 300 and 500 is
// bench/hecke-matrix-scaling's, against the older build).
TEST(CharacteristicPolynomial, FactorisationByLiftingEqualsFlints) {
  struct Space { int q; std::vector<std::uint8_t> prime; int k, m; };
  for (const Space& c : std::vector<Space>{{2, {0, 1}, 100, 0}, {2, {1, 1, 1}, 48, 0}, {3, {0, 1}, 160, 0},
                                           {3, {0, 1}, 158, 1}, {3, {2, 1}, 98, 1}, {3, {1, 0, 1}, 64, 0},
                                           {4, {1, 1}, 100, 2}, {5, {0, 1}, 200, 0}, {5, {2, 0, 1}, 96, 0},
                                           {9, {2, 1}, 100, 2}, {9, {0, 1}, 96, 0}}) {
    const int p = characteristic(c.q);
    const auto x = matrix(c.q, c.k, c.m, c.prime);
    SCOPED_TRACE("q=" + std::to_string(c.q) + " k=" + std::to_string(c.k) + " m=" + std::to_string(c.m));
    const XPolynomial f = vgen::characteristic_polynomial(x.rows, p);
    const auto lifted = vgen::factor_monic(f, p), flint = vgen::factor_monic_by_flint(f, p);
    ASSERT_EQ(lifted.size(), flint.size());
    for (std::size_t i = 0; i < lifted.size(); ++i) {
      EXPECT_EQ(lifted[i].factor, flint[i].factor) << "factor " << i;
      EXPECT_EQ(lifted[i].multiplicity, flint[i].multiplicity) << "factor " << i;
    }
  }
}

TEST(CharacteristicPolynomial, DegreeBoundFollowsThePermutations) {
  using Matrix = vgen::PolynomialMatrix;
  // [[T^3, T^9], [0, T^2]]: the row maxima sum to 11, the permutations reach 5 = deg T^3 T^2.
  EXPECT_EQ(vgen::characteristic_degree_bound(Matrix{{{{3, 1}}, {{9, 1}}}, {{}, {{2, 1}}}}), 5u);
  // [[0, T^4], [T^6, 0]]: only the transposition, 10; the diagonal X gives 0.
  EXPECT_EQ(vgen::characteristic_degree_bound(Matrix{{{}, {{4, 1}}}, {{{6, 1}}, {}}}), 10u);
  EXPECT_EQ(vgen::characteristic_degree_bound(Matrix{{{}, {}}, {{}, {}}}), 0u);
  EXPECT_EQ(vgen::characteristic_degree_bound({}), 0u);
  // A bound past 2^24 points: refused, not computed in a field too large.
  EXPECT_THROW(vgen::characteristic_polynomial(Matrix{{{{1u << 25, 1}}}}, 3), std::length_error);
  EXPECT_THROW(vgen::characteristic_polynomial(Matrix{{{}, {}}}, 3), std::invalid_argument);
}

TEST(CharacteristicPolynomial, OfSmallMatricesOverFpT) {
  // [[T, 1], [0, T^2]] over F_3: (X - T)(X - T^2) = X^2 - (T + T^2) X + T^3.
  const std::vector<std::vector<SparseTPoly>> m{{{{1, 1}}, {{0, 1}}}, {{}, {{2, 1}}}};
  EXPECT_EQ(vgen::characteristic_polynomial(m, 3),
            (XPolynomial{{{3, 1}}, poly({{-1, 1}, {-1, 2}}, 3), {{0, 1}}}));
  EXPECT_EQ(vgen::characteristic_polynomial({}, 3), (XPolynomial{{{0, 1}}}));
  // [[0, 1], [T, 0]]: X^2 - T, irreducible; (X^2 - T)^2 factors with multiplicity 2.
  const XPolynomial square = vgen::characteristic_polynomial(
      {{{}, {{0, 1}}, {}, {}}, {{{1, 1}}, {}, {}, {}}, {{}, {}, {}, {{0, 1}}}, {{}, {}, {{1, 1}}, {}}}, 5);
  const auto factors = vgen::factor_monic(square, 5);
  ASSERT_EQ(factors.size(), 1u);
  EXPECT_EQ(factors[0].multiplicity, 2);
  EXPECT_EQ(factors[0].factor, (XPolynomial{{{1, 4}}, {}, {{0, 1}}}));
}

}  // namespace
