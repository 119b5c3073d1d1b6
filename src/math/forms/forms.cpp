#include "math/forms/forms.h"

#include <algorithm>
#include <optional>

#include "math/forms/forms_sparse.h"
#include "math/forms/forms_transform.h"
#include "math/forms/invariant_forms.h"
#include "math/products/series_arithmetic.h"
#include "math/transform/transform_product.h"

namespace vgen {
namespace {

// The switch-over points of the table in forms.h, where the measurements stand.

std::uint64_t measured_switch_over(int q) {
  switch (q) {
    case 2: return 256;
    case 3: return 729;
    case 4: return 8192;
    case 5: return 7000;
    case 7: return 40000;
    default: return 131072;
  }
}

std::uint64_t delta_switch_over(int q) {
  return q == 2 ? measured_switch_over(q) : q == 3 ? 6561 : 16 * measured_switch_over(q);
}

std::uint64_t measured_g_switch_over(int q, unsigned) {  // one point for any jobs
  switch (q) {
    case 2: return 750;
    case 3: return 3000;
    default: return no_exponent;
  }
}

std::uint64_t measured_j_switch_over(int q, unsigned jobs) {
  const bool one = jobs <= 1;
  switch (q) {
    case 2: return 200;
    case 3: return one ? 800 : 600;
    case 4: return one ? 4081 : 2500;  // one job: where all four products stay graded
    case 5: return one ? 6376 : 3125;
    case 7: return one ? 12496 : 12000;
    default: return no_exponent;  // q = 8 and beyond: the sparse quotient throughout
  }
}

constexpr std::uint64_t kPowerSwitchOver = std::uint64_t{1} << 15;
constexpr std::uint64_t kProductSwitchOver = 256;

// The stage's name once, then the report for the powers reached.
const StageReport& stage(const StageReport& report, std::string_view name) {
  report(name);
  return report;
}

}  // namespace

std::uint64_t transform_switch_over(int q) { return measured_switch_over(q); }

std::uint64_t delta_transform_switch_over(int q) { return delta_switch_over(q); }

std::uint64_t g_transform_switch_over(int q, unsigned jobs) { return measured_g_switch_over(q, jobs); }

std::uint64_t j_transform_switch_over(int q, unsigned jobs) { return measured_j_switch_over(q, jobs); }

namespace {

// The dispatchers of U^-1, h~ and Delta~ for a U the caller keeps (const&) or gives up
// (&&: the transform variant releases it once graded).
template <class U>
ComputedSeries inverse_product_any(U&& u, int q, int p, std::uint64_t last, unsigned jobs, const StageReport& report) {
  if (last < transform_switch_over(q)) return ComputedSeries(inverse_product_sparse(u, p, last, stage(report, "U^-1")));
  report("U^-1");
  return ComputedSeries(inverse_product_transform(std::forward<U>(u), q, p, last, jobs));
}

template <class U>
ComputedSeries h_tilde_any(U&& u, int q, int p, std::uint64_t last, unsigned jobs, const StageReport& report) {
  if (last < transform_switch_over(q)) return ComputedSeries(h_tilde_sparse(u, q, p, last, stage(report, "h~")));
  report("h~");
  return ComputedSeries(h_tilde_transform(std::forward<U>(u), q, p, last, jobs));
}

template <class U>
ComputedSeries delta_tilde_any(U&& u, int q, int p, std::uint64_t last, unsigned jobs, const StageReport& report) {
  if (last < delta_transform_switch_over(q))
    return ComputedSeries(delta_tilde_sparse(u, q, p, last, stage(report, "Delta~")));
  report("Delta~");
  return ComputedSeries(delta_tilde_transform(std::forward<U>(u), q, p, last, jobs));
}

}  // namespace

ComputedSeries inverse_product_computed(SparsePolynomial u, int q, int p, std::uint64_t last, unsigned jobs,
                                        const StageReport& report) {
  return inverse_product_any(std::move(u), q, p, last, jobs, report);
}

ComputedSeries h_tilde_computed(SparsePolynomial u, int q, int p, std::uint64_t last, unsigned jobs,
                                const StageReport& report) {
  return h_tilde_any(std::move(u), q, p, last, jobs, report);
}

ComputedSeries delta_tilde_computed(SparsePolynomial u, int q, int p, std::uint64_t last, unsigned jobs,
                                    const StageReport& report) {
  return delta_tilde_any(std::move(u), q, p, last, jobs, report);
}

SparsePolynomial inverse_product(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs,
                                 const StageReport& report) {
  return inverse_product_any(u, q, p, last, jobs, report).take_polynomial(jobs);
}

SparsePolynomial h_tilde(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs,
                         const StageReport& report) {
  return h_tilde_any(u, q, p, last, jobs, report).take_polynomial(jobs);
}

SparsePolynomial delta_tilde(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs,
                             const StageReport& report) {
  return delta_tilde_any(u, q, p, last, jobs, report).take_polynomial(jobs);
}

SparsePolynomial false_eisenstein(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs,
                                  const StageReport& report) {
  if (last < transform_switch_over(q)) return false_eisenstein_sparse(u, p, last, stage(report, "E"));
  report("U^-1");
  const SparsePolynomial inverse = to_sparse(inverse_product_transform(u, q, p, last, jobs), jobs);
  report("E");
  return add_series(one_series(), multiply_twisted(s_derivative(u, p, last), inverse, 0, q, p, last, jobs), p);
}

SparsePolynomial eisenstein_g(int q, int p, std::uint64_t last, unsigned jobs, const StageReport& report) {
  if (last < g_transform_switch_over(q, jobs)) return eisenstein_g_sparse(q, p, last, jobs, report);
  report("g");
  return eisenstein_g_transform(q, p, last, jobs);
}

ComputedSeries eisenstein_g_computed(int q, int p, std::uint64_t last, unsigned jobs, const StageReport& report) {
  const std::uint64_t lift = static_cast<std::uint64_t>(q) - 1;
  if (last >= g_transform_switch_over(q, jobs) && eisenstein_g_graded_path(q, last)) {
    report("g");
    if (std::optional<GradedSeries> big_g = lifted_eisenstein_g(q, p, last, last + lift, jobs))
      return ComputedSeries(std::move(*big_g), lift);
    return ComputedSeries(eisenstein_g_transform(q, p, last, jobs));
  }
  return ComputedSeries(eisenstein_g(q, p, last, jobs, report));
}

SparsePolynomial j_times_s(const SparsePolynomial& g, const SparsePolynomial& u, int q, int p,
                           std::uint64_t last, unsigned jobs, const StageReport& report) {
  if (last < j_transform_switch_over(q, jobs)) return j_times_s_sparse(g, u, q, p, last, stage(report, "j"));
  report("j");
  return j_times_s_transform(g, u, q, p, last, jobs);
}

ComputedSeries j_times_s_of_u(int q, int p, std::uint64_t last, unsigned g_jobs, unsigned jobs,
                              const std::function<SparsePolynomial()>& u, const StageReport& report) {
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  if (last >= g_transform_switch_over(q, g_jobs) && last >= j_transform_switch_over(q, jobs) &&
      eisenstein_g_graded_path(q, last) && j_graded_path(q, last)) {
    // j's products reuse the grids of g's (the largest of each about the same size), which
    // saves faulting in fresh pages for them: for q = 3 at S^19683 on one job 222666 minor
    // faults against 309341, for 110 MB more peak memory (955 MB).
    const TransformBufferScope keep_grids;
    report("g");
    if (std::optional<GradedSeries> big_g = lifted_eisenstein_g(q, p, last, last + qq * qq - 1, g_jobs)) {
      report("j");
      if (std::optional<ComputedSeries> s_j = j_times_s_transform(*big_g, u(), q, p, last, jobs)) return std::move(*s_j);
    }
  }
  return ComputedSeries(j_times_s(eisenstein_g(q, p, last, g_jobs, report), u(), q, p, last, jobs, report));
}

SparsePolynomial q_minus_1_power(const SparsePolynomial& u, int q, int p, std::uint64_t last,
                                 unsigned jobs) {
  if (last < std::max(kPowerSwitchOver, transform_switch_over(q))) return q_minus_1_power_sparse(u, q, p, last, jobs);
  return to_sparse(q_minus_1_power_transform(u, q, p, last, jobs), jobs);
}

std::uint64_t twisted_product_switch_over() { return kProductSwitchOver; }

SparsePolynomial multiply_twisted(const SparsePolynomial& a, const SparsePolynomial& b, int twist,
                                  int q, int p, std::uint64_t last, unsigned jobs) {
  if (last < kProductSwitchOver) return multiply_twisted_sparse(a, b, twist, q, p, last, jobs);
  return multiply_twisted_transform(a, b, twist, q, p, last, jobs);
}

}  // namespace vgen
