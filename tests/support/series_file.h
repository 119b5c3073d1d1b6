// Series data files built byte by byte for the tests, independent of the viewer's
// loader and of the generator's writer.
#ifndef VELKOR_TESTS_SUPPORT_SERIES_FILE_H
#define VELKOR_TESTS_SUPPORT_SERIES_FILE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_files {

// One stored term of a series: the power of S and its coefficient polynomial in T
// as (T-exponent, coefficient byte) pairs, in storage order.
struct Term {
  std::uint32_t s_exponent;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> coefficient;
};

// The bytes of a series data file holding terms: 16-bit term count, the S-exponent
// block, then one record per term; all little-endian. Terms are taken as given, so
// unsorted or inconsistent series can be written too.
std::string series_file(const std::vector<Term>& terms);

}  // namespace test_files

#endif
