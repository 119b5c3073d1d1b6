// Runs the built viewer as a child process in a scratch directory with scripted
// standard input, and builds series data files for it. Shared by the dialog tests
// and the hostile-input tests.
#ifndef DIALOG_HARNESS_H
#define DIALOG_HARNESS_H

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "scratch_folder.h"

namespace dialog_test {

// One stored term of a series: the power of S and its coefficient polynomial in T
// as (T-exponent, coefficient byte) pairs, in storage order.
struct Term {
  std::uint32_t s_exponent;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> coefficient;
};

// The bytes of a series data file holding terms: 16-bit term count, the S-exponent
// block, then one record per term; all little-endian. Terms are taken as given.
std::string series_file(const std::vector<Term>& terms);

// The scratch directory the sessions run in.
using test_files::ScratchFolder;

struct RunResult {
  std::string out;   // standard output (with standard error too when merged)
  std::string err;   // standard error; empty when merged
  int status = -1;   // exit status; 128 + signal number when killed by a signal
  bool timed_out = false;  // killed after the time limit
};

struct RunOptions {
  std::chrono::milliseconds timeout{10000};
  bool merge_stderr = false;  // send standard error into the standard output pipe
};

// Runs program (no arguments) in dir with input as its standard input, which is
// closed after the last byte. Reads both output streams while writing, so no
// amount of output can block the child; kills the child after the time limit.
RunResult run_program(const std::string& program, const std::filesystem::path& dir,
                      const std::string& input, const RunOptions& options = {});

}  // namespace dialog_test

#endif
