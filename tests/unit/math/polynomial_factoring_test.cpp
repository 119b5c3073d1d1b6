// The factorisation over F_p[T] of polynomials monic in X by lifting and recombining,
// against FLINT's bivariate factorisation and against factors put in by hand: products
// of random factors, repeated and inseparable factors, and factors whose first power
// sums do not tell their lifted pieces apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "math/products/lifted_factoring.h"
#include "math/products/polynomial_factoring.h"
#include "math/products/sparse_polynomial.h"

namespace {

using vgen::SparseTPoly;
using vgen::XFactor;
using vgen::XPolynomial;

XPolynomial times(const XPolynomial& a, const XPolynomial& b, int p) {
  XPolynomial r(a.size() + b.size() - 1);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) r[i + j] = vgen::add(r[i + j], vgen::multiply(a[i], b[j], p), p);
  return r;
}

XPolynomial product(const std::vector<XPolynomial>& factors, int p) {
  XPolynomial r{{{0, 1}}};
  for (const XPolynomial& f : factors) r = times(r, f, p);
  return r;
}

// A polynomial in T from (coefficient, exponent) pairs, reduced mod p.
SparseTPoly poly(std::vector<std::pair<int, std::uint32_t>> terms, int p) {
  SparseTPoly r;
  for (const auto& [c, e] : terms) r = vgen::add(r, vgen::scale({{e, 1}}, c, p), p);
  return r;
}

const SparseTPoly one{{0, 1}};

using Factors = std::vector<std::pair<XPolynomial, int>>;
Factors pairs(const std::vector<XFactor>& factors) {
  Factors r;
  for (const XFactor& f : factors) r.emplace_back(f.factor, f.multiplicity);
  return r;
}

// In an order of their own, to compare sets of factors.
std::vector<XPolynomial> sorted(std::vector<XPolynomial> factors) {
  const auto key = [](const XPolynomial& f) {
    std::vector<std::uint64_t> k;
    for (const SparseTPoly& c : f) {
      k.push_back(c.size());
      for (const vgen::TTerm& t : c) k.push_back(std::uint64_t{t.exponent} << 8 | t.coefficient);
    }
    return k;
  };
  std::sort(factors.begin(), factors.end(), [&](const XPolynomial& a, const XPolynomial& b) { return key(a) < key(b); });
  return factors;
}

Factors sorted_pairs(Factors factors) {
  std::vector<XPolynomial> polys;
  for (const auto& f : factors) polys.push_back(f.first);
  polys = sorted(polys);
  Factors r;
  for (const XPolynomial& g : polys)
    for (const auto& f : factors)
      if (f.first == g) r.push_back(f);
  return r;
}

// Monic of degree d in X, each lower coefficient with up to `terms` random terms of
// T-degree at most `t_degree`.
XPolynomial random_monic(std::mt19937& random, int p, int d, std::uint32_t t_degree, int terms) {
  XPolynomial f(static_cast<std::size_t>(d) + 1);
  for (int i = 0; i < d; ++i)
    for (int k = 0; k < terms; ++k)
      f[static_cast<std::size_t>(i)] = vgen::add(f[static_cast<std::size_t>(i)],
          {{static_cast<std::uint32_t>(random() % (t_degree + 1)), static_cast<std::uint8_t>(1 + random() % (p - 1))}}, p);
  f.back() = one;
  return f;
}

TEST(FactorMonic, RandomProductsAgreeWithFlint) {
  struct Case { int p, factors, most_degree; std::uint32_t t_degree; };
  std::mt19937 random(20261225);
  for (const Case& c : std::vector<Case>{{2, 5, 3, 12}, {3, 6, 4, 40}, {3, 4, 2, 200}, {5, 5, 3, 30},
                                         {7, 4, 5, 20}, {251, 3, 3, 6}}) {
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<XPolynomial> factors;
      for (int i = 0; i < c.factors; ++i)
        factors.push_back(random_monic(random, c.p, 1 + static_cast<int>(random() % c.most_degree), c.t_degree, 3));
      const XPolynomial f = product(factors, c.p);
      SCOPED_TRACE("p=" + std::to_string(c.p) + " trial " + std::to_string(trial));
      EXPECT_EQ(pairs(vgen::factor_monic(f, c.p)), pairs(vgen::factor_monic_by_flint(f, c.p)));
    }
  }
}

