// Where the time of `velkor-gen modpoly` goes, per phase and per route, in one run:
// building Phi_N (closed form for degree 1, or from the expansions), and the checks.
//   modpoly_phases [--runs N] [--expansions] Q c0 c1 ... (N's coefficients, lowest first)
// --expansions also times the expansion route on the same level, side by side.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "math/modular_polynomial/modular_polynomial.h"

int main(int argc, char** argv) {
  int runs = 3;
  bool expansions = false;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--expansions") expansions = true;
    else rest.push_back(a);
  }
  if (rest.size() < 3) {
    std::fprintf(stderr, "usage: modpoly_phases [--runs N] [--expansions] Q c0 c1 ...\n");
    return 2;
  }
  const int q = std::atoi(rest[0].c_str());
  std::vector<std::uint8_t> level;
  for (std::size_t i = 1; i < rest.size(); ++i) level.push_back(static_cast<std::uint8_t>(std::atoi(rest[i].c_str())));
  std::vector<double> build, check, from_expansions;
  vgen::ModularPolynomial phi;
  for (int r = 0; r < runs; ++r) {
    auto start = bench::Clock::now();
    phi = vgen::modular_polynomial(q, level);
    build.push_back(bench::seconds_since(start));
    start = bench::Clock::now();
    vgen::check_modular_polynomial(phi, 12345 + static_cast<std::uint64_t>(r), phi.psi);
    check.push_back(bench::seconds_since(start));
    if (!expansions) continue;
    start = bench::Clock::now();
    const vgen::ModularPolynomial other = vgen::modular_polynomial_from_expansions(q, level);
    from_expansions.push_back(bench::seconds_since(start));
    if (other.a != phi.a) {
      std::fprintf(stderr, "the two routes differ\n");
      return 1;
    }
  }
  std::printf("q = %d, psi = %llu, height %llu: build %.4f s, checks %.4f s", q,
              static_cast<unsigned long long>(phi.psi), static_cast<unsigned long long>(phi.height()),
              bench::median(build), bench::median(check));
  if (expansions) std::printf(", from the expansions %.4f s", bench::median(from_expansions));
  std::printf(" (medians of %d)\n", runs);
  return 0;
}
