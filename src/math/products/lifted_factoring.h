// The factorisation over F_p[T] of a squarefree polynomial monic in X by lifting one
// univariate factorisation and recombining its factors by linear algebra over F_p.
//
// T is set to a root t0 of a random irreducible pi of degree e over F_p at which f stays
// squarefree; the factors of f(X, t0) over F_(p^e) are lifted pi-adically (Hensel, a
// factor tree, quadratic steps), to F_p[T]/(pi^N). A true factor is the product of a
// subset of the lifted factors, and the power sums of its roots are additive over that
// subset and polynomials of small degree: the j-th power sum of the roots of any monic
// factor has T-degree at most j rho, rho the largest root degree from the polygon of f
// at infinity. The coefficients of the lifted power sums above that degree give an F_p-
// linear system whose kernel holds the indicator of every true factor; once the kernel is
// spanned by the indicators of a partition of the lifted factors, every true factor is a
// union of pieces (in characteristic p the first power sums can miss a coefficient, so a
// piece need not be a factor). Each piece but the largest is rebuilt from its lifted
// factors to the precision its degree bound (the polygon at infinity again) asks and kept
// if it stays within the bound; those that do not are joined, smallest unions first; the
// rest is the cofactor, found by one exact division of f. That division is the check: a
// result that passes it is the factorisation into irreducibles. The lifting precision is
// set by the degree bounds of the factors, not by the T-degree of f, which is what makes it
// far cheaper than a general bivariate factorisation when the factors are small.
#ifndef VELKOR_MATH_PRODUCTS_LIFTED_FACTORING_H
#define VELKOR_MATH_PRODUCTS_LIFTED_FACTORING_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "math/products/polynomial_factoring.h"

namespace vgen {

// What a run did, for benchmarks and tests: the degree e of the point, the number of
// factors of f(X, t0) lifted, how many power sums were needed until the kernel was a
// partition and into how many pieces, how many of these were joined with others (0 when
// the power sums told the factors apart), and the T-precision e N of the last
// lifting.
struct LiftingStatistics {
  int point_degree = 0;
  std::size_t lifted_factors = 0;
  int power_sums = 0;
  std::size_t pieces = 0;
  std::size_t pieces_joined = 0;
  std::int64_t precision = 0;
};

// The irreducible factors (monic in X, each once) of f, monic in X of degree >= 1 over
// F_p[T], or nullopt when no reduction of f at the points tried is squarefree (f is then
// not squarefree, or not separable) or the recombination did not settle within its
// attempts. Never a wrong answer: what it returns passed the exact check above.
// `point`, if given, is pi itself (over F_p, lowest coefficient first; irreducible, else
// std::invalid_argument), in place of the random choice: to reproduce a run.
std::optional<std::vector<XPolynomial>> factor_squarefree_by_lifting(const XPolynomial& f, int p,
                                                                     LiftingStatistics* statistics = nullptr,
                                                                     const std::vector<std::uint8_t>* point = nullptr);

// The factorisation of f with its multiplicities: factor_squarefree_by_lifting where f is
// squarefree at a point; else, where the multiplicities at one point are powers of p
// (as for q = 2), the parts of each multiplicity by one lifting and an exact division,
// their p-th roots (a(X, T)^p = a(X^p, T^p) over F_p) factored so. nullopt otherwise (a
// multiplicity prime to p above 1, an inseparable factor, a check that fails).
std::optional<std::vector<XFactor>> factor_by_lifting(const XPolynomial& f, int p,
                                                     LiftingStatistics* statistics = nullptr);

}  // namespace vgen

#endif
