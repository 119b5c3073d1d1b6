#include "series_file_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace vgen {

SeriesLayoutError::SeriesLayoutError(std::uint64_t offset, const std::string& reason)
    : std::runtime_error("offset " + std::to_string(offset) + ": " + reason),
      offset_(offset),
      reason_(reason) {}

namespace {

// Reads little-endian fields from the image, failing with the position of a short read.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  std::uint64_t position() const { return position_; }
  bool at_end() const { return position_ == bytes_.size(); }

  // Fails unless `count` more bytes are present, naming what was expected.
  void require(std::uint64_t count, const char* what) const {
    if (bytes_.size() - position_ < count)
      throw SeriesLayoutError(bytes_.size(), std::string("file ends inside ") + what);
  }

  std::uint16_t u16() {
    std::uint16_t v = static_cast<std::uint16_t>(byte_at(0) | (byte_at(1) << 8));
    position_ += 2;
    return v;
  }

  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | byte_at(i);
    position_ += 4;
    return v;
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(bytes_[position_++]); }

 private:
  std::uint32_t byte_at(int i) const { return static_cast<std::uint8_t>(bytes_[position_ + i]); }

  std::string_view bytes_;
  std::uint64_t position_ = 0;
};

// Exponents must rise strictly; `kind` names them in the message.
void read_ascending(Cursor& in, std::vector<std::uint32_t>& out, std::size_t count, const char* kind) {
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = in.position();
    out[i] = in.u32();
    if (i > 0 && out[i] <= out[i - 1])
      throw SeriesLayoutError(at, std::string(kind) + "-exponent " + std::to_string(out[i]) +
                                      " not above the previous one, " + std::to_string(out[i - 1]));
  }
}

void read_coefficient(Cursor& in, std::uint32_t power, int p, TPolynomial& c) {
  const std::string of = "the coefficient record of S^" + std::to_string(power);
  in.require(2, (of + ", at its term count").c_str());
  const std::uint64_t count_at = in.position();
  const std::uint16_t count = in.u16();
  if (count == 0) throw SeriesLayoutError(count_at, of + " has no terms (zero coefficients are not stored)");
  in.require(4ull * count, (of + ", in its T-exponents").c_str());
  read_ascending(in, c.exponents, count, "T");
  in.require(count, (of + ", in its coefficient bytes").c_str());
  c.coefficients.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = in.position();
    const std::uint8_t b = in.u8();
    if (b == 0)
      throw SeriesLayoutError(at, "zero coefficient byte at T^" + std::to_string(c.exponents[i]) +
                                      " in " + of);
    if (p > 0 && b >= p)
      throw SeriesLayoutError(at, "coefficient byte " + std::to_string(b) + " at T^" +
                                      std::to_string(c.exponents[i]) + " in " + of +
                                      " is not below p = " + std::to_string(p));
    c.coefficients[i] = b;
  }
}

}  // namespace

Series decode_series(std::string_view bytes, int p) {
  Cursor in(bytes);
  in.require(2, "the term count");
  const std::uint16_t count = in.u16();
  in.require(4ull * count, "the S-exponents");
  std::vector<std::uint32_t> powers;
  read_ascending(in, powers, count, "S");
  Series series(count);
  for (std::size_t j = 0; j < count; ++j) {
    series[j].power = powers[j];
    read_coefficient(in, powers[j], p, series[j].coefficient);
  }
  if (!in.at_end())
    throw SeriesLayoutError(in.position(), std::to_string(bytes.size() - in.position()) +
                                               " bytes after the last coefficient record");
  return series;
}

std::string read_file_bytes(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw SeriesFileError("cannot open " + path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw SeriesFileError("cannot read " + path + ": not a regular file");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw SeriesFileError("cannot open " + path + ": " + std::strerror(errno));
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.gcount() != static_cast<std::streamsize>(bytes.size()) || file.peek() != EOF)
    throw SeriesFileError("cannot read " + path + ": read error, or the file changed while being read");
  return bytes;
}

Series read_series_file(const std::string& path, int p) { return decode_series(read_file_bytes(path), p); }

}  // namespace vgen
