// Drinfeld modular polynomials Phi_N(X, Y) in F_p[T][X, Y] from the expansion of
// j = g^(q+1)/Delta, for a monic N of F_q[T] with coefficients in F_p whose prime factors
// have theirs in F_p. Below for N = P prime; a composite N is the product over a d = N of
// the blocks prod (X - j((a z + b)/d)), b mod d with gcd(a, b, d) = 1: the points of a block
// have parameters s^|d| = S(a z) G_d(s), the same algebra over S(a z) = S^|a| / G_a(S), and
// the b with gcd(a, b, d) = g are the block (a/g, d/g), divided out. Each coefficient is then
// a Laurent series whose known extent is tracked through every product and division, and
// the precision grows until every coefficient of Phi_N(X, j) is known through S^0.
//
// The roots of Phi_P(X, j(z)) are j(Pz) and the Q = q^deg P values j((z+b)/P). With
// S = u^(q-1), the parameters s_b = S((z+b)/P) are the Q roots of s^Q = S G(s),
// G(s) = F_P(s)^(q-1), F_P(s) = sum_i l_i(P) s^((Q - q^i)/(q-1)) (u(P w) = u^Q / f_P(u)).
// In B = F_p[T]((S))[s] / (s^Q - S G(s)) the element w = 1/j(s) = s / (S j)(s) is a power
// series in s (S j has the constant term -1), with power series coordinates in S on
// 1, s, ..., s^(Q-1), and its characteristic polynomial chi_w(X) = sum_i c_i X^(Q-i)
// comes from the sequence h_k = l(w^k), k < 2Q, l the coordinate of s^(Q-1): by
// Cayley-Hamilton sum_i c_i h_(k+Q-i) = 0 for k < Q, a system that is triangular with
// the unit diagonal (-1)^(Q-1) modulo S (w = -s (1 + O(s)) is nilpotent modulo S), solved
// one power of S at a time. The powers of w come by baby steps and giant steps, products
// in B by number-theoretic transforms. Then
//   prod_b (X - j(s_b)) = sum_i (c_i / c_Q) X^i,   c_Q = (-1)^Q N(w) = S * (a unit),
//   Phi_P(X, j) = (X - j(Pz)) prod_b (X - j(s_b)),
// and the coefficient of X^m, a polynomial of degree <= psi in j, is read off its terms
// S^-psi .. S^0 by triangular elimination (j^n = (-1)^n S^-n + ...).
//
// Exactness: every series is a power series truncated at a fixed power, and ring
// operations on truncated power series are exact below the truncation; the divisions are
// by units (h_(Q-1) modulo S, 1 - S y G~(y)) and by S times a unit. B is taken
// through S^(Q+2), so every c_i / c_Q is exact through S^Q, and the coefficient of X^m
// through S^0: exactly the terms the elimination reads. In T the arithmetic runs modulo
// T^(H+1), H the height bound of Breuer, Pazuki and Ran (Theorem 1.1), a ring
// homomorphism that keeps every coefficient of Phi_N whole; the result is then checked
// (Phi(j, j(Nz)) = 0 beyond the solving precision among the rest) as before.
#ifndef VELKOR_MATH_MODULAR_POLYNOMIAL_MODULAR_POLYNOMIAL_H
#define VELKOR_MATH_MODULAR_POLYNOMIAL_MODULAR_POLYNOMIAL_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "math/products/sparse_polynomial.h"

