#include "format/series_file_reader.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>

#include "io/file_status.h"

namespace vgen {

SeriesLayoutError::SeriesLayoutError(std::uint64_t offset, const std::string& reason)
    : std::runtime_error("offset " + std::to_string(offset) + ": " + reason),
      offset_(offset),
      reason_(reason) {}

namespace {

// Where the bytes come from: a whole image in memory, or a file read block by block.
class ByteSource {
 public:
  explicit ByteSource(std::string_view image) : window_(image), size_(image.size()) {}
  ByteSource(std::FILE* file, std::uint64_t size, std::string path, const BlockSink* blocks = nullptr)
      : size_(size), file_(file), path_(std::move(path)), block_(1 << 16, '\0'), blocks_(blocks) {}

  std::uint64_t size() const { return size_; }

  // The next byte; the caller has made sure (by the size) that one is there.
  std::uint8_t next() {
    if (at_ == window_.size()) refill();
    return static_cast<std::uint8_t>(window_[at_++]);
  }

  // The next `count` bytes in one piece, valid until the next call; the caller has made
  // sure (by the size) that they are there. In place where the block holds them, else
  // gathered across blocks.
  const std::uint8_t* take(std::size_t count) {
    if (window_.size() - at_ >= count) {
      const char* first = window_.data() + at_;
      at_ += count;
      return reinterpret_cast<const std::uint8_t*>(first);
    }
    gathered_.clear();
    while (gathered_.size() < count) {
      if (at_ == window_.size()) refill();
      const std::size_t part = std::min(count - gathered_.size(), window_.size() - at_);
      gathered_.append(window_.data() + at_, part);
      at_ += part;
    }
    return reinterpret_cast<const std::uint8_t*>(gathered_.data());
  }

 private:
  void refill() {
    const std::size_t got = file_ ? std::fread(block_.data(), 1, block_.size(), file_) : 0;
    if (got == 0)
      throw SeriesFileError("cannot read " + path_ + ": " +
                            (file_ && std::ferror(file_) ? std::strerror(errno) : "the file shrank while being read"));
    window_ = std::string_view(block_.data(), got);
    at_ = 0;
    if (blocks_) (*blocks_)(window_);
  }

  std::string_view window_;
  std::size_t at_ = 0;
  std::uint64_t size_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string block_;
  std::string gathered_;
  const BlockSink* blocks_ = nullptr;
};

// Reads little-endian fields, failing with the position of a short read.
class Cursor {
 public:
  explicit Cursor(ByteSource& bytes) : bytes_(bytes) {}

  std::uint64_t position() const { return position_; }
  bool at_end() const { return position_ == bytes_.size(); }

  bool has(std::uint64_t count) const { return bytes_.size() - position_ >= count; }

  // Fails unless `count` more bytes are present, naming what was expected.
  void require(std::uint64_t count, const char* what) const {
    if (bytes_.size() - position_ < count)
      throw SeriesLayoutError(bytes_.size(), std::string("file ends inside ") + what);
  }

  std::uint16_t u16() {
    const std::uint16_t low = u8();
    return static_cast<std::uint16_t>(low | (u8() << 8));
  }

  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return v;
  }

  std::uint8_t u8() {
    ++position_;
    return bytes_.next();
  }

  // The next `count` bytes (ByteSource::take), after require(count, ..).
  const std::uint8_t* bytes(std::size_t count) {
    position_ += count;
    return bytes_.take(count);
  }

 private:
  ByteSource& bytes_;
  std::uint64_t position_ = 0;
};

std::uint32_t little_endian_u32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

// Exponents must rise strictly; `kind` names them in the message. The caller has
// required the 4 `count` bytes.
void read_ascending(Cursor& in, std::vector<std::uint32_t>& out, std::size_t count, const char* kind) {
  out.resize(count);
  const std::uint64_t first_at = in.position();
  const std::uint8_t* b = in.bytes(4 * count);
  bool rising = true;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = little_endian_u32(b + 4 * i);
    rising &= i == 0 || out[i] > out[i - 1];
  }
  if (rising) return;
  for (std::size_t i = 1; i < count; ++i)
    if (out[i] <= out[i - 1])
      throw SeriesLayoutError(first_at + 4 * i, std::string(kind) + "-exponent " + std::to_string(out[i]) +
                                                    " not above the previous one, " + std::to_string(out[i - 1]));
}

