#include "verify/form_identities.h"

#include <stdexcept>

namespace vgen {
namespace {

FormIdentity make_identity(FormKind kind) {
  using P = IdentityPartner;
  const InQ none;
  switch (kind) {
    case FormKind::Product: return {"U = prod f_a", P::Product, false, false, "", none};
    case FormKind::PartialFactor: return {"U_d = prod f_a over deg a = d", P::Product, true, true, "", none};
    case FormKind::PartialProduct: return {"P_d = prod f_a over deg a <= d", P::Product, false, true, "", none};
    case FormKind::Inverse: return {"U*U^-1 = 1", P::U, false, false, "", none};
    case FormKind::H: return {"h*U = Frob^2(U)", P::U, false, false, "h = its A-sum", InQ{0, 1, 0}};
    case FormKind::Delta: return {"Delta*Frob(U)*Frob^2(U) = U*Frob^3(U)", P::U, false, false, "", none};
    case FormKind::E: return {"E*U = U + S U'", P::U, false, false, "E/u = its A-sum", InQ{0, 0, 1}};
    case FormKind::G: return {"g = its A-sum", P::ASum, false, false, "", none};
    case FormKind::J: return {"S j Delta~ = -g^(q+1)", P::UAndG, false, false, "", none};
    case FormKind::DeltaT: return {"[1] Delta_T = g(Tz) - g", P::ASum, false, false, "", none};
    case FormKind::DeltaW: return {"[1] Delta_W = T^q g(Tz) - T g", P::ASum, false, false, "", none};
    case FormKind::ET: return {"E_T = E - T E(Tz), E U = U + S U'", P::U, false, false, "", none};
    // No identity of a form of the table: check proves its layout, `hecke --eigen` T_P f = lambda f.
    case FormKind::Eigenform: return {"none (an eigenform: hecke --eigen)", P::U, false, false, "", none};
  }
  return {"?", P::Product, false, false, "", none};
}

std::vector<FormIdentity> build_identities() {
  std::vector<FormIdentity> table;
  for (const auto& form : form_descriptors()) table.push_back(make_identity(form.kind));
  return table;
}

using Element = EvaluationField::Element;

EvaluatedSeries scaled(const EvaluatedSeries& a, Element c, const EvaluationField& field) {
  EvaluatedSeries result(a.size());
  for (std::size_t n = 0; n < a.size(); ++n) result[n] = field.multiply(c, a[n]);
  return result;
}

EvaluatedSeries difference(const EvaluatedSeries& a, const EvaluatedSeries& b, const EvaluationField& field) {
  const Element minus_one = field.prime_field_element(static_cast<unsigned>(field.characteristic() - 1));
  EvaluatedSeries result(a.size());
  for (std::size_t n = 0; n < a.size(); ++n) result[n] = field.add(a[n], field.multiply(minus_one, b[n]));
  return result;
}

// a / b for b with constant term 1, term by term.
EvaluatedSeries quotient(const EvaluatedSeries& a, const EvaluatedSeries& b, const EvaluationField& field) {
  const Element minus_one = field.prime_field_element(static_cast<unsigned>(field.characteristic() - 1));
  EvaluatedSeries result(a.size(), field.zero());
  for (std::size_t n = 0; n < a.size(); ++n) {
    Element c = a[n];
    for (std::size_t i = 1; i <= n && i < b.size(); ++i)
      c = field.add(c, field.multiply(minus_one, field.multiply(b[i], result[n - i])));
    result[n] = c;
  }
  return result;
}

// a / (1 + alpha S), in place.
void divide_by_linear(EvaluatedSeries& a, Element alpha, const EvaluationField& field) {
  const Element minus_alpha =
      field.multiply(alpha, field.prime_field_element(static_cast<unsigned>(field.characteristic() - 1)));
  for (std::size_t n = 1; n < a.size(); ++n) a[n] = field.add(a[n], field.multiply(minus_alpha, a[n - 1]));
}

// E/u = (U + S U') / U.
EvaluatedSeries e_over_u(const EvaluatedSeries& u, const EvaluationField& field) {
  EvaluatedSeries top = u;
  const auto p = static_cast<std::size_t>(field.characteristic());
  for (std::size_t n = 0; n < top.size(); ++n)
    top[n] = field.add(top[n], field.multiply(field.prime_field_element(static_cast<unsigned>(n % p)), u[n]));
  return quotient(top, u, field);
}

// The stored level-one series G of the form, from its partner.
EvaluatedSeries level_one_series(FormKind kind, const IdentityPartners& partners, int q, const EvaluationField& field) {
  const EvaluatedSeries* u = partners.u;
  switch (kind) {
    case FormKind::G: return *partners.g;
    case FormKind::H: return quotient(frobenius(*u, q, 2, field), *u, field);
    case FormKind::Delta:
      return quotient(multiply(*u, frobenius(*u, q, 3, field), field),
                      multiply(frobenius(*u, q, 1, field), frobenius(*u, q, 2, field), field), field);
    case FormKind::E: return e_over_u(*u, field);
    case FormKind::Product:
    case FormKind::PartialFactor:
    case FormKind::PartialProduct:
    case FormKind::Inverse:
    case FormKind::J:
    case FormKind::DeltaT:
    case FormKind::DeltaW:
    case FormKind::ET:
    case FormKind::Eigenform: break;
  }
  throw std::logic_error("no form at Tz");
}

}  // namespace

EvaluatedSeries evaluated_at_tz(const EvaluatedSeries& g, std::uint64_t s, int q, Element alpha,
                                const EvaluationField& field) {
  const std::size_t length = g.size(), step = static_cast<std::size_t>(q);
  // Horner: y <- c_i + X y, X y = S^q y / (1 + alpha S)^(q-1).
  EvaluatedSeries y(length, field.zero());
  for (std::size_t i = (length - 1) / step + 1; i-- > 0;) {
    EvaluatedSeries next(length, field.zero());
    for (std::size_t n = step; n < length; ++n) next[n] = y[n - step];
    for (int t = 0; t + 1 < q; ++t) divide_by_linear(next, alpha, field);
    next[0] = field.add(next[0], g[i]);
    y = std::move(next);
  }
  EvaluatedSeries result(length, field.zero());
  for (std::size_t n = s; n < length; ++n) result[n] = y[n - s];
  for (std::uint64_t t = 0; t < s; ++t) divide_by_linear(result, alpha, field);
  return result;
}

std::string_view at_tz_identity_name(FormKind kind) {
  switch (kind) {
    case FormKind::G: return "g(Tz) = g(S^q/(1+TS)^(q-1)), g by its A-sum";
    case FormKind::H: return "h(Tz) = -u(Tz) h~(S(Tz)), h~ U = Frob^2(U)";
    case FormKind::Delta: return "Delta(Tz) = -S(Tz) Delta~(S(Tz)), Delta~ from U";
    case FormKind::E: return "E(Tz) = u(Tz) (E/u)(S(Tz)), E U = U + S U'";
    case FormKind::Product:
    case FormKind::PartialFactor:
    case FormKind::PartialProduct:
    case FormKind::Inverse:
    case FormKind::J:
    case FormKind::DeltaT:
    case FormKind::DeltaW:
    case FormKind::ET:
    case FormKind::Eigenform: break;
  }
  return "no form at Tz";
}

std::pair<EvaluatedSeries, EvaluatedSeries> at_tz_identity_sides(FormKind kind, const EvaluatedSeries& own,
                                                                 const IdentityPartners& partners, int q,
                                                                 const EvaluationField& field) {
  const auto s = static_cast<std::uint64_t>(describe(kind).classical.shift.at(q));
  EvaluatedSeries f = level_one_series(kind, partners, q, field);
  f.resize(own.size(), field.zero());
  return {own, evaluated_at_tz(f, s, q, partners.alpha, field)};
}

const FormIdentity& form_identity(FormKind kind) {
  static const std::vector<FormIdentity> table = build_identities();
  return table[static_cast<std::size_t>(kind)];
}

std::pair<EvaluatedSeries, EvaluatedSeries> identity_sides(FormKind kind, const EvaluatedSeries& own,
                                                           const IdentityPartners& partners, int q,
                                                           const EvaluationField& field) {
  const auto twist = [&](const EvaluatedSeries* f, int k) { return frobenius(*f, q, k, field); };
  const auto times = [&](const EvaluatedSeries& a, const EvaluatedSeries& b) { return multiply(a, b, field); };
  const EvaluatedSeries* u = partners.u;
  switch (kind) {
    case FormKind::Product:
    case FormKind::PartialFactor:
    case FormKind::PartialProduct: return {own, *partners.product};
    case FormKind::Inverse: return {times(*u, own), unit_series(own.size(), field)};
    case FormKind::H: return {times(own, *u), twist(u, 2)};
    case FormKind::Delta: return {times(times(own, twist(u, 1)), twist(u, 2)), times(*u, twist(u, 3))};
    case FormKind::E: {  // U + S U', n c_n taken mod p
      EvaluatedSeries right = *u;
      const auto p = static_cast<std::size_t>(field.characteristic());
      for (std::size_t n = 0; n < right.size(); ++n)
        right[n] = field.add(right[n], field.multiply(field.prime_field_element(static_cast<unsigned>(n % p)), (*u)[n]));
      return {times(own, *u), right};
    }
    case FormKind::G: return {own, *partners.g};
    case FormKind::J: {  // S j U Frob^3(U) = -g Frob(g) Frob(U) Frob^2(U)
      const EvaluatedSeries* g = partners.g;
      EvaluatedSeries right = times(times(times(*g, twist(g, 1)), twist(u, 1)), twist(u, 2));
      const auto minus_one = field.prime_field_element(static_cast<unsigned>(field.characteristic() - 1));
      for (auto& value : right) value = field.multiply(minus_one, value);
      return {times(times(own, *u), twist(u, 3)), right};
    }
    case FormKind::DeltaT:
    case FormKind::DeltaW: {
      const Element alpha = partners.alpha;
      const Element bracket = field.add(field.power(alpha, static_cast<std::uint64_t>(q)),
                                        field.multiply(alpha, field.prime_field_element(static_cast<unsigned>(field.characteristic() - 1))));
      const EvaluatedSeries g_at_tz = evaluated_at_tz(*partners.g, 0, q, alpha, field);
      if (kind == FormKind::DeltaT) return {scaled(own, bracket, field), difference(g_at_tz, *partners.g, field)};
      return {scaled(own, bracket, field),
              difference(scaled(g_at_tz, field.power(alpha, static_cast<std::uint64_t>(q)), field),
                         scaled(*partners.g, alpha, field), field)};
    }
    case FormKind::ET: {
      const EvaluatedSeries e = e_over_u(*u, field);
      return {own, difference(e, scaled(evaluated_at_tz(e, 1, q, partners.alpha, field), partners.alpha, field), field)};
    }
    case FormKind::Eigenform: break;  // never asked (verify/file_check.cpp)
  }
  return {};
}

std::pair<EvaluatedSeries, EvaluatedSeries> serre_identity_sides(const EvaluatedSeries& g, const EvaluatedSeries& u,
                                                                 int q, const EvaluationField& field) {
  // With D = S d/dS: U g + D(U) g - U D(g) = A + D(A) - 2 B for A = U g, B = U D(g).
  const unsigned p = static_cast<unsigned>(field.characteristic());
  const auto n_mod_p = [&](std::size_t n) { return field.prime_field_element(static_cast<unsigned>(n % p)); };
  EvaluatedSeries derived = g;
  for (std::size_t n = 0; n < derived.size(); ++n) derived[n] = field.multiply(n_mod_p(n), g[n]);
  const EvaluatedSeries a = multiply(u, g, field), b = multiply(u, derived, field);
  const auto minus_two = field.prime_field_element((p - 2 % p) % p);
  EvaluatedSeries left(a.size());
  for (std::size_t n = 0; n < a.size(); ++n)
    left[n] = field.add(field.multiply(n_mod_p(n + 1), a[n]), field.multiply(minus_two, b[n]));
  return {left, frobenius(u, q, 2, field)};
}

}  // namespace vgen
