#include "series_properties.h"

namespace vgen {
namespace {

bool ends_exactly_at_last_power(SeriesKind kind) {
  return kind == SeriesKind::ProductP5 || kind == SeriesKind::PartialProduct;
}

std::string s_power(std::uint64_t n) { return "S^" + std::to_string(n); }

}  // namespace

std::optional<std::string> property_violation(const CatalogueEntry& entry, const Series& series) {
  if (series.empty()) return "holds no terms";
  const SeriesTerm& constant = series.front();
  if (constant.power != 0 || constant.coefficient.exponents != std::vector<std::uint32_t>{0} ||
      constant.coefficient.coefficients != std::vector<std::uint8_t>{1})
    return "the constant term is not 1";
  for (std::size_t j = 0; j < series.size(); ++j) {
    const std::uint32_t t_degree = series[j].coefficient.exponents.back();
    if (t_degree > series[j].power)
      return "the coefficient of " + s_power(series[j].power) + " (term " + std::to_string(j) +
             ") has T-degree " + std::to_string(t_degree) + ", above " + std::to_string(series[j].power);
  }
  const std::uint64_t last = series.back().power, bound = last_power(entry);
  if (last > bound) return "reaches " + s_power(last) + ", beyond its last power " + s_power(bound);
  if (ends_exactly_at_last_power(entry.kind) && last != bound)
    return "ends at " + s_power(last) + ", but its degree is " + std::to_string(bound);
  return std::nullopt;
}

}  // namespace vgen
