#include "series/series_info.h"

#include <cctype>
#include <ctime>

namespace vgen {

SeriesInfo form_info(FormKind kind, int q, int p) {
  SeriesInfo info;
  info.kind = kind, info.q = q, info.p = p;
  info.power_offset = describe(kind).power_offset;
  return info;
}

SeriesInfo catalogue_info(const CatalogueEntry& entry) {
  SeriesInfo info = form_info(entry.kind, entry.q, entry.p);
  info.precision = last_power(entry);
  info.source = "catalogue entry " + entry.name;
  info.d = entry.d;
  info.whole_polynomial = kind_takes_d(entry.kind);
  return info;
}

std::string operator_identifier(std::string_view op) {
  std::string stem;
  for (char c : op) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') stem += c;
    else if (c == '+') stem += 'p';
    else if (c == '-') stem += 'm';
  }
  return stem;
}

std::string series_identifier(const SeriesInfo& info) {
  if (info.kind == FormKind::Eigenform && info.eigenform)
    return std::string(describe(info.kind).identifier_stem) + "_" + operator_identifier(info.eigenform->hecke_operator) +
           "_" + std::to_string(info.eigenform->weight) + "_" + std::to_string(info.eigenform->type) + "_" +
           std::to_string(info.q);
  return with_d(describe(info.kind).identifier_stem, info.d) + (info.at_tz ? "atTz" : "") + "_" +
         std::to_string(info.q);
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace vgen
