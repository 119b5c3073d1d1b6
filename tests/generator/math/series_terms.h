// vgen::Series written out as term lists, for fixtures of the math and tool tests.
#ifndef VELKOR_TESTS_GENERATOR_MATH_SERIES_TERMS_H
#define VELKOR_TESTS_GENERATOR_MATH_SERIES_TERMS_H

#include <cstdint>
#include <utility>
#include <vector>

#include "series.h"

namespace vtest {

// One term: the power of S and its coefficient as (coefficient byte, T-exponent)
// pairs, taken as given (unsorted or empty coefficients too).
struct Term {
  std::uint32_t power;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> coefficient;
};

vgen::Series make_series(const std::vector<Term>& terms);

}  // namespace vtest

#endif