// Lifted pieces whose first power sums are polynomials: (X^3 + a X)^2 - 2 over F_3 is
// irreducible, but over F_9 = F_3(s), s^2 = 2, it is (X^3 + a X - s)(X^3 + a X + s), so at
// a point of even degree it splits at least into these two cubics, each with the power
// sums p_1 = 0, p_2 = -2a, p_3 = p_1^3, p_4 = 2a^2 in F_3[T] (s enters with p_5): the kernel
// of the first power sums is finer than the factorisation and the pieces must be joined.
// Beside it, linear factors of high T-degree (the largest root degree sets the precision).
TEST(FactorMonic, PiecesThatThePowerSumsDoNotSeparate) {
  const int p = 3;
  const XPolynomial x_minus_t40{poly({{-1, 40}}, p), one}, x_minus_t3{poly({{-1, 3}}, p), one};
  const std::vector<std::uint8_t> t8_t2_2{2, 0, 1, 0, 0, 0, 0, 0, 1};  // T^8 + T^2 + 2, irreducible over F_3
  for (const SparseTPoly& a : {poly({{1, 2}}, p), poly({{1, 3}, {1, 0}}, p), poly({{2, 5}, {1, 1}}, p)}) {
    const XPolynomial cubic{{}, a, {}, one};
    XPolynomial sextic = times(cubic, cubic, p);
    sextic[0] = vgen::add(sextic[0], {{0, 1}}, p);  // - 2 = + 1
    const XPolynomial f = product({sextic, x_minus_t40, x_minus_t3}, p);
    SCOPED_TRACE("a of degree " + std::to_string(a.back().exponent));
    vgen::LiftingStatistics statistics;
    const auto lifted = vgen::factor_squarefree_by_lifting(f, p, &statistics, &t8_t2_2);
    ASSERT_TRUE(lifted.has_value());
    EXPECT_EQ(statistics.point_degree, 8);
    EXPECT_GE(statistics.pieces, 4u);  // the two linear factors and at least two pieces of the sextic
    EXPECT_GE(statistics.pieces_joined, 1u);
    EXPECT_EQ(sorted(*lifted), sorted({x_minus_t3, x_minus_t40, sextic}));
    EXPECT_EQ(pairs(vgen::factor_monic(f, p)), pairs(vgen::factor_monic_by_flint(f, p)));
  }
  const std::vector<std::uint8_t> t2_minus_1{2, 0, 1};  // (T - 1)(T + 1): refused
  EXPECT_THROW(vgen::factor_squarefree_by_lifting(times(x_minus_t3, x_minus_t40, p), p, nullptr, &t2_minus_1),
               std::invalid_argument);
}

