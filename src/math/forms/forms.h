// Drinfeld modular forms from the product function U = prod_{a monic} f_a, as series
// in S over F_p[T], at any precision: one dispatcher per form, which picks the variant
// by size. Each form has two variants, named by their method:
//   *_sparse     the sparse quotients of forms_sparse.h: cost about (terms of U or of g)
//                x (terms of the result), one thread (g: one per degree term);
//   *_transform  the transform products of forms_transform.h (U^-1, h~, Delta~, U^(q-1))
//                and invariant_forms.h (g, j): no division, cost about the graded
//                triangle of the result, on every thread.
// The results are the same term for term; only time and memory differ. U is lacunary
// for q > 2 and ever more so as q grows (g still more), so the sparse variants win
// longer for larger q.
//
// Which variant is used when: the transform variant from S^last on (last = the last
// power of the result; for j of S j, one past the N of j), the sparse one below.
//   q                 2      3      4       5       7       8, 9 and beyond
//   U^-1, h~, E       256    729    8192    7000    40000   131072
//   Delta~            256    6561   131072  112000  640000  2097152 (sparse throughout)
//   g (any jobs)      750    3000   sparse throughout
//   j, one job        200    800    4081    6376    12496   sparse throughout
//   j, two jobs up    200    600    2500    3125    12000   sparse throughout
//   U^(q-1)           32768  32768  32768   32768   40000   131072
//   a Frob^t(b)       256 for every q
// Where they were measured (seconds, sparse / transform):
// - U^-1, h~ (E shares the point: its transform path is U^-1 and one product): one core,
//   medians of bench/forms_transform_benchmark, the products in powers of [1] (h~):
//   q = 2 at S^256 0.003 / 0.001; q = 3 at S^243 0.000 / 0.001, S^729 0.005 / 0.003,
//   S^2187 0.088 / 0.023; q = 4 at S^4096 0.050 / 0.063, S^8192 0.270 / 0.195; q = 5 at
//   S^5000 0.035 / 0.049, S^7000 0.164 / 0.092; q = 7 at S^16807 0.21 / 0.65, S^40000
//   4.2 / 2.7; q = 8 at S^65536 2.0 / 6.1; q = 9 at S^59049 1.2 / 3.6. q = 8, 9 and q
//   beyond the catalogue get the largest point.
// - Delta~ divides only by the sparse twists of U, so the sparse variant wins far longer
//   (same benchmark): q = 3 0.018 / 0.037 at S^2187, 0.264 / 0.272 at S^6561, 1.15 / 0.64
//   at S^10000, 14.0 / 2.2 at S^19683; q = 5 0.12 / 0.54 at S^15625, 2.3 / 3.7 at
//   S^56000. For q = 2, Delta~ = h~. q >= 4 not measured further: 16 times h~'s point.
// - g: medians of 3 runs of bench/invariant_forms_benchmark, one job [8 jobs]; the
//   sparse variant runs the degree terms side by side, the longest (d = 1) on one
//   thread, so more jobs help the transform variant far more:
//   q = 2: S^500 0.010 / 0.016 [0.007 / 0.014], S^1000 0.075 / 0.057 [0.041 / 0.039],
//          S^2000 0.92 / 0.36 [0.50 / 0.18], S^4096 10.3 / 1.8;
//   q = 3: S^2187 0.018 / 0.052 [0.018 / 0.026], S^3000 [0.039 / 0.037], S^4000 [0.089 / 0.058],
//          S^6561 0.42 / 0.52 [0.37 / 0.20] (2 jobs 0.40 / 0.35), S^10000 1.58 / 1.48 [1.17 / 0.53],
//          S^19683 11.0 / 9.3 [6.3 / 2.9]; with the transform products in powers of [1]
//          (transform_product.h): S^4000 0.103 / 0.106, S^6561 0.44 / 0.28, S^10000 1.47 / 0.94,
//          S^19683 [- / 1.86], and for q = 2 S^1000 0.062 / 0.051, S^4096 10.1 / 1.3;
//   q = 4: S^4096 0.010 / 0.089, S^16384 0.27 / 1.65 [0.19 / 0.43]; q = 5: S^15625 0.15 / 0.82
//   [0.13 / 0.26]; q = 7: S^16807 0.043 / 0.63; q = 9: S^19683 0.018 / 0.63. From q = 4 on g
//   is so lacunary that the sparse variant wins throughout.
// - j (the j step from g and U alone): medians of 3 runs of bench/invariant_forms_benchmark,
//   at the N of j, sparse (one thread) / transform on one core [transform on 8]. The
//   sparse quotient costs about (terms of g Frob(g)) x (terms of the result), and g is ever
//   more lacunary as q grows, while the products pay for the whole graded triangle, on
//   every thread: so the point moves up with q, down with the jobs, and for q >= 8 lies
//   beyond what was measured.
//   q = 2: S^150 0.001 / 0.001 [0.001], S^250 0.005 / 0.003, S^1000 0.74 / 0.026, S^2000 12.1 / 0.11;
//   q = 3: S^600 0.005 / 0.006 [0.005], S^729 0.010 / 0.010, S^850 0.018 / 0.012, S^2187 0.55 / 0.084;
//   q = 4: S^2000 0.012 / - [0.015], S^3000 0.045 / - [0.028], S^4096 0.127 / 0.198 [0.050],
//          S^5000 0.278 / 0.303, S^6000 0.57 / 0.35, S^16384 31.5 / 3.5;
//   q = 5: S^3125 0.024 / 0.081 [0.025], S^7000 0.41 / 0.39, S^15625 11.0 / 2.1;
//   q = 7: S^8000 0.059 / - [0.091], S^12000 0.21 / - [0.17], S^16807 0.70 / 1.62 [0.36],
//          S^24000 3.2 / 3.0, S^30000 6.7 / 4.9, S^40000 19.2 / 22.3 [4.4];
//   q = 9: S^19683 0.14 / 1.55 [0.36], S^40000 0.91 / - [1.41], S^59049 3.3 / 12.6.
//   (q = 7 at S^40000 on one core is the one size past the point where the sparse
//   quotient was ahead again, by 15 %.)
//   From (last+q^2-1)/q^2 >= 256 on (S^1021, 2296, 4081, 6376, 12496 for q = 2, 3, 4, 5, 7)
//   the four products stay in the graded layout (invariant_forms.cpp), which moved the
//   one-job points of q = 4, 5, 7 down to there; measured again on one core, medians of 3,
//   the machine shared and loaded (the sparse figures about twice those above):
//   q = 4: S^4096 0.452 / 0.122, S^4500 0.601 / 0.167, S^5000 0.542 / 0.164, S^5500 0.821 / 0.171;
//   q = 5: S^6400 0.450 / 0.219, S^7000 0.720 / 0.361;
//   q = 7: S^12500 0.647 / 0.320, S^16807 2.09 / 0.70, S^20000 2.40 / 1.19, S^24000 5.55 / 2.16,
//          S^30000 11.9 / 3.07.
//   Below those sizes the products go one by one as before, and the earlier points stand.
//   g with K in the graded layout (from (last+q-2)/q >= 256), the same run: q = 2 S^750
//   0.036 / 0.053 [0.031 / 0.056], S^1000 0.087 / 0.090 [0.071 / 0.083]; q = 3 S^3000
//   0.078 / 0.100 [0.054 / 0.058], S^4000 0.195 / 0.128 [0.161 / 0.079]: the points stand.
//   g with K's sparse terms formed in the graded layout, conversions to [1] by masked waves
//   and the grids kept (invariant_forms.cpp), one job [8 jobs], medians of 3, the machine
//   shared: q = 2 S^500 0.016 / 0.024 [0.010 / 0.039], S^600 0.023 / 0.028, S^650 0.029 /
//   0.035, S^750 0.048 / 0.030, S^1000 0.076 / 0.047; q = 3 S^2187 0.028 / 0.046 [0.024 /
//   0.059], S^2600 0.045 / 0.054 [0.037 / 0.049], S^2800 0.046 / 0.054, S^3000 0.075 / 0.068
//   [0.058 / 0.049], S^4000 0.134 / 0.081: the points move down to S^750 and S^3000.
//   The j step measured again the same way: q = 2 S^150 0.001 / 0.001, S^250 0.005 / 0.006;
//   q = 3 S^729 0.013 / 0.009, S^850 0.023 / 0.016 [S^500 0.006 / 0.007, S^600 0.011 /
//   0.008]; q = 4 S^4081 0.170 / 0.086; q = 5 S^6376 0.402 / 0.127: the points stand.
//   g for q = 3 with the sum term by term over the partial inverses 1/P_d (no product at
//   full length but the terms' own, invariant_forms.h), one job [8 jobs], medians of 3, the
//   machine shared: S^2187 0.038 / 0.035 [0.029 / 0.034], S^2600 0.039 / 0.041 [0.046 /
//   0.038], S^3000 0.062 / 0.045 [0.060 / 0.051], S^4000 0.250 / 0.217 [0.176 / 0.073],
//   S^6561 1.02 / 0.44 [0.80 / 0.17]: the two meet from S^2187 to S^2600, and the point
//   stays at S^3000. U^(q-1) by terms (q = 3 to 7) makes only the graded path of j cheaper,
//   which starts at or above each point: the points of j stand.
// - U^(q-1), sparse products while U is lacunary: for q = 3 0.18 s at S^19683 (0.04 s
//   on 8 threads), but 59 s at S^59049, where one transform squaring takes a few seconds;
//   for q = 5 0.25 s at S^15625 against two transform squarings. Never below h~'s point.
// - a Frob^t(b), a product of two full series (not a quotient by a lacunary U), pays by
//   transforms much sooner: Z = h~ Frob(U^-1) for q = 3 takes 0.014 s sparse and 0.004 s
//   by transforms at S^729, 1.10 s and 0.056 s at S^2187; the two meet near S^300.
//
// The dispatchers of the forms name their stage to `report` (the sparse variant of g two:
// "P_d for g", then "g"; E on the transform path "U^-1", then "E"), and on the sparse path
// tell it the powers reached; the transform path names the stage only.
#ifndef VELKOR_MATH_FORMS_FORMS_H
#define VELKOR_MATH_FORMS_FORMS_H

