// `velkor-gen hecke-matrix -q Q -k K -m M -P POLY [--check C] [--slopes] [--format F]`:
// the matrix of T_P on M_{k,m} in the basis g^a h^b, its characteristic polynomial,
// factorisation, eigenvalues in F_p[T] and their P-adic slopes, as text or JSON. It
// shares reading q and P and computing g and h~ with `hecke` (hecke_request.h).
#ifndef VELKOR_CLI_HECKE_MATRIX_COMMAND_H
#define VELKOR_CLI_HECKE_MATRIX_COMMAND_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cli/subcommand.h"
#include "math/hecke/hecke_matrix.h"
#include "math/products/eigenvectors.h"
#include "math/products/polynomial_factoring.h"
#include "series/series_info.h"

namespace vgen {

struct HeckeMatrixRequest {
  int q = 0, weight = 0, type = 0;
  std::string polynomial;
  std::uint64_t check = 2;  // further powers of S through which the images are compared
  std::string level = "1";  // --level: 1 (GL2(A)) or T (Gamma_0(T); P = T gives U_T)
  bool slopes = false;      // also the P-adic slopes of the eigenvalues
  bool eigenforms = false;  // also the eigenvectors
  bool no_factorisation = false;  // leave out the factorisation and the eigenvalues
  std::optional<std::uint64_t> to;  // with eigenforms: their expansions through S^to
  std::string format = "text";  // the report: text or json
  // --eigenform-output PREFIX: each expansion of an eigenform in F_p[T] (with --to) written
  // to PREFIX.1, PREFIX.2, ... in --eigenform-format (a format of `series`), with companions.
  std::string eigenform_output;
  std::string eigenform_format = "velkor";
  std::string command_line;  // as typed, for the companions' "source"
};

class HeckeMatrixCommand final : public Subcommand {
 public:
  HeckeMatrixRequest request;

  CLI::App& declare(CLI::App& program) override;
  int finish(const CLI::App& program, const std::string& typed, std::ostream& err) override;
  int run() const override;
};

// An eigenvector of the matrix as --eigenforms reports it: its coordinates in the basis
// (polynomials in theta, lowest power first, for a factor of degree > 1), the combination
// of g^a h^b it is, and for an eigenvalue in F_p[T] with --to its expansion F through S^to
// (the eigenform is u^m F(S)).
struct MatrixEigenvector {
  Eigenvector coordinates;
  std::string form;  // "g^9 h + (T^9 + 2 T^3) g^5 h^3 + ..."
  std::optional<SparsePolynomial> expansion;
};

// The eigenvectors for the roots of one irreducible factor of the characteristic polynomial.
struct MatrixEigenspace {
  XPolynomial factor;
  int dimension = 0;       // over the field of the factor
  std::string eigenvalue;  // lambda for X - lambda, descending; empty for a factor of degree > 1
  std::vector<MatrixEigenvector> vectors;
};

// The eigenvectors of each factor (in their order) of the matrix rows in `basis`, and with
// `to` the expansions of those of eigenvalues in F_p[T]: the report of --eigenforms, shared
// with the Python module.
std::vector<MatrixEigenspace> matrix_eigenforms(const PolynomialMatrix& rows, const std::vector<XFactor>& factors,
                                                const XPolynomial& charpoly, const std::vector<Monomial>& basis, int q,
                                                int p, std::optional<std::uint64_t> to);

// What an eigenform's expansion is, as its companion says it: kind eigenform, through
// S^request.to, with the program and the command line as its provenance.
SeriesInfo eigenform_series_info(EigenformInfo form, const HeckeMatrixRequest& request, int p);

// Exit codes as run_hecke's (hecke_command.h). Results go to `out`, messages to `err`.
int run_hecke_matrix(const HeckeMatrixRequest& request, std::ostream& out, std::ostream& err);

}  // namespace vgen

#endif
