#include "scratch_folder.h"

#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace test_files {
namespace {

namespace fs = std::filesystem;

// Gives the owner full rights on dir and every folder below it (not following
// links), so that remove_all can enter and empty them.
void unlock(const fs::path& dir) {
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::directory_iterator it(dir, ignored), end; it != end; it.increment(ignored))
    if (fs::is_directory(it->symlink_status(ignored))) unlock(it->path());
}

}  // namespace

void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_bytes(const fs::path& file) { return read_file(file).value_or(std::string()); }

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "velkor-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  unlock(path_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(path_)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_files
