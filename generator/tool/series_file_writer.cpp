#include "series_file_writer.h"

#include <cstdint>

namespace vgen {
namespace {

void put_u16(std::string& out, std::size_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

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
  std::string out;
  out.reserve(encoded_size(series));
  put_u16(out, series.size());
  for (const auto& term : series) put_u32(out, term.power);
  for (const auto& term : series) {
    const TPolynomial& c = term.coefficient;
    put_u16(out, c.exponents.size());
    for (std::uint32_t e : c.exponents) put_u32(out, e);
    out.append(c.coefficients.begin(), c.coefficients.end());
  }
  return out;
}

}  // namespace vgen
