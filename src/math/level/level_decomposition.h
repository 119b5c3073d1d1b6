// What hecke-matrix --level T and slopes report of an operator on M_{k,m}(Gamma_0(T)): its
// matrix, characteristic polynomial and factors, the dimension checked two ways, and for
// U_T the split into old and new part.
// Old forms: for f of level one, U_T f = T_T f - T^k f(Tz) and U_T (f(Tz)) = sum_b f(z+b) =
// q f = 0, so the span of the f(z) and f(Tz) over a basis f of M_{k,m}(GL2(A)) is stable, and
// where these 2 d1 forms are independent (checked: the rank of their coordinates) U_T has on
// it the characteristic polynomial X^d1 chi_1(X), chi_1 that of T_T on level one (the matrix
// of math/hecke). Its quotient by that is the new part.
#ifndef VELKOR_MATH_LEVEL_LEVEL_DECOMPOSITION_H
#define VELKOR_MATH_LEVEL_LEVEL_DECOMPOSITION_H

#include <cstdint>
#include <optional>
#include <vector>

#include "math/level/level_matrix.h"
#include "math/products/polynomial_factoring.h"

namespace vgen {

// The level-one forms g and h~ and the generators of level T, exact through one S-power.
struct LevelInputs {
  SparsePolynomial g, h_tilde;
  LevelGenerators generators;
  // The generators' powers for every weight up to a largest one, shared by the spaces of a
  // data set; empty: each space forms its own.
  LevelPowers powers;
};

// The S-power the inputs must be exact through for the analysis of (k, m) with `check`
// further powers: that of the level-T matrix, of the level-one matrix of T_T, and of the old
// forms' coordinates.
std::uint64_t level_decomposition_input_needed(int q, const LevelOperator& op, int k, int m, std::uint64_t check);

// g, h~ and the generators through S^last (g and E computed once); with largest_weight >= 0
// also the powers of the generators for all weights up to it.
LevelInputs level_inputs(int q, std::uint64_t last, unsigned jobs = 1, int largest_weight = -1);

struct OldForms {
  std::size_t level_one_dimension = 0;   // d1 = dim M_{k,m}(GL2(A))
  std::size_t rank = 0;                  // of the f(z), f(Tz): 2 d1 where they are independent
  XPolynomial level_one_charpoly;        // chi_1 of T_T on level one
  XPolynomial charpoly;                  // X^d1 chi_1
  std::optional<XPolynomial> new_charpoly;  // chi / (X^d1 chi_1); nullopt if it does not divide
  // Whether the new part came from the matrix on the quotient by the old span (and then, with
  // the whole polynomial computed too, chi = X^d1 chi_1 times it was checked).
  bool by_quotient = false;
};

struct LevelDecomposition {
  int p = 0;                             // the characteristic
  LevelMatrix matrix;
  std::uint64_t dimension_formula = 0;   // level_dimension_formula, against matrix.basis.size()
  std::uint64_t dimension_bound = 0;     // level_dimension_bound, equal to both (else std::logic_error)
  XPolynomial charpoly;
  std::vector<XFactor> factors;
  std::optional<OldForms> old;            // U_T only
  std::vector<XFactor> new_factors;      // of old->new_charpoly
};

struct DecompositionOptions {
  unsigned jobs = 1;   // threads for the characteristic polynomials
  bool factor = true;  // factor them (the slopes need the polynomials alone)
  // Compute the whole characteristic polynomial of U_T too; without it, where the quotient by
  // the old span exists, it is X^d1 chi_1 times the new part (a smaller, cheaper matrix).
  bool whole = true;
};

// The matrix of U_T on the quotient of the space by the old span, in the basis monomials that
// no old form leads at: the old forms' coordinates (rows of `old`) are brought to echelon form,
// each row divided by its pivot where that divides it (saturating the old span: g(Tz) - g =
// [1] Delta_T), so that every pivot is 1; with the basis monomials at the other positions that
// is a basis change over F_p[T] of determinant 1, and the matrix of U_T is block triangular in
// it. nullopt where a pivot does not divide its row, or the old forms are dependent. Throws std::logic_error if
// the old span is not mapped into itself (a fault in the matrix).
std::optional<std::vector<std::vector<SparseTPoly>>> quotient_by_old(const std::vector<std::vector<SparseTPoly>>& rows,
                                                                     const std::vector<std::vector<SparseTPoly>>& old,
                                                                     int p);

// The analysis of the operator on M_{k,m}(Gamma_0(T)) from inputs exact through
// level_decomposition_input_needed(...). Throws std::invalid_argument for even q (level_space_refusal).
LevelDecomposition level_decomposition(const LevelInputs& inputs, const LevelOperator& op, int k, int m,
                                       std::uint64_t check, const DecompositionOptions& options = {});

}  // namespace vgen

#endif