void read_coefficient(Cursor& in, std::uint32_t power, int p, TPolynomial& c) {
  const auto of = [power] { return "the coefficient record of S^" + std::to_string(power); };
  if (!in.has(2)) in.require(2, (of() + ", at its term count").c_str());
  const std::uint64_t count_at = in.position();
  const std::uint16_t count = in.u16();
  if (count == 0) throw SeriesLayoutError(count_at, of() + " has no terms (zero coefficients are not stored)");
  if (!in.has(4ull * count)) in.require(4ull * count, (of() + ", in its T-exponents").c_str());
  read_ascending(in, c.exponents, count, "T");
  if (!in.has(count)) in.require(count, (of() + ", in its coefficient bytes").c_str());
  const std::uint64_t first_at = in.position();
  const std::uint8_t* b = in.bytes(count);
  // Bytes 1 .. p-1 (any but 0 for p = 0), checked for the record at once.
  const unsigned limit = p > 0 && p < 256 ? static_cast<unsigned>(p) : 256;
  bool valid = true;
  for (std::size_t i = 0; i < count; ++i) valid &= (b[i] != 0) & (b[i] < limit);
  if (!valid) {
    for (std::size_t i = 0; i < count; ++i) {
      if (b[i] == 0)
        throw SeriesLayoutError(first_at + i, "zero coefficient byte at T^" + std::to_string(c.exponents[i]) + " in " + of());
      if (p > 0 && b[i] >= p)
        throw SeriesLayoutError(first_at + i, "coefficient byte " + std::to_string(b[i]) + " at T^" +
                                                  std::to_string(c.exponents[i]) + " in " + of() +
                                                  " is not below p = " + std::to_string(p));
    }
  }
  c.coefficients.assign(b, b + count);
}

// One term in memory at a time: the S-exponents, then each record in turn.
void decode(ByteSource& bytes, int p, const TermSink& sink) {
  Cursor in(bytes);
  in.require(2, "the term count");
  const std::uint16_t count = in.u16();
  in.require(4ull * count, "the S-exponents");
  std::vector<std::uint32_t> powers;
  read_ascending(in, powers, count, "S");
  SeriesTerm term;
  for (std::size_t j = 0; j < count; ++j) {
    term.power = powers[j];
    read_coefficient(in, powers[j], p, term.coefficient);
    sink(term);
  }
  if (!in.at_end())
    throw SeriesLayoutError(in.position(), std::to_string(bytes.size() - in.position()) +
                                               " bytes after the last coefficient record");
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void decode_series_terms(std::string_view bytes, int p, const TermSink& sink) {
  ByteSource source(bytes);
  decode(source, p, sink);
}

Series decode_series(std::string_view bytes, int p) {
  Series series;
  decode_series_terms(bytes, p, [&](const SeriesTerm& term) { series.push_back(term); });
  return series;
}

namespace {

// The file at path opened for reading, after the checks every reader makes: it exists,
// is a regular file, and is no larger than any series data file can be.
std::unique_ptr<std::FILE, FileCloser> open_series_file(const std::string& path, std::uint64_t& size) {
  const FileStatus status = file_status(path);
  if (status.kind == FileKind::Absent || status.kind == FileKind::Unknown)
    throw SeriesFileError("cannot open " + path + ": " + describe(status));
  if (status.kind != FileKind::Regular) throw SeriesFileError("cannot read " + path + ": " + describe(status));
  if (status.size > max_series_file_bytes)
    throw SeriesFileError("refusing " + path + ": " + std::to_string(status.size) +
                          " bytes, more than any series data file can hold (" +
                          std::to_string(max_series_file_bytes) + ")");
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw SeriesFileError("cannot open " + path + ": " + std::strerror(errno));
  size = status.size;
  return file;
}

// Bytes beyond the size the layout was checked against: the file grew meanwhile.
void expect_end(std::FILE* file, const std::string& path) {
  if (std::fgetc(file) != EOF) throw SeriesFileError("cannot read " + path + ": the file changed while being read");
}

void scan_file(const std::string& path, int p, const TermSink& sink, const BlockSink* blocks) {
  std::uint64_t size = 0;
  const auto file = open_series_file(path, size);
  ByteSource source(file.get(), size, path, blocks);
  decode(source, p, sink);
  expect_end(file.get(), path);
}

}  // namespace

void scan_series_file(const std::string& path, int p, const TermSink& sink) { scan_file(path, p, sink, nullptr); }

void scan_series_file(const std::string& path, int p, const TermSink& sink, const BlockSink& blocks) {
  scan_file(path, p, sink, &blocks);
}

std::uint64_t series_file_size(const std::string& path) {
  std::uint64_t size = 0;
  open_series_file(path, size);
  return size;
}

std::string read_file_bytes(const std::string& path) {
  std::uint64_t size = 0;
  const auto file = open_series_file(path, size);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    throw SeriesFileError("cannot read " + path + ": " +
                          (std::ferror(file.get()) ? std::strerror(errno) : "the file changed while being read"));
  expect_end(file.get(), path);
  return bytes;
}

Series read_series_file(const std::string& path, int p) {
  Series series;
  scan_series_file(path, p, [&](const SeriesTerm& term) { series.push_back(term); });
  return series;
}

}  // namespace vgen
