// Scratch folders and whole-file reads and writes for the tests.
#ifndef VELKOR_TESTS_SUPPORT_SCRATCH_FOLDER_H
#define VELKOR_TESTS_SUPPORT_SCRATCH_FOLDER_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_files {

// Creates or replaces file with bytes; std::runtime_error when that fails.
void write_bytes(const std::filesystem::path& file, const std::string& bytes);
// Whole content of file; nullopt when it cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& file);
// Whole content of file; empty when it cannot be opened.
std::string read_bytes(const std::filesystem::path& file);

// A fresh empty folder under the system's temporary folder, removed with everything
// in it on destruction, also where a test took permissions away.
class ScratchFolder {
 public:
  ScratchFolder();  // std::system_error when no folder can be made
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of name inside the folder.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const { write_bytes(path_ / name, bytes); }
  std::optional<std::string> read(const std::string& name) const { return read_file(path_ / name); }
  std::vector<std::string> names() const;  // sorted, hidden files included

 private:
  std::filesystem::path path_;
};

}  // namespace test_files

#endif
