// The transform lengths side by side: forward and inverse of kLanes interleaved arrays
// (the layout of every product) for each length c 2^j, as nanoseconds per value and as
// radix-2 passes (time over that of one pass of the power-of-two lengths): the extra cost
// of the odd stage, against which a shorter length c 2^j must save points
// (TransformTables::length_above takes the shortest). Run pinned to one core:
//   taskset -c 3 build-rel/bench/transform_length_benchmark [repeats]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "math/transform/number_theoretic_transform.h"

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  constexpr std::size_t kLanes = vgen::TransformTables::kLanes;
  const vgen::TransformTables tables(std::size_t{5} << 12);
  std::printf("%8s %4s %12s %10s\n", "length", "c", "ns/value", "passes");
  double pass_ns = 0;  // one radix-2 pass per value, from the power-of-two lengths
  for (std::size_t c : {1u, 3u, 5u}) {
    for (std::size_t n = c * 256; n <= (c << 12); n *= 2) {
      std::vector<std::uint32_t> a(n * kLanes);
      for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint32_t>(i * 2654435761u % 2013265921u);
      const std::size_t rounds = std::max<std::size_t>(1, (std::size_t{1} << 22) / (n * kLanes));
      std::vector<double> times;
      for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t k = 0; k < rounds; ++k) {
          tables.forward_lanes(a.data(), n);
          tables.inverse_lanes(a.data(), n);
        }
        times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                        (rounds * n * kLanes));
      }
      std::sort(times.begin(), times.end());
      const double median = times[times.size() / 2];
      int log = 0;
      while ((c << log) < n) ++log;
      if (c == 1 && n == 4096) pass_ns = median / log;
      std::printf("%8zu %4zu %12.3f %10.2f\n", n, c, median, pass_ns > 0 ? median / pass_ns - log : 0.0);
    }
  }
}
