// What a series holds: its form, q, extent and provenance. Catalogue files are
// known by their name; any other file (from `velkor-gen series`) carries the same
// facts in a companion file beside it (format/companion.h).
#ifndef VELKOR_SERIES_SERIES_INFO_H
#define VELKOR_SERIES_SERIES_INFO_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "series/catalogue.h"
#include "series/form_descriptor.h"
#include "series/prime_power.h"  // prime_power_characteristic

namespace vgen {

// How an export writes a form: as stored, a series in S = u^(q-1) with the forms
// h~, Delta~, E/u, g and j (Tilde); or as the u-expansion papers print, h = -u h~,
// Delta = -S Delta~, E = u (E/u), g, j, in u (Classical; FormDescriptor::classical).
enum class Normalisation { Tilde, Classical };

// A form u^m F of M_{k,m} (GL2(F_q[T])) written as a combination of g and h, not a form of
// the table: an eigenform of `hecke-matrix`, T_P f = lambda f. Its companion names them.
struct EigenformInfo {
  int weight = 0;
  int type = 0;                 // 0..q-2 (0 for q = 2): the series F stands for u^type F
  std::string hecke_operator;   // "T_(T^2 + 1)"
  std::string eigenvalue;       // lambda in F_p[T], as "T^22 + 2 T^4"
  std::string combination;      // "g^9 h + (T^9 + 2 T^3) g^5 h^3 + ..."
};

struct SeriesInfo {
  FormKind kind = FormKind::Product;
  int q = 0;
  int p = 0;                      // the characteristic of q
  int d = 0;                      // U_d and P_d only
  std::uint64_t precision = 0;    // exact through S^precision; a whole polynomial: its degree
  bool whole_polynomial = false;  // U_d or P_d not truncated: no O-term
  int power_offset = 0;           // stored power n stands for S^(n + power_offset), as the
                                  // form is stored: describe(kind).power_offset
  bool at_tz = false;             // the series is f(Tz) of the form f = `kind`, a form for
                                  // Gamma_0(T) (describe(kind).at_tz)
  std::string hecke_operator;     // "T_(T^2 + 1)": the series is that operator's image of the
                                  // form `kind` (in its normalisation); empty: the form itself
  // Set exactly when `kind` is FormKind::Eigenform: what that eigenform is.
  std::optional<EigenformInfo> eigenform;
  // How an export presents the series (never stored in a series data file): Classical
  // means the stored power n stands for u^(n + power_offset), the terms already
  // converted (export/series_naming.h); `name` is the identifier the scripts define,
  // empty for the default one.
  Normalisation normalisation = Normalisation::Tilde;
  std::string name;
  // Provenance, as far as known.
  std::string program;            // "velkor-gen 0.1.0"
  std::string source;             // the command line, or "catalogue entry h_3"
  std::string created;            // UTC, ISO 8601; empty if unknown
};

// A companion that cannot be read or does not describe a series.
class SeriesInfoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A series of the form for q (p its characteristic), stored as the form is: nothing
// else set.
SeriesInfo form_info(FormKind kind, int q, int p);

// The facts of a catalogue entry (no provenance but its name as source).
SeriesInfo catalogue_info(const CatalogueEntry& entry);

// A short name for the series, derived as the catalogue names it: "h_3", "Delta_5",
// "U2_7", "P5_3", "Uinv_3", "E_3", "g_3", "j_3", "U_11", "gatTz_3" (g(Tz)); an eigenform by
// its operator, weight and type, "eigenform_T_T_22_1_3". Usable as an identifier in Sage,
// GP and Magma.
std::string series_identifier(const SeriesInfo& info);

// "T_(T^2 + 1)" as a piece of an identifier: "T_T2p1" (+ becomes p, - m; brackets, powers
// and spaces go).
std::string operator_identifier(std::string_view op);

// Whether the series is the form `kind` itself, whose properties and identities apply:
// neither the image of an operator nor an eigenform of M_{k,m}.
inline bool is_form_itself(const SeriesInfo& info) {
  return info.hecke_operator.empty() && info.kind != FormKind::Eigenform;
}

// The current UTC time, ISO 8601 ("2026-12-24T01:40:00Z").
std::string utc_now();

}  // namespace vgen

#endif
