// The matrices of U_T and of T_P (P coprime to T) on M_{k,m}(Gamma_0(T)), in the basis of
// monomials in the generators (level_forms.h) that is triangular at infinity:
//   Delta_W^b E_T^c (b >= 0) and Delta_T^a E_T^c (a >= 1),  (q-1)(a or b) + 2c = k,  c = m mod (q-1),
// of orders c and (q-1) a + c = k - c in u, all distinct (the first at most k/2, the second
// above it), each with leading coefficient 1. Dalal and Kumar (arXiv 2112.04210, Theorem 4.4,
// odd q) prove that the generators span the forms with the one relation Delta_T Delta_W =
// E_T^(q-1), so these monomials are a basis; a form of the space is determined by its
// coefficients through the largest order (the identification bound), and an operator that maps
// the space into itself is read off there. The dimension is also counted without the theorem
// (level_dimension_bound). For even q the theorem is not stated and nothing here is tested:
// level_space_refusal says so.
#ifndef VELKOR_MATH_LEVEL_LEVEL_MATRIX_H
#define VELKOR_MATH_LEVEL_LEVEL_MATRIX_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "math/hecke/hecke_operator.h"
#include "math/products/polynomial_factoring.h"
#include "math/products/sparse_polynomial.h"

namespace vgen {

struct LevelMonomial {
  int a = 0, b = 0, c = 0;  // Delta_T^a Delta_W^b E_T^c, a = 0 or b = 0
};

// Why velkor-gen does not compute on M_{k,m}(Gamma_0(T)) for this q, or nothing (odd q).
std::optional<std::string> level_space_refusal(int q);

// The type m mod q-1 in 0..q-2.
int level_type(int q, int m);

// The basis ordered by ascending order at infinity; empty if there is none (k odd for odd q
// never has one: (q-1)(a + b) + 2c is even). k >= 0, m any integer.
std::vector<LevelMonomial> level_basis(int q, int k, int m);

// Its order at infinity in u: c + (q-1) a.
std::uint64_t order_at_infinity(int q, const LevelMonomial& x);

// The dimension by an independent count: the lattice points (a or b, c) of the weight, type
// and order conditions counted by formula, floor-sums rather than the enumeration above.
std::uint64_t level_dimension_formula(int q, int k, int m);

// The generators as stored series: Delta_T, Delta_W and E_T/u, each exact through S^last.
struct LevelGenerators {
  int q = 0, p = 0;
  SparsePolynomial delta_t, delta_w, e_t;
  std::uint64_t last = 0;
};

// The operator: U_T, or T_P for P monic irreducible other than T.
struct LevelOperator {
  bool atkin = true;
  HeckePrime prime;  // for T_P
};

// The dimension by the valence bound, without the structure theorem: a non-zero f in
// M_{k,m}(Gamma_0(T)) has order at most k at infinity (in u), since its norm, the product of
// f|gamma over the q+1 cosets of Gamma_0(T) in GL2(A), is a non-zero form of level one and
// weight k(q+1) whose order at infinity is at least that of f (the other factors are holomorphic
// at infinity) and at most k(q+1)/(q+1) = k (the basis g^a h^b of level one has the orders b
// with (q+1) b <= k(q+1)); and its order is m mod q-1 (f = u^m F(S)). So an echelon basis has at
// most one form per order o = m mod (q-1) in 0..k: this count, 0 unless k = 2m mod (q-1) (the
// scalars of Gamma_0(T)). The basis above has exactly these orders, each with leading coefficient
// 1 (level_matrix checks it on the series), so the count is the dimension: for every q.
std::uint64_t level_dimension_bound(int q, int k, int m);

// The S-power through which images are identified (t_max: the largest order is m + (q-1) t_max),
// and the S-power the generators must be exact through for the matrix, compared through
// t_max + check.
std::uint64_t level_identifying_precision(int q, int m, const std::vector<LevelMonomial>& basis);
std::uint64_t level_matrix_input_needed(int q, const LevelOperator& op, int k, int m, std::uint64_t check);

// The stored series F (u^m F) of each monomial through S^last, in their order (any monomials of
// type m: mixed ones too).
std::vector<SparsePolynomial> level_basis_series(const LevelGenerators& gens, const std::vector<LevelMonomial>& basis,
                                                 int m, std::uint64_t last);

// 1, f, .., f^top through S^last.
std::vector<SparsePolynomial> series_powers(const SparsePolynomial& f, int top, int p, std::uint64_t last);

// The powers 0..top of each generator through S^last, made once for the spaces of many weights
// (each power is a truncated product, so the power through a lower S-power is its truncation).
struct LevelPowers {
  std::vector<SparsePolynomial> delta_t, delta_w, e_t;
  std::uint64_t last = 0;
};
LevelPowers level_powers(const LevelGenerators& gens, int top_a, int top_b, int top_c, std::uint64_t last,
                         unsigned jobs = 1);
// Whether the powers reach the basis of M_{k,m}(Gamma_0(T)) (every monomial of weight k).
bool level_powers_reach(const LevelPowers& powers, int q, int k, std::uint64_t last);
// level_basis_series from such powers; they must reach the monomials and S^last.
std::vector<SparsePolynomial> level_basis_series(const LevelPowers& powers, const std::vector<LevelMonomial>& basis,
                                                 int q, int p, int m, std::uint64_t last);

// The coordinates of u^m F in the basis (whose series are `forms`, through S^verified) by the
// triangular reduction, or nullopt if F is no combination of them through S^verified.
std::optional<std::vector<SparseTPoly>> level_coordinates(SparsePolynomial f, const std::vector<SparsePolynomial>& forms,
                                                          const std::vector<LevelMonomial>& basis, int q, int p, int m,
                                                          std::uint64_t verified);

struct LevelMatrix {
  std::vector<LevelMonomial> basis;
  // row j: the coordinates of op(basis[j]), op(b_j) = sum_i rows[j][i] b_i
  std::vector<std::vector<SparseTPoly>> rows;
  std::uint64_t identified_through = 0;  // S-power the coordinates are read from
  std::uint64_t verified_through = 0;    // S-power through which the images equal the combinations
};

// The matrix of the operator on M_{k,m}(Gamma_0(T)), from generators exact through
// level_matrix_input_needed(q, op, k, m, check). Throws std::logic_error if an image is not a
// combination of the basis through S^verified_through (a fault in the input) or a basis series
// does not start at its order with coefficient 1, and
// std::invalid_argument for a q level_space_refusal refuses.
LevelMatrix level_matrix(const LevelGenerators& gens, const LevelOperator& op, int k, int m, std::uint64_t check);
// The same from the basis series through level_matrix_input_needed (level_basis_series).
LevelMatrix level_matrix(const LevelGenerators& gens, const std::vector<SparsePolynomial>& forms, const LevelOperator& op,
                         int k, int m, std::uint64_t check);

// det(X I - M) of a matrix of level_matrix. Where every non-zero entry is a number times a single
// power of T, the coordinate of basis[i] in the image of basis[j] times T^((q o_i - o_j)/(q-1))
// (o the orders at infinity; so for U_T at every weight tried), M is similar over F_p(t),
// t^(q-1) = T, to C diag(T^(o_i)) by diag(t^(o_i)), C the matrix of those numbers; all o_i are
// = m mod q-1, so with U = T^(q-1) its coefficient of X^(n-j) is T^(j m) times that of
// C diag(U^((o_i - m)/(q-1))) at U = T^(q-1): a (q-1)-th of the T-degree, as many fewer
// interpolation points. Otherwise (T_P) the matrix as it is; both split into diagonal blocks.
XPolynomial level_characteristic_polynomial(const LevelMatrix& matrix, int q, int m, int p, unsigned jobs = 1);

// The rank over F_p(T) of a matrix over F_p[T] (rows of equal length).
std::size_t rank_over_function_field(const std::vector<std::vector<SparseTPoly>>& rows, int p);

// The quotient a / b of polynomials in X over F_p[T], b monic, when b divides a; else nullopt.
std::optional<XPolynomial> divide_monic(const XPolynomial& a, const XPolynomial& b, int p);

}  // namespace vgen

#endif
