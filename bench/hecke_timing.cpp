// Times T_P on h~ for q = 3 at the given input precisions (powers of S), for P = T, T + 1
// and T^2 + 1: per case the input precision the rule asks for, the output reached,
// the median seconds of the operator alone (one thread unless said), the seconds h~ took (compute_form on 4 threads)
// and the peak memory of the process so far.
//   hecke_timing [--repeat N] [--automatic-only] [input precision ...]   (default: 729 6561 19683)
// The evaluations run side by side: the program's choice (HeckeEvaluation::Automatic), all
// split in the sparse layout, all direct, all split in dense rows, the ratio direct /
// automatic, and the automatic one on 4 threads; --automatic-only runs the automatic ones
// alone, --no-direct leaves out the direct one (minutes at S^19683).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "math/forms/form_computation.h"
#include "math/hecke/hecke_operator.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  bool only_automatic = false, no_direct = false;
  std::vector<std::uint64_t> precisions;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else if (arg == "--automatic-only") only_automatic = true;
    else if (arg == "--no-direct") no_direct = true;
    else precisions.push_back(std::strtoull(argv[i], nullptr, 10));
  }
  if (precisions.empty()) precisions = {729, 6561, 19683};
  const int q = 3, p = 3, m = 1, weight = q + 1;
  const std::vector<vgen::HeckePrime> primes = {{q, p, {0, 1}}, {q, p, {1, 1}}, {q, p, {1, 0, 1}}};
  const char* names[] = {"T", "T+1", "T^2+1"};
  std::printf("%-8s %-6s %8s %8s %10s %10s %10s %10s %8s %10s %10s %8s\n", "input", "P", "needed", "output", "auto s",
              "split s", "direct s", "dense s", "ratio", "auto x4 s", "input s", "peak MB");
  for (const std::uint64_t precision : precisions) {
    const auto start = Clock::now();
    vgen::SeriesInfo request;
    request.kind = vgen::FormKind::H;
    request.q = q;
    request.p = p;
    request.precision = precision;
    const auto h = vgen::compute_form_polynomial(request, 4);
    const double input_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::size_t k = 0; k < primes.size(); ++k) {
      const auto reach = vgen::hecke_output_reach(q, primes[k].degree(), m, precision);
      const std::uint64_t last = *reach;
      const vgen::HeckeEvaluation methods[] = {vgen::HeckeEvaluation::Automatic, vgen::HeckeEvaluation::Split,
                                               vgen::HeckeEvaluation::Direct, vgen::HeckeEvaluation::DenseSplit,
                                               vgen::HeckeEvaluation::Automatic};
      std::vector<double> times[5];
      for (int r = 0; r < repeat; ++r)
        for (int i = 0; i < 5; ++i) {
          if (i > 0 && i < 4 && only_automatic) continue;
          if (i == 2 && no_direct) continue;
          const auto t0 = Clock::now();
          vgen::apply_hecke(h, primes[k], weight, m, last, methods[i], i == 4 ? 4 : 1);
          times[i].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
      const auto shown = [&](int i) { return times[i].empty() ? 0.0 : median(times[i]); };
      std::printf("%-8llu %-6s %8llu %8llu %10.3f %10.3f %10.3f %10.3f %8.1f %10.3f %10.3f %8ld\n",
                  static_cast<unsigned long long>(precision), names[k],
                  static_cast<unsigned long long>(vgen::hecke_input_needed(q, primes[k].degree(), m, last)),
                  static_cast<unsigned long long>(last), shown(0), shown(1), shown(2), shown(3),
                  times[2].empty() ? 0.0 : shown(2) / shown(0), shown(4), input_seconds, peak_megabytes());
      std::fflush(stdout);
    }
  }
}
