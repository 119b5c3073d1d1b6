// Where the time of `velkor-gen modpoly` goes, per phase and per route, in one run:
// building Phi_N (closed form for degree 1, or from the expansions), and the checks.
//   modpoly_phases [--runs N] [--expansions] [--piece E [--piece-only]] Q c0 c1 ... (lowest first)
// --expansions also times the expansion route on the same level, side by side; --piece E
// one piece modulo T^E (any monic R of degree E costs alike), and the number of such pieces
// the level needs (their degrees above the height bound); --piece-only times nothing else
// (for levels whose whole does not fit the machine).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "math/modular_polynomial/modular_polynomial.h"

int main(int argc, char** argv) {
  int runs = 3;
  bool expansions = false;
  int piece = 0;
  bool piece_only = false;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--expansions") expansions = true;
    else if (a == "--piece" && i + 1 < argc) piece = std::atoi(argv[++i]);
    else if (a == "--piece-only") piece_only = true;
    else rest.push_back(a);
  }
  if (rest.size() < 3) {
    std::fprintf(stderr, "usage: modpoly_phases [--runs N] [--expansions] Q c0 c1 ...\n");
    return 2;
  }
  const int q = std::atoi(rest[0].c_str());
  std::vector<std::uint8_t> level;
  for (std::size_t i = 1; i < rest.size(); ++i) level.push_back(static_cast<std::uint8_t>(std::atoi(rest[i].c_str())));
  std::vector<double> build, check, from_expansions, pieces;
  vgen::ModularPolynomial phi;
  if (piece_only && piece > 0) {
    for (int r = 0; r < runs; ++r) {
      const auto start = bench::Clock::now();
      phi = vgen::modular_polynomial_piece(q, level, {{static_cast<std::uint32_t>(piece), 1}});
      pieces.push_back(bench::seconds_since(start));
    }
    const std::uint64_t need = vgen::height_bound(q, level) / static_cast<std::uint64_t>(piece) + 1;
    std::printf("q = %d, psi = %llu, bound %llu: one piece of degree %d %.4f s (%llu pieces, %.1f s in all) (medians of %d)\n",
                q, static_cast<unsigned long long>(phi.psi), static_cast<unsigned long long>(vgen::height_bound(q, level)),
                piece, bench::median(pieces), static_cast<unsigned long long>(need),
                bench::median(pieces) * static_cast<double>(need), runs);
    return 0;
  }
  for (int r = 0; r < runs; ++r) {
    auto start = bench::Clock::now();
    phi = vgen::modular_polynomial(q, level);
    build.push_back(bench::seconds_since(start));
    start = bench::Clock::now();
    vgen::check_modular_polynomial(phi, 12345 + static_cast<std::uint64_t>(r), phi.psi);
    check.push_back(bench::seconds_since(start));
    if (piece > 0) {
      start = bench::Clock::now();
      vgen::modular_polynomial_piece(q, level, {{static_cast<std::uint32_t>(piece), 1}});
      pieces.push_back(bench::seconds_since(start));
    }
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
  if (piece > 0) {
    const std::uint64_t need = vgen::height_bound(q, level) / static_cast<std::uint64_t>(piece) + 1;
    std::printf(", one piece of degree %d %.4f s (%llu pieces, %.1f s in all)", piece, bench::median(pieces),
                static_cast<unsigned long long>(need), bench::median(pieces) * static_cast<double>(need));
  }
  std::printf(" (medians of %d)\n", runs);
  return 0;
}
