#include "series_file_writer.h"

#include <cstdint>
#include <cstring>

namespace vgen {
namespace {

void require_count(std::size_t count, const std::string& what) {
  if (count > max_stored_terms)
    throw SeriesEncodingError(what + " has " + std::to_string(count) +
                              " terms; the file layout holds at most 65535");
}

}  // namespace

std::size_t encoded_size(const Series& series) {
  std::size_t size = 2 + 4 * series.size();
  for (const auto& term : series) size += 2 + 5 * term.coefficient.exponents.size();
  return size;
}

std::string encode_series(const Series& series) {
  require_count(series.size(), "the series");
  for (const auto& term : series) {
    require_count(term.coefficient.exponents.size(),
                  "the coefficient of S^" + std::to_string(term.power));
    if (term.coefficient.coefficients.size() != term.coefficient.exponents.size())
      throw SeriesEncodingError("the coefficient of S^" + std::to_string(term.power) + " has " +
                                std::to_string(term.coefficient.exponents.size()) + " exponents but " +
                                std::to_string(term.coefficient.coefficients.size()) + " bytes");
  }
  // Written in place: the layout is little-endian, and on a little-endian machine each
  // coefficient's exponents are one copy.
  std::string out(encoded_size(series), '\0');
  char* at = out.data();
  const auto put = [&at](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *at++ = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(series.size(), 2);
  for (const auto& term : series) put(term.power, 4);
  for (const auto& term : series) {
    const TPolynomial& c = term.coefficient;
    put(c.exponents.size(), 2);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (!c.exponents.empty()) std::memcpy(at, c.exponents.data(), 4 * c.exponents.size());
    at += 4 * c.exponents.size();
#else
    for (std::uint32_t e : c.exponents) put(e, 4);
#endif
    if (!c.coefficients.empty()) std::memcpy(at, c.coefficients.data(), c.coefficients.size());
    at += c.coefficients.size();
  }
  return out;
}

}  // namespace vgen
