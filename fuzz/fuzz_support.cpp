#include "fuzz_support.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fuzz_support {

Scratch_folder::Scratch_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velkor-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

Scratch_folder::~Scratch_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::abort();
}

}  // namespace fuzz_support
