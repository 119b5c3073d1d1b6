#include "math/forms/form_computation.h"

#include <algorithm>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "math/forms/forms.h"
#include "math/products/partial_products.h"
#include "series/prime_power.h"
#include "series/product_degrees.h"

namespace vgen {
namespace {

constexpr std::uint64_t kWhole = std::numeric_limits<std::uint64_t>::max();  // no truncation

SparsePolynomial product_up_to(int q, std::uint64_t last, const StageReport& report) {
  report("U");
  return product_function_up_to(q, last);
}

ComputedSeries form_up_to(const SeriesInfo& r, unsigned jobs, const StageReport& report) {
  const int q = r.q, p = r.p;
  const std::uint64_t last = r.precision;
  switch (r.kind) {
    case FormKind::Product: return ComputedSeries(product_up_to(q, last, report));
    case FormKind::PartialFactor:
      return ComputedSeries(partial_factor_up_to(q, r.d, r.whole_polynomial ? kWhole : last, report));
    case FormKind::PartialProduct:
      return ComputedSeries(partial_product_up_to(q, r.d, r.whole_polynomial ? kWhole : last, report));
    case FormKind::Inverse: return inverse_product_computed(product_up_to(q, last, report), q, p, last, jobs, report);
    case FormKind::H: return h_tilde_computed(product_up_to(q, last, report), q, p, last, jobs, report);
    case FormKind::Delta: return delta_tilde_computed(product_up_to(q, last, report), q, p, last, jobs, report);
    case FormKind::E: return ComputedSeries(false_eisenstein(product_up_to(q, last, report), q, p, last, jobs, report));
    case FormKind::G: return eisenstein_g_computed(q, p, last, jobs, report);
    case FormKind::J: {
      // S j = -g^(q+1)/Delta~ through S^(N+1); g and U are independent.
      const std::uint64_t stored_last = last + 1;
      auto u = std::async(jobs > 1 ? std::launch::async : std::launch::deferred,
                          [&] { return product_function_up_to(q, stored_last); });
      return j_times_s_of_u(q, p, stored_last, jobs > 1 ? jobs - 1 : 1, jobs, [&] { return u.get(); }, report);
    }
    case FormKind::DeltaT:
    case FormKind::DeltaW:
    case FormKind::ET: break;  // of level T: math/level/level_forms.h
    case FormKind::Eigenform:
      throw FormRequestError("an eigenform is not computed by name: hecke-matrix --eigenforms --to N gives it");
  }
  throw FormRequestError(std::string(kind_name(r.kind)) + " is a form of level T, computed from g and E by math/level");
}

[[noreturn]] void refuse(const std::string& why) { throw FormRequestError(why); }

}  // namespace

void check_form_request(const SeriesInfo& r) {
  int p = 0;
  try {
    p = field_characteristic(r.q);
  } catch (const std::invalid_argument& e) {
    refuse(e.what());
  }
  if (r.p != p) refuse("p = " + std::to_string(r.p) + " is not the characteristic of q = " + std::to_string(r.q));
  const bool takes_d = kind_takes_d(r.kind);
  if (takes_d && r.d < 0) refuse("d must be 0 or more, not " + std::to_string(r.d));
  const int offset = describe(r.kind).power_offset;
  if (r.power_offset != offset)
    refuse(offset != 0 ? std::string(kind_name(r.kind)) + " is stored as S " + std::string(kind_name(r.kind)) +
                             ", with power offset " + std::to_string(offset)
                       : "only j has a power offset");
  if (takes_d && r.whole_polynomial) return;
  if (r.precision > largest_power)
    refuse("N = " + std::to_string(r.precision) + " is too large: powers of S are stored in 32 bits, so N <= " +
           std::to_string(largest_power));
  if (!takes_d && r.precision > largest_form_power)
    refuse("N = " + std::to_string(r.precision) + " is too large for " + std::string(kind_name(r.kind)) +
           ": N <= 2^20 = " + std::to_string(largest_form_power) +
           " (the coefficient of S^n has T-degree up to n, so the series to S^N holds of the order of "
           "N^2/100 T-terms: about 50 GB at N = 2^20)");
}

std::uint64_t form_transform_switch_over(FormKind kind, int q, unsigned jobs) {
  switch (kind) {
    case FormKind::Product:
    case FormKind::PartialFactor:
    case FormKind::PartialProduct: return no_exponent;
    case FormKind::Inverse:
    case FormKind::H:
    case FormKind::E: return transform_switch_over(q);
    case FormKind::Delta: return delta_transform_switch_over(q);
    case FormKind::G: return g_transform_switch_over(q, jobs);
    case FormKind::J: {
      const std::uint64_t from = j_transform_switch_over(q, jobs);  // of S j, through S^(N+1)
      return from == no_exponent ? no_exponent : from - 1;
    }
    case FormKind::DeltaT:
    case FormKind::DeltaW: return g_transform_switch_over(q, jobs);
    case FormKind::ET: return transform_switch_over(q);
    case FormKind::Eigenform: return no_exponent;
  }
  return no_exponent;
}

ComputedSeries compute_form_computed(const SeriesInfo& request, unsigned jobs, const StageReport& report) {
  check_form_request(request);
  return form_up_to(request, jobs == 0 ? 1 : jobs, report);
}

SparsePolynomial compute_form_polynomial(const SeriesInfo& request, unsigned jobs, const StageReport& report) {
  const unsigned threads = jobs == 0 ? 1 : jobs;
  return compute_form_computed(request, threads, report).take_polynomial(threads);
}

Series compute_form(const SeriesInfo& request, unsigned jobs, const StageReport& report) {
  const unsigned threads = jobs == 0 ? 1 : jobs;
  return to_series(compute_form_polynomial(request, threads, report), threads);
}

}  // namespace vgen
