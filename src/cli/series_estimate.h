// What a `series` run will hold and write, bounded before it starts: every coefficient
// of S^n dense up to its T-degree bound (n; q n for g, q (n+1) for j, observed for every
// series of the catalogue) in the T^e with e = n modulo q-1 (the forms are balanced),
// over the powers of S the series can reach (for U_d and P_d from their degrees,
// series/product_degrees.h). An upper bound, not a forecast: the series measured hold
// from 1/2 down to 1/400000 of its T-terms (docs/guide/series.md).
#ifndef VELKOR_CLI_SERIES_ESTIMATE_H
#define VELKOR_CLI_SERIES_ESTIMATE_H

#include <cstdint>
#include <string>

#include "series/series_info.h"

namespace vgen {

struct SeriesSizeBound {
  double terms = 0;         // T-terms at most
  double output_bytes = 0;  // in the chosen format
  double memory_bytes = 0;  // the computation's peak
  double powers = 0;        // powers of S it may hold
};

// Output beyond this is large: the run is announced, and refused onto a terminal.
constexpr double kLargeOutputBytes = 1e9;

// binary: the velkor layout (5 bytes a term) rather than text (about 6 bytes and the
// digits of the exponent a term).
SeriesSizeBound series_size_bound(const SeriesInfo& info, bool binary);

// The machine's physical memory in bytes (0 if unknown).
std::uint64_t machine_memory();

// The lines announcing a large run, or empty when it is neither large in output (when
// `writes` is set) nor beyond `memory` (0: unknown, never beyond).
std::string large_run_notice(const std::string& title, const SeriesSizeBound& bound, bool binary, bool writes,
                             std::uint64_t memory);

// The line warning that the velkor layout cannot hold as many non-zero coefficients as
// the series may have (only the computation tells), or empty.
std::string velkor_layout_notice(const std::string& title, const SeriesSizeBound& bound);

}  // namespace vgen

#endif
