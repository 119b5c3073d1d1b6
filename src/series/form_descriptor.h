// The forms velkor-gen computes, and the one table that says what each of them is:
// its spellings, its names in files and identifiers, its titles, its weight and
// type, how it is stored and how far its coefficients reach in T. Everything that
// depends on the form but not on its computation or its identity reads this table.
// A new form is added here (FormKind, last_form, its row in form_descriptor.cpp), in
// its computation (math/forms/form_computation.cpp, cli/series_pieces.cpp) and in its
// identity (verify/form_identities.cpp); -Wswitch names each of these switches.
#ifndef VELKOR_SERIES_FORM_DESCRIPTOR_H
#define VELKOR_SERIES_FORM_DESCRIPTOR_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vgen {

// The forms, all as series in S = u^(q-1) over F_p[T].
enum class FormKind {
  Product,         // U = prod_{a monic} f_a
  PartialFactor,   // U_d = prod_{deg a = d} f_a, a polynomial
  PartialProduct,  // P_d = U_0 ... U_d, a polynomial
  Inverse,         // U^-1
  H,               // h~ = U^(q^2-1); h = -u h~
  Delta,           // Delta~ = U^((q^2-1)(q-1)); Delta = -S Delta~
  E,               // E/u = 1 + S U'/U, the false Eisenstein series
  G,               // g = 1 - [1] S + ..., the Eisenstein series of weight q-1
  J,               // j = g^(q+1) / Delta = -g^(q+1) / (S Delta~), a Laurent series from -S^-1
  // The generators of the forms for Gamma_0(T) (math/level/level_forms.h), [1] = T^q - T:
  DeltaT,          // Delta_T = (g(Tz) - g) / [1] = S + ..., weight q-1, type 0
  DeltaW,          // Delta_W = (T^q g(Tz) - T g) / [1] = 1 + ..., weight q-1, type 0
  ET,              // E_T = E - T E(Tz) = u (1 + ...), weight 2, type 1; stored E_T/u
  // Not computed by name: written by `hecke-matrix --eigenform-output`, a combination of
  // g^a h^b in M_{k,m} with T_P f = lambda f, stored F for f = u^m F(S); its weight, type,
  // operator, eigenvalue and combination are in its companion (series/series_info.h).
  Eigenform,
};

// The last of FormKind: form_descriptors() holds the forms up to it.
constexpr FormKind last_form = FormKind::Eigenform;

// a q^2 + b q + c: a number that depends on q.
struct InQ {
  std::int64_t q2 = 0, q1 = 0, one = 0;
  std::int64_t at(int q) const { return (q2 * q + q1) * q + one; }
};

// The classical u-expansion of a form, as papers print it: sign u^shift F(u^(q-1)) for
// the stored F (h = -u h~, Delta = -S Delta~, E = u (E/u), g, j).
struct ClassicalForm {
  bool exists = false;            // the products U, U_d, P_d, U^-1 have none
  std::string_view stem;          // its identifier stem: "h", "Delta", "E", "g", "j"
  std::string_view description;   // for export headers: "h = -u h~, h~ = U^(q^2-1)"
  InQ shift;
  bool negated = false;
};

// How a form stands to the Drinfeld modular forms.
enum class Modularity {
  None,            // no modular form (U and its pieces, E)
  Holomorphic,     // a modular form, holomorphic at infinity
  PoleAtInfinity,  // modular, with a pole at infinity (j)
};

struct FormDescriptor {
  FormKind kind = FormKind::Product;
  std::string_view name;                  // the canonical spelling: "U_d", "h", "Delta"
  std::vector<std::string_view> aliases;  // other accepted spellings: "h~", "Delta~", ...
  // The stems of names, "{d}" standing for d: in the catalogue's file names ("U^-1",
  // "Delta~", "U{d}") and in identifiers usable in Sage, GP and Magma ("Uinv", "Delta").
  std::string_view file_stem;
  std::string_view identifier_stem;
  // The title of a plot, marked up: "_{x}" a subscript, "^{x}" a superscript, a leading
  // "~" a tilde over the (one) run.
  std::string_view title;
  std::string_view description;  // for export headers: "h~ = U^(q^2-1)", "{d}" for d
  // The export's default name stem of the stored form, saying its normalisation:
  // "htilde", "Deltatilde", "Eoveru", "j", "U{d}", "Uinv", "g".
  std::string_view export_stem;
  ClassicalForm classical;
  // Weight and type of the modular form f = u^u_power F, F the stored series (up to sign),
  // named `normalised` in messages and `symbol` in verdicts; only for modular forms.
  Modularity modularity = Modularity::None;
  InQ weight, u_power;
  int type = 0;  // taken mod q-1
  std::string_view normalised, symbol;
  int power_offset = 0;          // stored power n stands for S^(n + power_offset)
  bool leading_minus_one = false;  // the stored constant term is -1 (S j), not 1
  bool degree_bounded = true;    // the coefficient of S^n has T-degree at most n + degree_slack
  InQ degree_slack;
  // U_d and P_d: the degree of the whole polynomial (no overflow check); nullptr otherwise.
  std::uint64_t (*whole_degree)(int q, int d) = nullptr;
  // Its default extent for a catalogue q: S^(q^(k - 1 + extent_shift)), q^k Delta~'s.
  int extent_shift = 0;
  // A form for Gamma_0(T) (matrices with lower left entry divisible by T), not for
  // GL2(A): its companion says level T, weight and type.
  bool level_t = false;
  // Whether f(Tz) of this form can be asked for (`series KIND --at-Tz`): the modular
  // forms for GL2(A) holomorphic at infinity, and E.
  bool at_tz = false;
  // The power of S the stored series starts at, with coefficient 1 (Delta_T = S + ...).
  int leading_power = 0;
  // Whether `series KIND` computes it by name, and --kind, `hecke -q` and Python's series()
  // take it: every form but the eigenform, whose weight, type and combination only its
  // companion says (weight, type and u_power here are unset).
  bool computed = true;
};

// Every form, in the order of FormKind.
const std::vector<FormDescriptor>& form_descriptors();

const FormDescriptor& describe(FormKind kind);

// The canonical spelling: "U", "U_d", "P_d", "U^-1", "h", "Delta", "E", "g", "j",
// "Delta_T", "Delta_W", "E_T", "eigenform".
std::string_view kind_name(FormKind kind);

// A kind as users write it: the canonical spelling or an alias ("h~", "Delta~",
// "inverse", "Ud", ...); nullopt for anything else, and for a kind that is not computed
// (the eigenform) unless `any` (a companion's kind).
std::optional<FormKind> parse_kind(std::string_view text, bool any = false);

// Every accepted spelling of each computed kind, for --help: "U (product, u)", ...
std::string kind_aliases_text();

// Whether the kind needs d (U_d, P_d): the whole polynomials.
bool kind_takes_d(FormKind kind);

// The text with each "{d}" replaced by d.
std::string with_d(std::string_view text, int d);

// The file name stem of the form: "P5", "U2", "U^-1", "Delta~".
std::string file_stem(FormKind kind, int d);

}  // namespace vgen

#endif
