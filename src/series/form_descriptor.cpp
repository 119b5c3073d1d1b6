#include "series/form_descriptor.h"

#include "series/product_degrees.h"

namespace vgen {
namespace {

FormDescriptor row(FormKind kind, std::string_view name, std::vector<std::string_view> aliases,
                   std::string_view file_stem, std::string_view identifier_stem, std::string_view title,
                   std::string_view description) {
  FormDescriptor form;
  form.kind = kind, form.name = name, form.aliases = std::move(aliases);
  form.file_stem = file_stem, form.identifier_stem = identifier_stem;
  form.title = title, form.description = description;
  return form;
}

// The stored form's export stem, and its classical u-expansion (none for the products).
void exported(FormDescriptor& form, std::string_view export_stem, ClassicalForm classical = {}) {
  form.export_stem = export_stem;
  form.classical = classical;
}

void modular(FormDescriptor& form, InQ weight, int type, InQ u_power, std::string_view normalised,
             std::string_view symbol) {
  form.modularity = Modularity::Holomorphic;
  form.weight = weight, form.type = type, form.u_power = u_power;
  form.normalised = normalised, form.symbol = symbol;
}

// The row of one form.
FormDescriptor row_of(FormKind kind) {
  FormDescriptor f;
  switch (kind) {
    case FormKind::Product:
      f = row(kind, "U", {"u", "product"}, "U", "U", "U", "U, the product of the f_a over all monic a");
      exported(f, "U");
      return f;
    case FormKind::PartialFactor:
      f = row(kind, "U_d", {"Ud", "u_d", "factor"}, "U{d}", "U{d}", "U_{{d}}",
              "U_{d}, the product of the f_a over the monic a of degree {d}");
      f.whole_degree = partial_factor_degree;
      exported(f, "U{d}");
      return f;
    case FormKind::PartialProduct:
      f = row(kind, "P_d", {"Pd", "p_d", "P"}, "P{d}", "P{d}", "P_{{d}}", "P_{d} = U_0 U_1 ... U_{d}");
      f.whole_degree = partial_product_degree;
      exported(f, "P{d}");
      return f;
    case FormKind::Inverse:
      f = row(kind, "U^-1", {"Uinv", "inverse", "1/U", "U-1"}, "U^-1", "Uinv", "U^{−1}",
              "U^-1, the inverse of the product U");
      exported(f, "Uinv");
      return f;
    case FormKind::H:
      f = row(kind, "h", {"h~", "htilde", "h_tilde"}, "h", "h", "~h", "h~ = U^(q^2-1)");
      modular(f, {0, 1, 1}, 1, {0, 0, 1}, "h~ (h = -u h~)", "h");  // weight q+1, type 1, h = -u h~
      exported(f, "htilde", {true, "h", "h = -u h~, h~ = U^(q^2-1)", f.u_power, true});
      f.at_tz = true;
      return f;
    case FormKind::Delta:
      f = row(kind, "Delta", {"Delta~", "delta", "Deltatilde", "D"}, "Delta~", "Delta", "~Δ",
              "Delta~ = U^((q^2-1)(q-1))");
      modular(f, {1, 0, -1}, 0, {0, 1, -1}, "Delta~ (Delta = -S Delta~)", "Delta");  // q^2-1, 0, S = u^(q-1)
      exported(f, "Deltatilde", {true, "Delta", "Delta = -S Delta~, Delta~ = U^((q^2-1)(q-1))", f.u_power, true});
      f.extent_shift = 1;
      f.at_tz = true;
      return f;
    case FormKind::E:
      f = row(kind, "E", {"e", "false-eisenstein"}, "E", "E", "E/u", "E/u = 1 + S U'/U, the false Eisenstein series");
      exported(f, "Eoveru", {true, "E", "E = u (1 + S U'/U), the false Eisenstein series", {0, 0, 1}, false});
      f.at_tz = true;
      return f;
    case FormKind::G:
      f = row(kind, "g", {"eisenstein"}, "g", "g", "g", "g, the Eisenstein series of weight q-1");
      modular(f, {0, 1, -1}, 0, {}, "g", "g");  // weight q-1, type 0
      exported(f, "g", {true, "g", "g, the Eisenstein series of weight q-1", {}, false});
      f.degree_slack = {0, 1, -1};              // g = 1 - [1] (...): [1] = T^q - T adds q-1
      f.at_tz = true;
      return f;
    case FormKind::J:
      // Stored is j = g^(q+1) / Delta = -g^(q+1) / (S Delta~), since Delta = -S Delta~.
      f = row(kind, "j", {"J", "j-invariant"}, "j", "j", "j",
              "j = g^(q+1)/Delta = -g^(q+1)/(S Delta~), a Laurent series from -S^-1");
      exported(f, "j", {true, "j", "j = g^(q+1)/Delta, a Laurent series from -u^-(q-1)", {}, false});
      f.modularity = Modularity::PoleAtInfinity, f.normalised = f.symbol = "j";
      f.power_offset = -1;       // stored as S j, whose constant term is -1
      f.leading_minus_one = true;
      f.degree_bounded = false;  // S j has T-degree q at S^1
      return f;
    case FormKind::DeltaT:
      f = row(kind, "Delta_T", {"DeltaT", "delta_T"}, "Delta_T", "DeltaT", "Δ_{T}",
              "Delta_T = (g(Tz) - g)/(T^q - T), a form for Gamma_0(T)");
      modular(f, {0, 1, -1}, 0, {}, "Delta_T", "Delta_T");  // weight q-1, type 0
      exported(f, "DeltaT", {true, "Delta_T", "Delta_T = (g(Tz) - g)/(T^q - T) = S + ..., level T", {}, false});
      f.level_t = true, f.leading_power = 1;  // T-degree at most n - 1 at S^n: that of (g(Tz) - g), less q
      return f;
    case FormKind::DeltaW:
      f = row(kind, "Delta_W", {"DeltaW", "delta_W"}, "Delta_W", "DeltaW", "Δ_{W}",
              "Delta_W = (T^q g(Tz) - T g)/(T^q - T), a form for Gamma_0(T)");
      modular(f, {0, 1, -1}, 0, {}, "Delta_W", "Delta_W");  // weight q-1, type 0
      exported(f, "DeltaW", {true, "Delta_W", "Delta_W = (T^q g(Tz) - T g)/(T^q - T) = 1 + ..., level T", {}, false});
      f.level_t = true;  // T-degree at most n at S^n, as for g(Tz), E and T E(Tz)
      return f;
    case FormKind::ET:
      f = row(kind, "E_T", {"ET", "e_T"}, "E_T", "ET", "E_{T}/u", "E_T/u, E_T = E - T E(Tz), a form for Gamma_0(T)");
      modular(f, {0, 0, 2}, 1, {0, 0, 1}, "E_T/u (E_T = u (E_T/u))", "E_T");  // weight 2, type 1
      exported(f, "EToveru", {true, "E_T", "E_T = E - T E(Tz) = u + ..., level T", {0, 0, 1}, false});
      f.level_t = true;  // T-degree at most n at S^n, as for g(Tz), E and T E(Tz)
      return f;
    case FormKind::Eigenform:
      // A form of M_{k,m}: u^m F with F = g^a h~^b ... (h = -u h~); only F is stored, and
      // its classical u-expansion needs the type from the companion: none here.
      f = row(kind, "eigenform", {}, "eigenform", "eigenform", "eigenform",
              "an eigenform of a Hecke operator on M_{k,m}, a combination of g^a h^b");
      exported(f, "eigenform");
      f.modularity = Modularity::Holomorphic;
      f.computed = false;
      return f;
  }
  return f;
}

std::vector<FormDescriptor> build_descriptors() {
  std::vector<FormDescriptor> table;
  for (int k = 0; k <= static_cast<int>(last_form); ++k) table.push_back(row_of(static_cast<FormKind>(k)));
  return table;
}

}  // namespace

const std::vector<FormDescriptor>& form_descriptors() {
  static const std::vector<FormDescriptor> table = build_descriptors();
  return table;
}

const FormDescriptor& describe(FormKind kind) { return form_descriptors().at(static_cast<std::size_t>(kind)); }

std::string_view kind_name(FormKind kind) { return describe(kind).name; }

std::optional<FormKind> parse_kind(std::string_view text, bool any) {
  for (const auto& form : form_descriptors()) {
    if (!form.computed && !any) continue;
    if (text == form.name) return form.kind;
    for (auto alias : form.aliases)
      if (text == alias) return form.kind;
  }
  return std::nullopt;
}

std::string kind_aliases_text() {
  std::string text;
  for (const auto& form : form_descriptors()) {
    if (!form.computed) continue;
    text += text.empty() ? "" : ", ";
    text += std::string(form.name) + " (";
    for (std::size_t i = 0; i < form.aliases.size(); ++i) text += (i ? " " : "") + std::string(form.aliases[i]);
    text += ")";
  }
  return text;
}

bool kind_takes_d(FormKind kind) { return describe(kind).whole_degree != nullptr; }

std::string with_d(std::string_view text, int d) {
  constexpr std::string_view mark = "{d}";
  std::string result;
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(mark, at);
    result += text.substr(at, next - at);
    if (next == std::string_view::npos) return result;
    result += std::to_string(d);
    at = next + mark.size();
  }
}

std::string file_stem(FormKind kind, int d) { return with_d(describe(kind).file_stem, d); }

}  // namespace vgen
