// Times the stages of `hecke-matrix` on M_{k,m} for T_P: the forms g and h~ (all cores),
// the matrix, the characteristic polynomial by evaluation and interpolation on one thread
// and on `--jobs` threads, its factorisation, and, where asked and the dimension is at most
// --elimination-up-to, the fraction-free elimination over F_p[X, T] it replaced, with a
// check that both agree. Medians of --repeat runs; the peak memory of the process so far.
// --no-factor leaves out the factorisation (its column shows -), for figures of the
// characteristic polynomial alone.
//   charpoly_benchmark [--repeat N] [--jobs N] [--elimination-up-to N] [--no-factor] q:k:m:P ...
// P as coefficient digits, lowest first: 01 is T, 11 is T + 1, 101 is T^2 + 1.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "math/forms/form_computation.h"
#include "math/hecke/hecke_matrix.h"
#include "math/products/characteristic_polynomial.h"
#include "math/products/polynomial_factoring.h"
#include "series/prime_power.h"

namespace {

long peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

vgen::SparsePolynomial form(vgen::FormKind kind, int q, std::uint64_t last, unsigned jobs) {
  vgen::SeriesInfo request;
  request.kind = kind;
  request.q = q;
  request.p = vgen::field_characteristic(q);
  request.precision = last + 1;
  return vgen::compute_form_polynomial(request, jobs);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  unsigned jobs = 8;
  std::size_t elimination_up_to = 0;
  bool factorise = true;
  std::vector<std::string> cases;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else if (arg == "--jobs" && i + 1 < argc) jobs = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (arg == "--elimination-up-to" && i + 1 < argc) elimination_up_to = std::strtoul(argv[++i], nullptr, 10);
    else if (arg == "--no-factor") factorise = false;
    else cases.push_back(arg);
  }
  std::printf("%-16s %5s %8s %9s %9s %10s %10s %9s %12s %8s\n", "case", "dim", "bound", "forms s", "matrix s",
              "charpoly s", "x jobs s", "factor s", "eliminate s", "peak MB");
  for (const std::string& c : cases) {
    int q = 0, k = 0, m = 0;
    char digits[64] = {0};
    if (std::sscanf(c.c_str(), "%d:%d:%d:%63s", &q, &k, &m, digits) != 4) {
      std::fprintf(stderr, "bad case %s (q:k:m:P)\n", c.c_str());
      return 2;
    }
    const int p = vgen::field_characteristic(q);
    std::vector<std::uint8_t> coefficients;
    for (const char* d = digits; *d; ++d) coefficients.push_back(static_cast<std::uint8_t>(*d - '0'));
    const vgen::HeckePrime prime{q, p, coefficients};
    auto start = bench::Clock::now();
    const std::uint64_t need = vgen::hecke_matrix_input_needed(prime, k, m, 2);
    const auto g = form(vgen::FormKind::G, q, need, jobs), h = form(vgen::FormKind::H, q, need, jobs);
    const double forms_seconds = bench::seconds_since(start);
    start = bench::Clock::now();
    const vgen::HeckeMatrix x = vgen::hecke_matrix(g, h, prime, k, m, 2);
    const double matrix_seconds = bench::seconds_since(start);
    std::vector<double> one, many, factor, eliminate;
    vgen::XPolynomial f;
    for (int r = 0; r < repeat; ++r) {
      start = bench::Clock::now();
      f = vgen::characteristic_polynomial(x.rows, p, 1);
      one.push_back(bench::seconds_since(start));
      start = bench::Clock::now();
      if (vgen::characteristic_polynomial(x.rows, p, jobs) != f) {
        std::fprintf(stderr, "%s: the threaded result differs\n", c.c_str());
        return 1;
      }
      many.push_back(bench::seconds_since(start));
      if (factorise) {
        start = bench::Clock::now();
        vgen::factor_monic(f, p);
        factor.push_back(bench::seconds_since(start));
      }
      if (x.rows.size() <= elimination_up_to) {
        start = bench::Clock::now();
        if (vgen::characteristic_polynomial_by_elimination(x.rows, p) != f) {
          std::fprintf(stderr, "%s: the two paths differ\n", c.c_str());
          return 1;
        }
        eliminate.push_back(bench::seconds_since(start));
      }
    }
    std::printf("%-16s %5zu %8llu %9.3f %9.3f %10.3f %10.3f %9s %12s %8ld\n", c.c_str(), x.rows.size(),
                static_cast<unsigned long long>(vgen::characteristic_degree_bound(x.rows)), forms_seconds,
                matrix_seconds, bench::median(one), bench::median(many),
                factor.empty() ? "-" : std::to_string(bench::median(factor)).c_str(),
                eliminate.empty() ? "-" : std::to_string(bench::median(eliminate)).c_str(), peak_megabytes());
    std::fflush(stdout);
  }
}
