// Fuzz target: arbitrary bytes as the standard input of the whole dialog. Every run
// starts in a scratch folder holding the same few data files under catalogue names
// (valid, cut short, empty, hostile, and a folder), so that loads succeed, fail and
// replace one another. '/' in the input becomes '_', so that a file name is a
// single name inside the scratch folder ("." and ".." are folders and fail to
// open). The dialog ends at the end of the input, so every run ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialog_harness.h"
#include "dialog_texts.h"
#include "in_process.h"
#include "velkor.h"

namespace {

namespace fs = std::filesystem;
using dialog_test::series_file;
using dialog_test::StreamRedirect;

using Files = std::vector<std::pair<std::string, std::string>>;

Files data_files() {
  return {
      {"P5_2", dialog_test::kExample},
      {"U^-1_2", dialog_test::kTruncated},
      {"U2_3", dialog_test::kEmptySeries},
      // unsorted S-exponents, the last one a power of 3
      {"Delta~_3", series_file({{9, {{0, 1}}}, {2, {{4, 3}}}, {3, {{1, 1}}}, {2187, {{1, 2}}}})},
      // records without terms, zero and repeated T-exponents, zero bytes
      {"h_3", series_file({{0, {}}, {3, {{7, 0}, {7, 2}, {0, 1}}}, {6, {}}})},
      // a degree of 2^31 and more: negative as a signed value
      {"P5_3", series_file({{1, {{0, 1}}}, {0x80000000u, {{0xFFFFFFFFu, 1}}}})},
      // 65535 terms announced, one S-exponent present
      {"U2_2", std::string("\xFF\xFF\x01\x00\x00\x00", 6)},
      // one term whose record announces 65535 T-terms and holds two
      {"U3_2", std::string("\x01\x00\x04\x00\x00\x00\xFF\xFF\x01\x00\x00\x00\x02\x00\x00\x00", 16)},
  };
}

const char* const kFolderUnderACatalogueName = "h_4";

struct Scene {
  dialog_test::ScratchDir folder;
  Files files = data_files();
};

Scene& scene() {
  static Scene instance;
  return instance;
}

// Puts the folder back as every run finds it: exports removed, data files restored.
// Files are rewritten only when an export replaced them, which keeps runs fast.
void reset(const Scene& s) {
  std::vector<fs::path> extra;
  for (const auto& entry : fs::directory_iterator(s.folder.path())) {
    const std::string name = entry.path().filename().string();
    const bool kept = name == kFolderUnderACatalogueName ||
                      std::any_of(s.files.begin(), s.files.end(),
                                  [&](const auto& f) { return f.first == name; });
    if (!kept) extra.push_back(entry.path());
  }
  for (const auto& p : extra) fs::remove_all(p);
  for (const auto& [name, bytes] : s.files)
    if (s.folder.read(name) != bytes) s.folder.write(name, bytes);
  fs::create_directory(s.folder.path() / kFolderUnderACatalogueName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scene& s = scene();
  reset(s);
  std::string input(reinterpret_cast<const char*>(data), size);
  std::replace(input.begin(), input.end(), '/', '_');

  std::istringstream answers(input);
  dialog_test::NullBuffer null;
  StreamRedirect in(std::cin, answers.rdbuf());
  StreamRedirect out(std::cout, &null);
  StreamRedirect err(std::cerr, &null);
  // Returns to the starting folder afterwards, so that the fuzzer's relative corpus
  // and artifact paths keep working.
  dialog_test::WorkingDirectory here(s.folder.path());
  if (velkor::Dialog() != 0) std::abort();
  return 0;
}
