// Exact computation of the series of one catalogue entry.
#ifndef VELKOR_GENERATOR_SERIES_COMPUTATION_H
#define VELKOR_GENERATOR_SERIES_COMPUTATION_H

#include <functional>
#include <string_view>

#include "../catalogue.h"
#include "../series.h"

namespace vgen {

// Called with a short name of each stage as the computation enters it
// (for instance "Moore determinant", "U^-1"); may be empty.
using StageReport = std::function<void(std::string_view stage)>;

// The series of the entry, exactly, up to and including last_power(entry):
// non-zero coefficients only, powers and T-exponents strictly ascending,
// coefficient bytes in 1..p-1. Thread-safe: entries may be computed in parallel.
Series compute_series(const CatalogueEntry& entry, const StageReport& report = {});

}  // namespace vgen

#endif
