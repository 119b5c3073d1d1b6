// Phi_N from the expansion of j against facts that do not come from it: the published
// Phi_T for q = 2, the height q^2 (q+1) of Phi_T, the Kronecker congruence, and the
// relation between T-isogenous Drinfeld modules over finite fields, which fixes the sign
// of j for odd q (Phi_T(-X, -Y) fails it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finite_field.h"
#include "math/modular_polynomial/modular_polynomial.h"

namespace {

using vgen::ModularPolynomial;
using vgen::SparseTPoly;

SparseTPoly t_poly(std::vector<std::uint32_t> exponents) {
  SparseTPoly c;
  for (std::uint32_t e : exponents) c.push_back({e, 1});
  return c;
}

const ModularPolynomial& phi_t(int q) {
  static std::vector<ModularPolynomial> cache(32);
  if (cache[static_cast<std::size_t>(q)].psi == 0) cache[static_cast<std::size_t>(q)] = vgen::modular_polynomial(q, {0, 1});
  return cache[static_cast<std::size_t>(q)];
}

TEST(ModularPolynomial, PublishedPhiTForQ2) {
  // X^3 + Y^3 + X^2 Y^2 + T (X^2 Y + X Y^2) + (T + T^2 + T^3 + T^4)(X^2 + Y^2)
  //   + (1 + T^2 + T^3 + T^5) X Y + (T^2 + T^4 + T^6 + T^8)(X + Y) + T^3 + T^4 + T^11 + T^12
  std::vector<std::vector<SparseTPoly>> want(4, std::vector<SparseTPoly>(4));
  const auto both = [&](int m, int n, const SparseTPoly& c) { want[m][n] = want[n][m] = c; };
  both(3, 0, t_poly({0}));
  both(2, 2, t_poly({0}));
  both(2, 1, t_poly({1}));
  both(2, 0, t_poly({1, 2, 3, 4}));
  both(1, 1, t_poly({0, 2, 3, 5}));
  both(1, 0, t_poly({2, 4, 6, 8}));
  both(0, 0, t_poly({3, 4, 11, 12}));
  const ModularPolynomial& phi = phi_t(2);
  EXPECT_EQ(phi.psi, 4u - 1u);
  EXPECT_EQ(phi.a, want);
  EXPECT_EQ(phi.height(), 12u);
}

// h(Phi_T) = q^2 (q + 1) (modpoly.md), and every check of a run holds.
TEST(ModularPolynomial, HeightOfPhiTIsQSquaredTimesQPlusOne) {
  for (int q : {2, 3, 4, 5, 7, 8, 9}) {
    const ModularPolynomial& phi = phi_t(q);
    EXPECT_EQ(phi.psi, static_cast<std::uint64_t>(q + 1)) << q;
    EXPECT_EQ(phi.height(), static_cast<std::uint64_t>(q * q * (q + 1))) << q;
    EXPECT_LE(phi.height(), vgen::height_bound(q, {0, 1})) << q;
  }
}

// N of degree 1 comes in closed form from the isogenies of Drinfeld modules, sharing nothing
// with the expansions but the normalisation of j: both routes give the same polynomial,
// for p = 2 (the recurrence) and odd p (the squaring), q prime and not, N = T and the
// shifts N = T + c (Phi_N(T) = Phi_T(T + c)).
TEST(ModularPolynomial, ClosedFormOfDegreeOneAgreesWithTheExpansions) {
  const struct {
    int q;
    std::vector<std::uint8_t> level;
  } cases[] = {{2, {0, 1}}, {2, {1, 1}}, {3, {0, 1}}, {3, {2, 1}}, {4, {1, 1}}, {5, {3, 1}},
               {7, {0, 1}}, {8, {1, 1}}, {9, {0, 1}}, {9, {2, 1}}};
  for (const auto& c : cases) {
    const ModularPolynomial closed = vgen::modular_polynomial(c.q, c.level);
    const ModularPolynomial expanded = vgen::modular_polynomial_from_expansions(c.q, c.level);
    EXPECT_EQ(closed.level, c.level);
    EXPECT_EQ(closed.psi, expanded.psi) << c.q;
    EXPECT_EQ(closed.a, expanded.a) << "q = " << c.q << ", N = T + " << int(c.level[0]);
  }
}

SparseTPoly power(const SparseTPoly& c, int e, int p) {
  SparseTPoly r{{0, 1}};
  for (int i = 0; i < e; ++i) r = vgen::multiply(r, c, p);
  return r;
}

// A level split into pieces modulo pairwise coprime R of total degree above the height bound,
// none of them irreducible here (the route needs none), comes back whole by Chinese
// remainders: a prime and a composite level, p = 2 and 3. Too little total degree, or
// moduli sharing a factor, are refused.
TEST(ModularPolynomial, PiecesModuloCoprimePolynomialsCombineToTheWhole) {
  const struct {
    int q;
    std::vector<std::uint8_t> level;
    std::vector<SparseTPoly> moduli;
  } cases[] = {
      {2, {1, 1, 0, 1}, {power({{1, 1}}, 60, 2), power({{0, 1}, {1, 1}}, 60, 2), power({{0, 1}, {1, 1}, {2, 1}}, 25, 2)}},
      {2, {0, 1, 1}, {power({{1, 1}}, 50, 2), power({{0, 1}, {1, 1}}, 50, 2), power({{0, 1}, {1, 1}, {2, 1}}, 21, 2)}},
      {3, {1, 0, 1}, {power({{1, 1}}, 110, 3), power({{0, 1}, {1, 1}}, 110, 3), power({{0, 2}, {1, 1}}, 110, 3)}},
  };
  for (const auto& c : cases) {
    const ModularPolynomial whole = vgen::modular_polynomial(c.q, c.level);
    std::vector<vgen::ModularPiece> pieces;
    for (const SparseTPoly& r : c.moduli) pieces.push_back({r, vgen::modular_polynomial_piece(c.q, c.level, r)});
    for (const auto& piece : pieces)
      for (const auto& row : piece.phi.a)
        for (const SparseTPoly& x : row) ASSERT_TRUE(x.empty() || x.back().exponent < piece.modulus.back().exponent);
    EXPECT_EQ(vgen::combine_modular_pieces(pieces).a, whole.a) << c.q;
    pieces.pop_back();
    EXPECT_THROW(vgen::combine_modular_pieces(pieces), std::invalid_argument) << "too little degree";
  }
  const SparseTPoly t60 = power({{1, 1}}, 60, 2), t150 = power({{1, 1}}, 150, 2);
  const std::vector<vgen::ModularPiece> shared = {{t60, vgen::modular_polynomial_piece(2, {1, 1, 0, 1}, t60)},
                                                   {t150, vgen::modular_polynomial_piece(2, {1, 1, 0, 1}, t150)}};
  EXPECT_THROW(vgen::combine_modular_pieces(shared), std::invalid_argument) << "moduli with the factor T";
  EXPECT_THROW(vgen::modular_polynomial_piece(2, {1, 1, 0, 1}, {{0, 1}}), std::invalid_argument);
}

// Primes of degree 1 to 3: symmetric, monic, under the height bound, the Kronecker
// congruence, and Phi(j, j(Pz)) = 0 beyond the terms the solution read.
TEST(ModularPolynomial, ChecksHoldForPrimesOfDegreeOneToThree) {
  const struct {
    int q;
    std::vector<std::uint8_t> level;
  } cases[] = {{2, {1, 1}}, {2, {1, 1, 1}}, {2, {1, 1, 0, 1}}, {2, {1, 0, 1, 1}},
               {3, {1, 1}}, {3, {1, 0, 1}}, {3, {2, 1, 1}}, {5, {2, 1}}, {4, {1, 1}}};
  for (const auto& c : cases) {
    const ModularPolynomial phi = vgen::modular_polynomial(c.q, c.level);
    const auto checks = vgen::check_modular_polynomial(phi, 7, 8);
    ASSERT_EQ(checks.size(), 5u);
    EXPECT_EQ(checks[3].name, "Kronecker");
    EXPECT_EQ(phi.psi, vgen::level_psi(c.q, c.level));
  }
}

// a modulo a monic r over F_p, by long division on dense coefficients.
SparseTPoly remainder(const SparseTPoly& a, const SparseTPoly& r, int p) {
  if (a.empty()) return a;
  std::vector<int> c(a.back().exponent + 1, 0), m(r.back().exponent + 1, 0);
  for (const auto& t : a) c[t.exponent] = t.coefficient;
  for (const auto& t : r) m[t.exponent] = t.coefficient;
  const std::size_t d = m.size() - 1;
  for (std::size_t e = c.size(); e-- > d;) {
    const int f = c[e];
    if (f == 0) continue;
    for (std::size_t i = 0; i <= d; ++i) c[e - d + i] = ((c[e - d + i] - f * m[i]) % p + p) % p;
  }
  SparseTPoly result;
  for (std::size_t e = 0; e < c.size() && e < d; ++e)
    if (c[e] != 0) result.push_back({static_cast<std::uint32_t>(e), static_cast<std::uint8_t>(c[e])});
  return result;
}

// |N| = 16 and more: the characteristic polynomial from the sequence of one coordinate of
// the powers of 1/j, lifted in S, and the series modulo T^(H+1). q = 2, N = T^4 + T + 1:
// every check, the height and a coefficient as the Krylov elimination (the previous
// build) gave them, the count of non-zero coefficients, and a piece modulo a power of
// T^2 + T + 1 (arithmetic modulo that, not a power of T) equal to the whole reduced.
TEST(ModularPolynomial, ChecksHoldForAPrimeOfNormSixteen) {
  const std::vector<std::uint8_t> level = {1, 1, 0, 0, 1};
  const ModularPolynomial phi = vgen::modular_polynomial(2, level);
  const auto checks = vgen::check_modular_polynomial(phi, 11, 17);
  ASSERT_EQ(checks.size(), 5u);
  EXPECT_EQ(checks[3].name, "Kronecker");
  EXPECT_EQ(phi.psi, 17u);
  EXPECT_EQ(phi.height(), 144u);
  EXPECT_EQ(phi.a[1][1], t_poly({65, 66, 67, 68, 69, 70, 129, 130, 131, 132, 133, 134}));
  std::size_t nonzero = 0;
  for (const auto& row : phi.a)
    for (const SparseTPoly& c : row) nonzero += c.empty() ? 0 : 1;
  EXPECT_EQ(nonzero, 266u);
  const SparseTPoly r = power({{0, 1}, {1, 1}, {2, 1}}, 6, 2);
  const ModularPolynomial piece = vgen::modular_polynomial_piece(2, level, r);
  for (std::size_t m = 0; m < phi.a.size(); ++m)
    for (std::size_t n = 0; n < phi.a.size(); ++n)
      ASSERT_EQ(piece.a[m][n], remainder(phi.a[m][n], r, 2)) << m << " " << n;
}

// Composite levels through the blocks (a, d): symmetric, monic of degree psi, under the
// height bound, and Phi_N(j(z), j(Nz)) = 0 with j(Nz) composed afresh, which for a monic
// polynomial of degree psi in X (the degree of j(Nz) over F_p(T)(j)) leaves no other.
TEST(ModularPolynomial, ChecksHoldForCompositeLevels) {
  const struct {
    int q;
    std::vector<std::uint8_t> level;
    std::uint64_t psi;
  } cases[] = {{2, {0, 0, 1}, 6}, {2, {0, 1, 1}, 9}, {2, {0, 0, 0, 1}, 12}, {3, {0, 1, 1}, 16}};
  for (const auto& c : cases) {
    const ModularPolynomial phi = vgen::modular_polynomial(c.q, c.level);
    EXPECT_EQ(phi.psi, c.psi);
    EXPECT_EQ(vgen::level_psi(c.q, c.level), c.psi);
    const auto checks = vgen::check_modular_polynomial(phi, 3, 6);
    ASSERT_EQ(checks.size(), 4u);  // no Kronecker congruence for a composite level
    EXPECT_EQ(checks.back().name, "Phi(j, j(Nz)) = 0");
    EXPECT_LE(phi.height(), vgen::height_bound(c.q, c.level));
  }
}

// A fault anywhere is an error: one coefficient changed (kept symmetric), and the
// polynomial of -j, Phi(-X, -Y), which every other check accepts for odd q.
TEST(ModularPolynomial, ChecksRefuseAChangedPolynomialAndThatOfMinusJ) {
  ModularPolynomial changed = vgen::modular_polynomial(3, {1, 0, 1});
  changed.a[3][2] = vgen::add(changed.a[3][2], {{1, 1}}, 3);
  changed.a[2][3] = changed.a[3][2];
  EXPECT_THROW(vgen::check_modular_polynomial(changed, 7, 4), vgen::ModularCheckFailure);

  for (int q : {3, 5}) {
    ModularPolynomial minus = phi_t(q);
    for (std::size_t m = 0; m <= minus.psi; ++m)
      for (std::size_t n = 0; n <= minus.psi; ++n)
        if ((m + n) % 2 == 1) minus.a[m][n] = vgen::scale(minus.a[m][n], -1, q);
    try {
      vgen::check_modular_polynomial(minus, 11, 4);
      ADD_FAILURE() << "Phi_T of -j passed for q = " << q;
    } catch (const vgen::ModularCheckFailure& e) {
      EXPECT_NE(std::string(e.what()).find("Phi(j, j(Nz)) = 0"), std::string::npos) << e.what();
    }
  }
}

// The algebraic side, sharing nothing with the expansions: over a finite field F with T
// acting as t (t outside F_q), phi_T = t + g tau + D tau^2 has the kernel F_q alpha of
// tau - c in phi[T] (c = alpha^(q-1)) when t + g c + D c^(q+1) = 0; then
// psi_T = t + g' tau + D^q tau^2 with g' = (t - t^q + c g) / c^q is T-isogenous to it, and
// Phi_T(j(phi), j(psi)) = 0 at T = t with j = g^(q+1)/D. It fails for -j.
TEST(ModularPolynomial, PhiTRelatesTIsogenousDrinfeldModules) {
  const struct {
    int q, field;
  } cases[] = {{2, 16}, {3, 27}, {5, 25}};
  for (const auto& c : cases) {
    const vtest::FiniteField f(c.field);
    const auto mul = [&](int a, int b) { return f.multiply(a, b); };
    const auto pow = [&](int a, int e) {
      int r = 1;
      for (int i = 0; i < e; ++i) r = mul(r, a);
      return r;
    };
    const auto inv = [&](int a) {
      for (int b = 1; b < f.q(); ++b)
        if (mul(a, b) == 1) return b;
      return 0;
    };
    const ModularPolynomial& phi = phi_t(c.q);
    // Phi at T = t, X = x, Y = y, with sign s on the odd monomials (s = -1: the polynomial of -j).
    const auto value = [&](int t, int x, int y, bool minus) {
      int total = 0;
      for (std::size_t m = 0; m <= phi.psi; ++m)
        for (std::size_t n = 0; n <= phi.psi; ++n) {
          int coefficient = 0;
          for (const auto& term : phi.a[m][n]) coefficient = f.add(coefficient, mul(term.coefficient, pow(t, static_cast<int>(term.exponent))));
          if (minus && (m + n) % 2 == 1) coefficient = f.negate(coefficient);
          total = f.add(total, mul(coefficient, mul(pow(x, static_cast<int>(m)), pow(y, static_cast<int>(n)))));
        }
      return total;
    };
    int pairs = 0, minus_zero = 0;
    for (int t = 1; t < f.q(); ++t) {
      if (pow(t, c.q) == t) continue;  // t in F_q
      for (int cc = 1; cc < f.q(); ++cc)
        for (int g = 0; g < f.q(); ++g) {
          const int d = f.negate(mul(f.add(t, mul(g, cc)), inv(pow(cc, c.q + 1))));
          if (d == 0) continue;
          const int g2 = mul(f.add(f.add(t, f.negate(pow(t, c.q))), mul(cc, g)), inv(pow(cc, c.q)));
          const int d2 = pow(d, c.q);
          // The tau^2 terms of (tau - c) phi_T and psi_T (tau - c) agree: the kernel is in phi[T].
          ASSERT_EQ(f.add(pow(g, c.q), f.negate(mul(cc, d))), f.add(g2, f.negate(mul(d2, pow(cc, c.q * c.q)))));
          const int j1 = mul(pow(g, c.q + 1), inv(d)), j2 = mul(pow(g2, c.q + 1), inv(d2));
          EXPECT_EQ(value(t, j1, j2, false), 0) << "q = " << c.q << ", t = " << t << ", c = " << cc << ", g = " << g;
          ++pairs;
          if (value(t, j1, j2, true) == 0) ++minus_zero;
        }
    }
    EXPECT_GT(pairs, 100) << c.q;
    if (c.q % 2 == 1) {
      EXPECT_LT(minus_zero, pairs / 4) << "the polynomial of -j vanishes as often, q = " << c.q;
    }
  }
}

TEST(ModularPolynomial, RefusesLevelsItDoesNotServe) {
  const struct {
    int q;
    std::vector<std::uint8_t> level;
    std::string says;
  } cases[] = {{4, {1, 1, 1}, "splits over F_4"},          // T^2 + T + 1 = (T + w)(T + w^2) over F_4
               {4, {0, 1, 1, 1}, "splits over F_4"},       // T (T^2 + T + 1)
               {3, {2}, "degree 1 or more"},
               {3, {1, 2}, "monic"},
               {2, {1, 1, 0, 0, 0, 0, 0, 1}, "above 81"}};  // T^7 + T + 1, |N| = 128
  for (const auto& c : cases) {
    const auto why = vgen::level_problem(c.q, c.level);
    ASSERT_TRUE(why.has_value()) << c.says;
    EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    EXPECT_THROW(vgen::modular_polynomial(c.q, c.level), vgen::ModularLevelError);
  }
}

TEST(ModularPolynomial, FactorsCoefficientsOverFp) {
  // T^3 + T^4 + T^11 + T^12 = T^3 (T + 1)^... over F_2: its factors multiply back.
  const auto f = vgen::factor_coefficient(t_poly({3, 4, 11, 12}), 2);
  SparseTPoly product{{0, f.unit}};
  for (const auto& [factor, times] : f.factors)
    for (int i = 0; i < times; ++i) product = vgen::multiply(product, factor, 2);
  EXPECT_EQ(product, t_poly({3, 4, 11, 12}));
  EXPECT_EQ(f.factors.front().first, t_poly({1}));
  EXPECT_EQ(f.factors.front().second, 3);
}

}  // namespace

