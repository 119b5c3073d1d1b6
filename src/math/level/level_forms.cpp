#include "math/level/level_forms.h"

#include <string>
#include <vector>

#include "math/forms/form_computation.h"
#include "math/products/polynomial_factoring.h"
#include "math/products/series_arithmetic.h"

namespace vgen {
namespace {

using Dense = std::vector<SparseTPoly>;  // index: the power of S

SparseTPoly t_power(std::uint64_t e, long c, int p) { return scale(SparseTPoly{{static_cast<std::uint32_t>(e), 1}}, c, p); }

// c T^e, e shifted into 32 bits.
SparseTPoly times_t_power(const SparseTPoly& c, std::uint64_t e) {
  SparseTPoly result = c;
  for (TTerm& t : result) {
    const std::uint64_t shifted = t.exponent + e;
    if (shifted > 0xffffffffu) throw std::overflow_error("T-exponent exceeds 32 bits");
    t.exponent = static_cast<std::uint32_t>(shifted);
  }
  return result;
}

// y / (1 + c T^e S^step) in place, through the end of y.
void divide_by_binomial(Dense& y, std::uint64_t e, std::uint64_t step, int p) {
  for (std::size_t n = step; n < y.size(); ++n)
    if (!y[n - step].empty()) y[n] = add(y[n], scale(times_t_power(y[n - step], e), -1, p), p);
}

// y (1 + T^e S^step) in place.
void multiply_by_binomial(Dense& y, std::uint64_t e, std::uint64_t step, int p) {
  for (std::size_t n = y.size(); n-- > step;)
    if (!y[n - step].empty()) y[n] = add(y[n], times_t_power(y[n - step], e), p);
}

Dense dense_of(const SparsePolynomial& f, std::uint64_t last) {
  Dense d(last + 1);
  for (const SparseTerm& t : f)
    if (t.exponent <= last) d[t.exponent] = t.coefficient;
  return d;
}

SparsePolynomial sparse_of(Dense&& d) {
  SparsePolynomial f;
  for (std::size_t n = 0; n < d.size(); ++n)
    if (!d[n].empty()) f.push_back({n, std::move(d[n])});
  return f;
}

// (T^q - T) divides every coefficient: the two expansions of a generator agree mod [1].
SparsePolynomial divided_by_bracket(const SparsePolynomial& f, int q, int p) {
  const SparseTPoly bracket = add(t_power(static_cast<std::uint64_t>(q), 1, p), t_power(1, -1, p), p);
  SparsePolynomial result;
  for (const SparseTerm& t : f) {
    auto c = divide_exactly(t.coefficient, bracket, p);
    if (!c) throw std::logic_error("a coefficient of a generator of level T is not divisible by T^q - T");
    result.push_back({t.exponent, std::move(*c)});
  }
  return result;
}

SparsePolynomial level_one(FormKind kind, const SeriesInfo& r, std::uint64_t last, unsigned jobs,
                           const StageReport& report) {
  SeriesInfo request = form_info(kind, r.q, r.p);
  request.precision = last;
  return compute_form_polynomial(request, jobs, report);
}

[[noreturn]] void refuse(const std::string& why) { throw FormRequestError(why); }

}  // namespace

SparsePolynomial at_tz(const SparsePolynomial& f, std::uint64_t s, int q, int p, std::uint64_t last) {
  const auto uq = static_cast<std::uint64_t>(q);
  const Dense c = dense_of(f, last / uq);
  // Horner in X = S^q (1 + T S) / (1 + T^q S^q), since (1 + T S)^q = 1 + T^q S^q.
  Dense y(last + 1);
  for (std::size_t i = c.size(); i-- > 0;) {
    for (std::size_t n = y.size(); n-- > 0;) y[n] = n >= uq ? std::move(y[n - uq]) : SparseTPoly{};
    multiply_by_binomial(y, 1, 1, p);
    divide_by_binomial(y, uq, uq, p);
    y[0] = add(y[0], c[i], p);
  }
  // S^s (1 + T S)^-s.
  for (std::size_t n = y.size(); n-- > 0;) y[n] = n >= s ? std::move(y[n - s]) : SparseTPoly{};
  for (std::uint64_t i = 0; i < s; ++i) divide_by_binomial(y, 1, 1, p);
  return sparse_of(std::move(y));
}

SparsePolynomial delta_t_from(const SparsePolynomial& g, int q, int p, std::uint64_t last) {
  const SparsePolynomial difference = add_series(at_tz(g, 0, q, p, last), multiply_by_coefficient(truncate(g, last), {{0, static_cast<std::uint8_t>(p - 1)}}, p), p);
  return divided_by_bracket(difference, q, p);
}

SparsePolynomial delta_w_from(const SparsePolynomial& g, int q, int p, std::uint64_t last) {
  const SparsePolynomial difference =
      add_series(multiply_by_coefficient(at_tz(g, 0, q, p, last), t_power(static_cast<std::uint64_t>(q), 1, p), p),
                 multiply_by_coefficient(truncate(g, last), t_power(1, -1, p), p), p);
  return divided_by_bracket(difference, q, p);
}

SparsePolynomial e_t_from(const SparsePolynomial& e_over_u, int q, int p, std::uint64_t last) {
  // E(Tz) = u (E(Tz)/u), and E = u (E/u): the power of u in front is 1.
  return add_series(truncate(e_over_u, last), multiply_by_coefficient(at_tz(e_over_u, 1, q, p, last), t_power(1, -1, p), p), p);
}

SparsePolynomial compute_any_form_polynomial(const SeriesInfo& r, unsigned jobs, const StageReport& report) {
  const FormDescriptor& form = describe(r.kind);
  if (r.at_tz && !form.at_tz)
    refuse(std::string(form.name) + " at Tz: only g, h, Delta and E are taken at Tz (the forms for GL2(A) "
           "holomorphic at infinity, and E)");
  if (form.level_t || r.at_tz) check_form_request(r);  // q, p and N as for every form
  const std::uint64_t last = r.precision;
  if (r.at_tz) {
    const SparsePolynomial f = level_one(r.kind, r, last / static_cast<std::uint64_t>(r.q), jobs, report);
    report("f(Tz)");
    return at_tz(f, static_cast<std::uint64_t>(form.classical.shift.at(r.q)), r.q, r.p, last);
  }
  switch (r.kind) {
    case FormKind::DeltaT: {
      const SparsePolynomial g = level_one(FormKind::G, r, last, jobs, report);
      report("Delta_T");
      return delta_t_from(g, r.q, r.p, last);
    }
    case FormKind::DeltaW: {
      const SparsePolynomial g = level_one(FormKind::G, r, last, jobs, report);
      report("Delta_W");
      return delta_w_from(g, r.q, r.p, last);
    }
    case FormKind::ET: {
      const SparsePolynomial e = level_one(FormKind::E, r, last, jobs, report);
      report("E_T");
      return e_t_from(e, r.q, r.p, last);
    }
    case FormKind::Product:
    case FormKind::PartialFactor:
    case FormKind::PartialProduct:
    case FormKind::Inverse:
    case FormKind::H:
    case FormKind::Delta:
    case FormKind::E:
    case FormKind::G:
    case FormKind::J:
    case FormKind::Eigenform: break;  // refused there
  }
  return compute_form_polynomial(r, jobs, report);
}

ComputedSeries compute_any_form_computed(const SeriesInfo& request, unsigned jobs, const StageReport& report) {
  if (describe(request.kind).level_t || request.at_tz)
    return ComputedSeries(compute_any_form_polynomial(request, jobs == 0 ? 1 : jobs, report));
  return compute_form_computed(request, jobs, report);
}

Series compute_any_form(const SeriesInfo& request, unsigned jobs, const StageReport& report) {
  const unsigned threads = jobs == 0 ? 1 : jobs;
  return to_series(compute_any_form_polynomial(request, threads, report), threads);
}

}  // namespace vgen