namespace vgen {

// A level that cannot be served; the message says why.
class ModularLevelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A computed polynomial that fails one of its checks: never printed as a result.
class ModularCheckFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest |N| = q^deg N served. N of degree 1 (|N| = q) comes in closed form, about
// 3 s for q = 27 and 30 s for q = 64 (one core); for degree 2 and more the characteristic
// polynomial costs about 2 sqrt(2 |P|) products in B and 2 |P|^2 pointwise products of
// series of length |P| + 3 whose T-degrees grow like q |P|^2 up to the height bound
// (|P| = 16, q = 2: 2 s; |P| = 25, q = 5 and |P| = 27, q = 3: under 40 s).
constexpr std::uint64_t most_level_norm = 81;

struct ModularPolynomial {
  int q = 0, p = 0;
  std::vector<std::uint8_t> level;  // N over F_p, lowest coefficient first, monic
  std::uint64_t psi = 0;            // the degree in X and in Y
  // a[m][n], the coefficient of X^m Y^n, m, n = 0 .. psi.
  std::vector<std::vector<SparseTPoly>> a;
  std::uint64_t height() const;  // the largest T-degree of a coefficient
};

// psi(N) = |N| prod_(P | N) (1 + 1/|P|).
std::uint64_t level_psi(int q, const std::vector<std::uint8_t>& level);

// The proven bound on the height of Phi_P (Breuer, Pazuki, Ran, arXiv 2410.11132, Thm 1.1):
// (q^2 - 1)/2 psi (deg N - 2 lambda + B_q), lambda = sum over P^n || N of
// (|P|^n - 1) / (|P|^(n-1) (|P|^2 - 1)) deg P,
// B_q = 4 + (5q^3 - q^2 - q + 1) / (q (q+1) (q-1)^2); rounded down.
std::uint64_t height_bound(int q, const std::vector<std::uint8_t>& level);

// Why Phi_N is not computed here for this N (q a prime power, N over F_p, lowest first),
// or nothing: N must be monic of degree >= 1, its prime factors over F_p irreducible over
// F_q (else Phi_N's blocks need coefficients outside F_p), |N| <= most_level_norm.
std::optional<std::string> level_problem(int q, const std::vector<std::uint8_t>& level);

// Phi_N exactly. Throws ModularLevelError for a level level_problem refuses. For N of
// degree 1 from the T-isogenies of Drinfeld modules of rank 2 in closed form (a few
// products in F_p[T][X, Y]), else from the expansions as above.
ModularPolynomial modular_polynomial(int q, const std::vector<std::uint8_t>& level, unsigned jobs = 1);

// Phi_N from the expansions for every N, degree 1 included: the route above.
ModularPolynomial modular_polynomial_from_expansions(int q, const std::vector<std::uint8_t>& level,
                                                     unsigned jobs = 1);

// One independent piece of a large level: the same route with F_p[T] replaced by
// F_p[T]/(R), R monic of degree 1 or more (ring operations and divisions by units whose
// constant terms lie in F_p: no condition on R), so every coefficient of Phi_N modulo R.
// Pieces for pairwise coprime R_i of total degree above the height bound determine Phi_N
// (combine_modular_pieces); they share nothing and run anywhere. Throws as above,
// std::invalid_argument for a modulus that is not monic of degree >= 1.
ModularPolynomial modular_polynomial_piece(int q, const std::vector<std::uint8_t>& level, const SparseTPoly& modulus,
                                           unsigned jobs = 1);

struct ModularPiece {
  SparseTPoly modulus;    // R
  ModularPolynomial phi;  // Phi_N with every coefficient reduced modulo R
};

// Phi_N from pieces of one level by Chinese remainders: exact when the moduli are pairwise
// coprime and their degrees add up to more than height_bound (every coefficient has degree
// at most that, so it is the unique remainder of lower degree); std::invalid_argument
// otherwise, naming what is wrong. The result is then checked as any other.
ModularPolynomial combine_modular_pieces(const std::vector<ModularPiece>& pieces);

// One check that ran, for the record of what was proven.
struct ModularCheck {
  std::string name;    // "symmetric", "monic", "height", "Kronecker", "Phi(j, j(Nz)) = 0"
  std::string detail;  // "in X of degree 4", "36 <= 36", ...
};

// Every check a run can afford: symmetry, monic of degree psi in X, the height bound, the
// Kronecker congruence Phi_P = (X^|P| - Y)(X - Y^|P|) mod P, and Phi_N(j(z), j(Nz)) = 0
// through `beyond` powers of S past S^0, at a random point T = alpha of F_(p^k)
// (p^k >= 2^64; `seed` picks it). Throws ModularCheckFailure naming the first that fails.
std::vector<ModularCheck> check_modular_polynomial(const ModularPolynomial& phi, std::uint64_t seed,
                                                   std::uint64_t beyond);

// A fixed monic irreducible polynomial of degree k over F_p, p^k >= 2^64 with k least,
// naming the field of the check's random point; empty for a p without one (p > 13), for
// which the check draws the field's modulus at random.
SparseTPoly check_field_modulus(int p);

// Each coefficient as papers print it: its factorisation over F_p, a unit times monic
// irreducible powers, lowest degree first.
struct TFactorisation {
  std::uint8_t unit = 1;
  std::vector<std::pair<SparseTPoly, int>> factors;
};
TFactorisation factor_coefficient(const SparseTPoly& c, int p);

}  // namespace vgen

#endif