#include <cstdint>
#include <functional>

#include "math/forms/computed_series.h"
#include "math/products/sparse_polynomial.h"
#include "util/stage_report.h"

namespace vgen {

// The least `last` from which the dispatchers take the transform variant (the table
// above); no_exponent where the sparse variant is taken throughout.
// U^-1, h~ and E.
std::uint64_t transform_switch_over(int q);
// Delta~.
std::uint64_t delta_transform_switch_over(int q);
// g on `jobs` threads.
std::uint64_t g_transform_switch_over(int q, unsigned jobs);
// S j on `jobs` threads.
std::uint64_t j_transform_switch_over(int q, unsigned jobs);

// Each returns the form modulo S^(last+1), given u = U at least up to S^last (further
// terms are ignored), q a power of the prime p, on up to `jobs` threads. The transform
// variants need u graded (to_graded) and throw std::overflow_error where their
// coefficient bound would fail.

// U^-1 (stage "U^-1").
SparsePolynomial inverse_product(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs,
                                 const StageReport& report = {});

// h~ = U^(q^2-1) (stage "h~").
SparsePolynomial h_tilde(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs,
                         const StageReport& report = {});

// Delta~ = U^((q^2-1)(q-1)) (stage "Delta~").
SparsePolynomial delta_tilde(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs,
                             const StageReport& report = {});

// The same three in the layout their variant leaves them (graded from the transform
// variant), for callers that write them out without converting; u is released once
// graded.
ComputedSeries inverse_product_computed(SparsePolynomial u, int q, int p, std::uint64_t last, unsigned jobs,
                                        const StageReport& report = {});
ComputedSeries h_tilde_computed(SparsePolynomial u, int q, int p, std::uint64_t last, unsigned jobs,
                                const StageReport& report = {});
ComputedSeries delta_tilde_computed(SparsePolynomial u, int q, int p, std::uint64_t last, unsigned jobs,
                                    const StageReport& report = {});

// E/u = 1 + S U'/U (stage "E"); the transform variant is 1 + S U' U^-1, U^-1 by its
// transform variant.
SparsePolynomial false_eisenstein(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs,
                                  const StageReport& report = {});

// g, the Eisenstein series of weight q-1 (stages "P_d for g" and "g", or "g"); needs no U.
SparsePolynomial eisenstein_g(int q, int p, std::uint64_t last, unsigned jobs, const StageReport& report = {});

// The same in the layout its variant leaves it: on the transform path with K in the graded
// layout, G = S^(q-1) g graded, read shifted down (computed_series.h).
ComputedSeries eisenstein_g_computed(int q, int p, std::uint64_t last, unsigned jobs, const StageReport& report = {});

// S j = -g^(q+1) / Delta~ (stage "j"), given g and u = U each at least up to S^last.
SparsePolynomial j_times_s(const SparsePolynomial& g, const SparsePolynomial& u, int q, int p,
                           std::uint64_t last, unsigned jobs, const StageReport& report = {});

// S j as j_times_s gives it, with g by eisenstein_g on g_jobs threads (its stages), the
// step on `jobs`, and U from u() (at least up to S^last), asked for once g is done. Where
// both take their transform variants with the products in the graded layout, G = S^(q-1) g
// goes from g's last product to j's first without a conversion to the sparse layout and back,
// and S j is left graded (as S^(q^2-1) S j).
ComputedSeries j_times_s_of_u(int q, int p, std::uint64_t last, unsigned g_jobs, unsigned jobs,
                                const std::function<SparsePolynomial()>& u, const StageReport& report = {});

// The building blocks of the transform variants, dispatched the same way.

// U^(q-1) modulo S^(last+1).
SparsePolynomial q_minus_1_power(const SparsePolynomial& u, int q, int p, std::uint64_t last,
                                 unsigned jobs);

// a * Frob^twist(b) modulo S^(last+1), a and b graded from the switch-over on.
// The least last from which it takes the transform product.
std::uint64_t twisted_product_switch_over();
SparsePolynomial multiply_twisted(const SparsePolynomial& a, const SparsePolynomial& b, int twist,
                                  int q, int p, std::uint64_t last, unsigned jobs);

}  // namespace vgen

#endif
