// The properties a catalogue file has beyond a well-formed layout: constant term 1,
// the degree bound in T, and the extent of its entry.
#ifndef VELKOR_GENERATOR_SERIES_PROPERTIES_H
#define VELKOR_GENERATOR_SERIES_PROPERTIES_H

#include <optional>
#include <string>

#include "catalogue.h"
#include "series.h"

namespace vgen {

// The first property the series breaks, as a short sentence, or nothing:
// it must have the constant term 1, the coefficient of S^n of T-degree at most n,
// and end at the entry's last power (P_5, U_d: exactly there; the others: not beyond).
std::optional<std::string> property_violation(const CatalogueEntry& entry, const Series& series);

}  // namespace vgen

#endif
