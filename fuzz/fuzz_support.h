// Small pieces both fuzz targets share: a private scratch folder, a stream
// buffer that swallows everything, and scoped redirection of a standard stream.
#ifndef VELKOR_FUZZ_SUPPORT_H
#define VELKOR_FUZZ_SUPPORT_H

#include <filesystem>
#include <ios>
#include <streambuf>
#include <string>

namespace fuzz_support {

// A fresh folder under the system's temp folder, removed with everything in it
// when the object goes; aborts when none can be made.
class Scratch_folder {
 public:
  Scratch_folder();
  ~Scratch_folder();
  Scratch_folder(const Scratch_folder&) = delete;
  Scratch_folder& operator=(const Scratch_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name as a string.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Accepts and drops every character, so output costs nothing and never fails.
class Null_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Points a standard stream at another buffer for one scope, with a clean state.
class Redirect {
 public:
  Redirect(std::ios& stream, std::streambuf* buffer)
      : stream_(stream), saved_(stream.rdbuf(buffer)) {
    stream_.clear();
  }
  ~Redirect() {
    stream_.rdbuf(saved_);
    stream_.clear();
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  std::ios& stream_;
  std::streambuf* saved_;
};

// Writes bytes to a file, replacing it; aborts on failure (the fuzzer's own
// scratch files must always be writable).
void write_file(const std::string& name, const std::string& bytes);

// Whole content of a file; false when it cannot be opened or read.
bool read_file(const std::string& name, std::string& bytes);

}  // namespace fuzz_support

#endif
