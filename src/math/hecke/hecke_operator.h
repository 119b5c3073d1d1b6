// The Hecke operator T_P on expansions of Drinfeld modular forms for GL2(F_q[T]):
//   T_P f = P^k f(Pz) + sum_{deg b < deg P} f((z+b)/P),
// P monic irreducible of degree d, Q = q^d, f of weight k written as f = u^m F(S) with
// S = u^(q-1), 0 <= m < q-1 (m = 0 for q = 2), F a series in S over F_p[T].
// With rho_P(z) = sum_i l_i z^(q^i), F_P(S) = sum_i l_i S^((Q - q^i)/(q-1)) and
// R(w) = sum_i l_i w^((q^i - 1)/(q-1)), T_P f = u^m G(S) with
//   G = P^k S^(m(Q-1)/(q-1)) F_P^-m sum_s c_s S^(sQ) F_P^-(q-1)s
//     + P sum_{r : j_r >= 0} S^r sum_{s >= r} c_s [w^(s-r)] R(w)^(j_r),   j_r = m - 1 + (q-1) r.
// Only P with coefficients in F_p is handled here, so that l_i and G lie in F_p[T].
#ifndef VELKOR_MATH_HECKE_HECKE_OPERATOR_H
#define VELKOR_MATH_HECKE_HECKE_OPERATOR_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "math/products/sparse_polynomial.h"
#include "series/series.h"

namespace vgen {

// The prime P of A = F_q[T] and the facts of rho_P the operator needs.
struct HeckePrime {
  int q = 0;
  int p = 0;                             // the characteristic of q
  std::vector<std::uint8_t> coefficients;  // P over F_p, lowest first, monic (last is 1)
  int degree() const { return static_cast<int>(coefficients.size()) - 1; }
};

// P itself as a sparse polynomial in T.
SparseTPoly prime_polynomial(const HeckePrime& prime);

// l_0 .. l_d of rho_P (l_0 = P, l_d = 1), from rho_P = sum_j P_j rho_(T^j).
std::vector<SparseTPoly> carlitz_module_coefficients(const HeckePrime& prime);

// c^e over F_p by repeated squaring.
SparseTPoly power(const SparseTPoly& c, std::uint64_t e, int p);

// The precision rule, in powers of S for f = u^m F(S): G through S^last_out needs F through
// S^hecke_input_needed(...) = max(0, last_out Q + (m-1)(Q-1)/(q-1)), and no less: the input
// coefficient of that power enters the output coefficient of S^last_out with the factor P
// (the top coefficient of R^(j_r) is l_d^(j_r) = 1). Throws std::overflow_error beyond 2^63.
std::uint64_t hecke_input_needed(int q, int degree, int m, std::uint64_t last_out);

// The largest last_out whose input need is at most last_in, or nullopt if even S^0 of
// the output needs more (m >= 2 with a short input).
std::optional<std::uint64_t> hecke_output_reach(int q, int degree, int m, std::uint64_t last_in);

// How the two parts are evaluated. Direct: P^k f(Pz) by Horner in X = S^Q F_P^-(q-1), one
// sparse division per step (about N^2/Q coefficient products for N output powers); the
// translates with R^(j_r) formed for every output power, sparse, and dotted with the input
// (their terms grow like j^(log_p C(p-1+d, d))). Split: both by splitting a power index by its
// residue mod p, which turns a p-th power into a Frobenius twist (T -> T^p, S -> S^p):
// p^2 problems of a p-th of the length and of the T-degrees per level, down to a few powers
// done directly, so about N log N products. DenseSplit: the same split of both parts in rows
// of bytes, one per power of T between a coefficient's lowest and highest term, with the
// stride q-1 where the series keep the forms' grading (math/hecke/dense_rows.h); for q <= 16
// (Split beyond). Automatic: DenseSplit for each part whose input rows are not mostly gaps
// (at most 16 bytes of T-range a term, as every form); else Split, except the translates for
// P = T, whose R^j = (T + w)^j has monomial coefficients and which stay direct (measured in
// bench/hecke_timing and bench/hecke-high-precision, see docs/guide/performance.md).
enum class HeckeEvaluation { Automatic, Direct, Split, DenseSplit };

// G with T_P(u^m F) = u^m G, exactly through S^last_out, for f of weight `weight`. F must be
// exact through S^hecke_input_needed(q, d, m, last_out); its terms beyond are ignored.
// The split evaluations share up to `jobs` threads among their subproblems. Throws
// std::invalid_argument for m outside 0 .. max(q-2, 0) or weight < 0. Thread-safe.
SparsePolynomial apply_hecke(const SparsePolynomial& f, const HeckePrime& prime, int weight, int m,
                             std::uint64_t last_out, HeckeEvaluation method = HeckeEvaluation::Automatic,
                             unsigned jobs = 1);

// The same for f as the series files hold it (series/series.h), read by the dense split
// without a sparse copy of the whole input.
SparsePolynomial apply_hecke_series(const Series& f, const HeckePrime& prime, int weight, int m, std::uint64_t last_out,
                             HeckeEvaluation method = HeckeEvaluation::Automatic, unsigned jobs = 1);

// The input of T_P in the rows the dense split of the translates reads, filled term by term
// as a file is read (so that no series of the whole input is built): row s the coefficient
// of the s-th power of the file, on the stride the split takes for P. usable() says
// whether the input is what the dense split takes (every term on the stride, the forms'
// grading kept, rows not mostly gaps, q <= 16); where not, the caller applies T_P to the
// series itself (apply_hecke_series), which gives the same result by another evaluation.
class DenseTRows;
class HeckeInputRows {
 public:
  explicit HeckeInputRows(const HeckePrime& prime);
  HeckeInputRows(HeckeInputRows&&) noexcept;
  HeckeInputRows& operator=(HeckeInputRows&&) noexcept;
  ~HeckeInputRows();
  // The terms in ascending powers; reserve announces about how many values will come.
  void reserve(std::uint64_t values);
  void add(const SeriesTerm& term);
  bool usable() const;

 private:
  friend SparsePolynomial apply_hecke_rows(const Series& head, HeckeInputRows rows, std::uint64_t shift,
                                           const HeckePrime& prime, int weight, int m, std::uint64_t last_out,
                                           unsigned jobs);
  std::unique_ptr<DenseTRows> rows_;
  int q_;
  std::uint64_t stride_ = 1;
  std::uint64_t class_ = 0;  // e - s mod stride of the terms T^e at S^s
  bool seen_ = false, usable_ = true;
  std::uint64_t values_ = 0, terms_ = 0;  // the rows' T-ranges and terms, as dense_fit counts them
};

// apply_hecke_series for an input held as `head` (its terms through at least
// S^(last_out / Q), in the powers of f) and `rows` (usable(), the file's powers: power s of
// f is row s - shift).
SparsePolynomial apply_hecke_rows(const Series& head, HeckeInputRows rows, std::uint64_t shift, const HeckePrime& prime,
                                  int weight, int m, std::uint64_t last_out, unsigned jobs = 1);

}  // namespace vgen

#endif
