// The module's results as objects of the systems its users work in: Sage's power and
// Laurent series rings, matrices and factorisations over GF(p)[T], and PARI's series
// (cypari2), built from lists of Python integers and never from text; plain Python
// lists where Sage is not loaded.
#ifndef VELKOR_PYTHON_CLIENT_OBJECTS_H
#define VELKOR_PYTHON_CLIENT_OBJECTS_H

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "math/products/polynomial_factoring.h"
#include "python/flat_series.h"

namespace vgen::python {

// Series.to_sage(ring=None) and Series.to_pari().
pybind11::object to_sage(const FlatSeries& series, const pybind11::object& ring);
pybind11::object to_pari(const FlatSeries& series);

// An eigenvector of hecke_matrix(..., eigenforms=True): its coordinates in the basis
// (polynomials in theta, lowest power first, for a factor of degree > 1), the combination
// of g^a h^b, and with `to` for an eigenvalue in F_p[T] the eigenform as a Series.
struct EigenvectorResult {
  std::vector<XPolynomial> coordinates;
  std::string form;
  std::shared_ptr<FlatSeries> series;  // null without one
};

// The eigenvectors for the roots of one irreducible factor of the characteristic polynomial.
struct EigenspaceResult {
  XPolynomial factor;
  int dimension = 0;
  std::optional<SparseTPoly> eigenvalue;  // lambda for the factor X - lambda
  std::vector<EigenvectorResult> vectors;
};

struct HeckeMatrixResult {
  int q = 0, p = 0, weight = 0, type = 0;
  std::string prime;                          // P, descending
  std::string level = "1";                   // 1 (GL2(A)) or T (Gamma_0(T))
  std::vector<std::pair<int, int>> basis;     // g^a h^b (level 1)
  std::vector<std::tuple<int, int, int>> level_basis;  // Delta_T^a Delta_W^b E_T^c (level T)
  std::vector<std::vector<SparseTPoly>> rows; // rows[j][i]: T_P(b_j) = sum_i rows[j][i] b_i
  XPolynomial charpoly;
  std::vector<std::pair<XPolynomial, int>> factors;
  // U_T: the factors of the new part (the characteristic polynomial over X^d1 times that of
  // T_T on level one), where the old forms are independent
  std::optional<std::vector<std::pair<XPolynomial, int>>> new_factors;
  // With eigenforms=True, the eigenvectors of each factor, in the order of `factors`.
  std::optional<std::vector<EigenspaceResult>> eigenforms;
};

struct ModularPolynomialResult {
  int q = 0, p = 0;
  std::string level;  // N, descending
  std::uint64_t psi = 0, height = 0;
  std::vector<std::vector<SparseTPoly>> a;  // a[m][n], the coefficient of X^m Y^n
  std::vector<std::pair<std::string, std::string>> checks;  // name, detail
};

// Phi_N in Sage's GF(p)[T][X, Y] when Sage is loaded, else {(m, n): coefficient list}.
pybind11::object modular_polynomial_object(const ModularPolynomialResult& result);

// Sage's matrix over GF(p)[T], polynomial in X and Factorization when Sage is loaded
// (sage.all imported), else lists of coefficient lists.
pybind11::object matrix_object(const HeckeMatrixResult& result);
pybind11::object charpoly_object(const HeckeMatrixResult& result);
pybind11::object factors_object(const HeckeMatrixResult& result);
pybind11::object new_factors_object(const HeckeMatrixResult& result);  // None unless U_T splits
// [{"factor", "eigenvalue", "dimension", "vectors": [{"coordinates", "form", "series"}]}], or
// None without eigenforms=True.
pybind11::object eigenforms_object(const HeckeMatrixResult& result);

}  // namespace vgen::python

#endif
