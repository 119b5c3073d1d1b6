// Helpers of the velkor-gen tool tests: temporary folders, file contents, and
// series computed exactly with plain arithmetic over F_p[T] for fixtures.
#ifndef VELKOR_TOOL_TEST_SUPPORT_H
#define VELKOR_TOOL_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "series.h"

namespace tool_test {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> names() const;  // sorted, hidden files included

 private:
  std::string path_;
};

// A stream whose contents can be read back, for output written to a FILE*.
class CapturedStream {
 public:
  CapturedStream();
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::FILE* stream() const { return file_; }
  std::string text() const;

 private:
  std::FILE* file_;
};

// While alive, files may not grow beyond `bytes`: write() then fails with EFBIG,
// the way a full disk fails with ENOSPC.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long saved_soft_limit_;
  void (*saved_handler_)(int);
};

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);

// Builds a series from (power, [(coefficient byte, T-exponent)...]) lists.
struct Term {
  std::uint32_t power;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> coefficient;
};
vgen::Series make_series(const std::vector<Term>& terms);

// Exact truncated arithmetic in F_p[T][[S]], modulo S^length.
vgen::Series multiply_exact(const vgen::Series& a, const vgen::Series& b, std::uint32_t length, int p);
// num / den for den with constant term 1.
vgen::Series divide_exact(const vgen::Series& num, const vgen::Series& den, std::uint32_t length, int p);
// c(T) S^n -> c(T^q) S^(qn), dropping powers from length on.
vgen::Series frobenius_exact(const vgen::Series& a, int q, std::uint32_t length);
vgen::Series truncate(vgen::Series a, std::uint32_t length);

// For q prime: u = U_1 stands in for P_5, and U = U_1 (1 - S^((q-1) q^10)) for U; returns
// u, U^-1, h~ = Frob^2(U)/U and Delta~ = U Frob^3(U) / (Frob(U) Frob^2(U)) up to the
// catalogue bounds of q.
struct IdentityFixture {
  vgen::Series u, inverse, h, delta;
};
const IdentityFixture& identity_fixture(int q);

}  // namespace tool_test

#endif
