// velkor-gen: computes the series data files of the viewer, checks, exports or draws them.
#include <cstdio>
#include <iostream>
#include <new>
#include <system_error>

#include "cli/command_line.h"
#include "cli/standard_output.h"
#include "io/atomic_output.h"
#include "math/products/flint_memory.h"
#include "util/thread_start.h"

namespace {

// Written without allocating: there may be no memory left for it.
int fail(const char* problem) {
  std::fflush(stdout);
  std::fprintf(stderr, "velkor-gen: %s\n", problem);
  return 1;
}

int run(int argc, char** argv) {
  try {
    return vgen::parse_command_line(argc, argv, std::cout, std::cerr).run();
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::system_error&) {  // std::thread's own, where no ThreadStartError stands for it
    return fail(vgen::kThreadStartProblem);
  } catch (const vgen::ThreadStartError&) {
    return fail(vgen::kThreadStartProblem);
  }
}

[[noreturn]] void flint_out_of_memory() { vgen::remove_temporaries_and_exit("velkor-gen: out of memory", 1); }

}  // namespace

int main(int argc, char** argv) {
  vgen::ignore_file_size_signal();
  vgen::on_flint_memory_exhaustion(flint_out_of_memory);
  return vgen::finish_standard_output(run(argc, argv), stderr);
}