// Multiplicities that are powers of p (q = 2 has eigenvalues of multiplicity 2): the parts
// of each multiplicity by one lifting, their p-th roots factored by lifting again; a
// multiplicity prime to p (2 over F_5) is left to FLINT.
TEST(FactorMonic, MultiplicitiesThatArePowersOfP) {
  struct Case { int p; std::vector<XFactor> factors; bool lifted; };
  const auto x_plus = [](std::vector<std::pair<int, std::uint32_t>> terms, int p) { return XPolynomial{poly(terms, p), one}; };
  const XPolynomial quadratic2{one, poly({{1, 1}}, 2), one}, quadratic3{poly({{-1, 1}}, 3), {}, one};
  for (const Case& c : std::vector<Case>{
           {2, {{x_plus({{1, 1}}, 2), 2}, {x_plus({{1, 3}, {1, 0}}, 2), 2}, {x_plus({{1, 7}}, 2), 1}, {quadratic2, 1}}, true},
           {2, {{x_plus({{1, 5}, {1, 2}}, 2), 4}, {quadratic2, 2}, {x_plus({{1, 9}}, 2), 1}}, true},
           {3, {{x_plus({{1, 2}}, 3), 1}, {quadratic3, 3}, {x_plus({{2, 4}, {1, 1}}, 3), 3}}, true},
           {5, {{x_plus({{1, 1}}, 5), 2}, {x_plus({{2, 3}}, 5), 1}}, false}}) {
    std::vector<XPolynomial> all;
    for (const XFactor& f : c.factors)
      for (int i = 0; i < f.multiplicity; ++i) all.push_back(f.factor);
    const XPolynomial f = product(all, c.p);
    SCOPED_TRACE("p=" + std::to_string(c.p) + ", " + std::to_string(c.factors.size()) + " factors");
    const auto lifted = vgen::factor_by_lifting(f, c.p);
    EXPECT_EQ(lifted.has_value(), c.lifted);
    if (lifted) {
      EXPECT_EQ(sorted_pairs(pairs(*lifted)), sorted_pairs(pairs(c.factors)));
    }
    EXPECT_EQ(pairs(vgen::factor_monic(f, c.p)), pairs(vgen::factor_monic_by_flint(f, c.p)));
  }
}

// Repeated factors, and X^3 - T, irreducible but not separable (its reduction at every
// point is a cube): no point is squarefree, the lifting declines and FLINT factors them.
// X^a is split off first.
TEST(FactorMonic, RepeatedAndInseparableFactors) {
  struct Case { int p; std::vector<XFactor> factors; };
  const XPolynomial x_minus_t{poly({{-1, 1}}, 5), one}, x2_minus_t{poly({{-1, 1}}, 5), {}, one};
  const XPolynomial x_plus_1{one, one}, cube{poly({{-1, 1}}, 3), {}, {}, one}, x_minus_t2{poly({{-1, 2}}, 3), one};
  for (const Case& c : std::vector<Case>{{5, {{x_plus_1, 1}, {x_minus_t, 2}, {x2_minus_t, 3}}},
                                         {3, {{x_minus_t2, 1}, {cube, 1}}},
                                         {3, {{x_minus_t2, 2}, {cube, 2}}}}) {
    std::vector<XPolynomial> all;
    for (const XFactor& f : c.factors)
      for (int i = 0; i < f.multiplicity; ++i) all.push_back(f.factor);
    const XPolynomial f = product(all, c.p);
    EXPECT_EQ(pairs(vgen::factor_monic(f, c.p)), pairs(c.factors)) << "p=" << c.p;
    EXPECT_EQ(pairs(vgen::factor_monic_by_flint(f, c.p)), pairs(c.factors)) << "p=" << c.p;
    EXPECT_FALSE(vgen::factor_squarefree_by_lifting(f, c.p).has_value()) << "p=" << c.p;
  }
  EXPECT_TRUE(vgen::factor_monic({one}, 3).empty());
  EXPECT_EQ(pairs(vgen::factor_monic(x_minus_t, 5)), (Factors{{x_minus_t, 1}}));
  const XPolynomial x{{}, one}, x3_times{{}, {}, {}, poly({{1, 1}}, 5), {}, one};  // X^3 (X^2 + T)
  EXPECT_EQ(pairs(vgen::factor_monic(x3_times, 5)), (Factors{{x, 3}, {{poly({{1, 1}}, 5), {}, one}, 1}}));
  EXPECT_THROW(vgen::factor_squarefree_by_lifting({poly({{1, 1}}, 3), poly({{1, 1}}, 3)}, 3), std::invalid_argument);
}

}  // namespace
