// g and the j-invariant at high precision by products only, no series division. With
// I = U^-1, V = U^(q-1) and Frob(F) = F^q one has
//   1/Delta~ = U^-(q-1)(q^2-1) = U^-1 Frob(U) Frob^2(U) Frob^3(I),
// so -S j = g Frob(g) / Delta~ = (g V) * Frob(g * Frob(U * Frob(I))): four twisted
// products, each factor inside a Frobenius needed only q times less far.
// g itself is not graded (its S^n coefficient reaches T-degree n + q - 1) but
// G = S^(q-1) g is, so the products take G and the result is shifted back by
// S^-(q^2-1) = S^-((q-1) + q(q-1)).
// These are the transform variants of g and j; forms.h chooses between them and the
// sparse quotients of forms_sparse.h. Their products go through multiply_twisted
// (forms.h), so the short ones among them stay sparse.
#ifndef VELKOR_MATH_FORMS_INVARIANT_FORMS_H
#define VELKOR_MATH_FORMS_INVARIANT_FORMS_H

#include <cstdint>
#include <optional>

#include "math/forms/computed_series.h"
#include "math/products/sparse_polynomial.h"
#include "math/transform/graded_series.h"

namespace vgen {

// f S^shift, its terms up to S^last kept.
SparsePolynomial shift_up(const SparsePolynomial& f, std::uint64_t shift, std::uint64_t last);

// f S^-shift; std::logic_error if f has a term below S^shift (the quotient would not be
// a power series: a broken identity, never a result).
SparsePolynomial shift_down(const SparsePolynomial& f, std::uint64_t shift);

// S j modulo S^(last+1) by the products above (negated at the end), given g and u = U each at least up to
// S^last, on up to `jobs` threads. Throws as multiply_twisted does.
SparsePolynomial j_times_s_transform(const SparsePolynomial& g, const SparsePolynomial& u, int q, int p,
                                     std::uint64_t last, unsigned jobs);

// Whether j_times_s_transform keeps its four products in the graded layout: from
// (last+q^2-1)/q^2 >= 256 on, where the shortest goes by transforms too.
bool j_graded_path(int q, std::uint64_t last);

// The same from G = S^(q-1) g in the bracket basis to S^(last+q^2-1), its rows beyond
// S^(last+q-1) zero (lifted_eisenstein_g), where the four products stay in the graded
// layout (j_graded_path); nullopt elsewhere, or for another layout of G.
// S j is left graded as S^(q^2-1) S j, read shifted (computed_series.h).
std::optional<ComputedSeries> j_times_s_transform(const GradedSeries& big_g, const SparsePolynomial& u, int q, int p,
                                                 std::uint64_t last, unsigned jobs);

// g by products: with R_d = U / P_d = U_(d+1) U_(d+2) ... (exact, a product of sparse
// factors) one has 1/P_d = U^-1 R_d, so the sum of eisenstein_g_sparse (forms_sparse.h) is
//   sum_d S^(e_d) P_d Frob^2(P_(d-1)) / (Frob(P_(d-1)) Frob(P_d)) = Frob(U^-2) K,
//   K = sum_d S^(e_d) P_d Frob^2(P_(d-1)) Frob(R_(d-1) R_d),
// K by sparse products and one transform product at the end. Every term of K has
// e <= n - 1 and e = n - 1 (mod q-1) (e_d = 1 mod q-1), so S^(q-2) K is graded and the
// product is shifted back by S^-(q-2). g modulo S^(last+1), on up to `jobs` threads.
SparsePolynomial eisenstein_g_transform(int q, int p, std::uint64_t last, unsigned jobs);

// Whether eisenstein_g_transform keeps K, U^-2 and the last product in the graded layout
// (from (last+q-2)/q >= 256 on), which leaves S^(q-2) Frob(U^-2) K graded in the bracket basis.
// There, where it is cheaper (for q = 3 at every size, for q = 2 below S^3954),
// the sum is formed term by term instead, Frob(U^-2) Frob(R_(d-1) R_d) being
// Frob(1/(P_(d-1) P_d)): the partial inverses 1/P_d from the top down (1/P_(D-1) = U^-1
// R_(D-1), then 1/P_(d-1) = U_d / P_d, by terms where U_d is short), each twisted factor one
// product of two of them at a q-th of its term's length, and no product at full length but
// the terms' own (for q = 3 at S^19683 those of degree 3 and 4).
bool eisenstein_g_graded_path(int q, std::uint64_t last);

// There, G = S^(q-1) g = S^(q-1) - [1] S (S^(q-2) Frob(U^-2) K), g modulo S^(last+1), as a
// graded series in the bracket basis to S^rows (rows >= last+q-1; the rows beyond zero),
// formed from the last product without a conversion; nullopt off that path, or where a
// factor has no bracket form.
std::optional<GradedSeries> lifted_eisenstein_g(int q, int p, std::uint64_t last, std::uint64_t rows, unsigned jobs);

}  // namespace vgen

#endif