// The check's point lies in F_(p^k), p^k >= 2^64 with k least: the fixed modulus naming
// that field must be irreducible of that degree, else F_p[x]/(R0) is no field and the
// point's minimal polynomial need not be irreducible.
TEST(ModularPolynomial, CheckFieldModulusIsIrreducibleOfTheLeastDegree) {
  for (int p : {2, 3, 5, 7, 11, 13}) {
    const vgen::SparseTPoly modulus = vgen::check_field_modulus(p);
    ASSERT_FALSE(modulus.empty()) << "p = " << p;
    const unsigned k = modulus.back().exponent;
    long double reach = 1;
    for (unsigned i = 0; i < k; ++i) reach *= p;
    EXPECT_GE(reach, 18446744073709551616.0L) << "p = " << p;
    EXPECT_LT(reach / p, 18446744073709551616.0L) << "p = " << p;
    EXPECT_EQ(modulus.back().coefficient, 1) << "p = " << p;
    const vgen::TFactorisation f = vgen::factor_coefficient(modulus, p);
    ASSERT_EQ(f.factors.size(), 1u) << "p = " << p;
    EXPECT_EQ(f.factors[0].second, 1) << "p = " << p;
  }
  EXPECT_TRUE(vgen::check_field_modulus(17).empty());
}
