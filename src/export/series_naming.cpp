#include "export/series_naming.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

namespace vgen {
namespace {

// The name of the form before its q: what the default name says of the series.
std::string form_stem(const SeriesInfo& info) {
  const FormDescriptor& form = describe(info.kind);
  return with_d(info.normalisation == Normalisation::Classical ? form.classical.stem : form.export_stem, info.d);
}

// Words the three systems reserve or hold as constants, and the series' variables.
constexpr std::array<std::string_view, 60> kReserved = {
    // Python and Sage
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del",
    "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda",
    "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield",
    // PARI/GP constants and control words
    "I", "Pi", "Euler", "Catalan", "O", "my", "local", "next", "until",
    // Magma
    "cat", "div", "do", "end", "eq", "function", "load", "mod", "procedure", "then", "where", "delete",
    // the variables of the series
    "T", "S", "u"};

}  // namespace

std::string default_export_name(const SeriesInfo& info) {
  // An eigenform is named by what its companion says of it: "eigenform_T_T_22_1_3".
  if (info.kind == FormKind::Eigenform) return series_identifier(info);
  std::string name = form_stem(info) + (info.at_tz ? "atTz" : "") + "_" + std::to_string(info.q);
  if (!info.hecke_operator.empty()) name = operator_identifier(info.hecke_operator) + "_" + name;
  return name;
}

std::string export_name(const SeriesInfo& info) { return info.name.empty() ? default_export_name(info) : info.name; }

std::optional<std::string> export_name_problem(std::string_view name) {
  const auto quoted = "--name " + std::string(name) + ": ";
  if (name.empty() || name.size() > 64 || !std::isalpha(static_cast<unsigned char>(name.front())) ||
      !std::all_of(name.begin(), name.end(),
                   [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); }))
    return quoted + "a name is a letter, then letters, digits and _ (at most 64), as Sage, GP and Magma all take it";
  if (std::find(kReserved.begin(), kReserved.end(), name) != kReserved.end())
    return quoted + "Sage, GP or Magma reserve that word, or it names a variable of the series (T, S, u)";
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.rfind("velkor", 0) == 0) return quoted + "names beginning with velkor are the scripts' own helpers";
  return std::nullopt;
}

std::optional<Normalisation> parse_normalisation(std::string_view text) {
  if (text == "tilde") return Normalisation::Tilde;
  if (text == "classical") return Normalisation::Classical;
  return std::nullopt;
}

std::string_view normalisation_name(Normalisation normalisation) {
  return normalisation == Normalisation::Classical ? "classical" : "tilde";
}

std::vector<std::string> normalisation_names() { return {"tilde", "classical"}; }

std::string normalisation_help() {
  return "tilde (the default: the forms as stored, in S: h~, Delta~, E/u, g, j) or classical (the "
         "u-expansions as papers print them: h = -u h~, Delta = -S Delta~, E = u (E/u), g, j, in u)";
}

std::string_view series_variable(const SeriesInfo& info) {
  return info.normalisation == Normalisation::Classical ? "u" : "S";
}

namespace {

const ClassicalForm& classical_form(const SeriesInfo& info) {
  if (const auto problem = classical_problem(info)) throw NormalisationError(*problem);
  return describe(info.kind).classical;
}

}  // namespace

std::optional<std::string> classical_problem(const SeriesInfo& info) {
  if (info.kind == FormKind::Eigenform)
    return "an eigenform is written as F with u^type F(S) its expansion; its companion names the type: leave out "
           "--normalisation classical";
  if (describe(info.kind).classical.exists) return std::nullopt;
  return std::string(kind_name(info.kind)) +
         " is a product in S with no classical normalisation: leave out --normalisation classical";
}

std::int64_t classical_power(const SeriesInfo& tilde_info, std::int64_t power) {
  return static_cast<std::int64_t>(tilde_info.q - 1) * power + classical_form(tilde_info).shift.at(tilde_info.q);
}

Series classical_expansion(SeriesView series, SeriesInfo& info) {
  if (info.normalisation == Normalisation::Classical) return Series(series.begin(), series.end());
  const ClassicalForm& form = classical_form(info);
  const std::int64_t shift = form.shift.at(info.q);
  const std::int64_t step = info.q - 1;
  const std::int64_t lowest = step * info.power_offset + shift;
  const std::int64_t offset = std::min<std::int64_t>(lowest, 0);
  const std::int64_t precision = step * (static_cast<std::int64_t>(info.precision) + 1) + shift - 1;
  if (precision - offset > std::numeric_limits<std::uint32_t>::max())
    throw NormalisationError("the classical form reaches u^" + std::to_string(precision) +
                             ", beyond the 32-bit powers an export holds");
  Series expansion;
  expansion.reserve(series.size());
  for (const SeriesTerm& term : series) {
    SeriesTerm t = term;
    t.power = static_cast<std::uint32_t>(step * (static_cast<std::int64_t>(term.power) + info.power_offset) +
                                         shift - offset);
    if (form.negated && info.p != 2)
      for (auto& c : t.coefficient.coefficients) c = static_cast<std::uint8_t>(info.p - c);
    expansion.push_back(std::move(t));
  }
  info.normalisation = Normalisation::Classical;
  info.precision = static_cast<std::uint64_t>(precision);
  info.power_offset = static_cast<int>(offset);
  return expansion;
}

}  // namespace vgen
