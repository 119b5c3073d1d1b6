#include "partial_products.h"

#include <limits>
#include <stdexcept>

#include "catalogue.h"
#include "exact_division.h"
#include "moore_determinant.h"

namespace vgen {
namespace {

constexpr std::uint64_t kWhole = std::numeric_limits<std::uint64_t>::max();  // no truncation

// The characteristic of F_q; throws unless q is a prime power in 2..255.
int characteristic_of(int q) {
  if (q < 2 || q > 255) throw std::invalid_argument("q must be a prime power below 256");
  int p = 2;
  while (q % p != 0) ++p;
  int rest = q;
  while (rest % p == 0) rest /= p;
  if (rest != 1) throw std::invalid_argument("q must be a prime power below 256");
  return p;
}

// sum_{i<=d} q^(2i): the x-degree of the Moore determinant of size d+1.
std::uint64_t moore_degree(int q, int d) {
  std::uint64_t top = 0;
  for (int i = 0; i <= d; ++i) top += power(q, 2 * i);
  return top;
}

// Checks the arguments and that deg P_d fits the exponents of Series; returns p.
int checked_characteristic(int q, int d) {
  const int p = characteristic_of(q);
  if (d < 0) throw std::invalid_argument("d must be non-negative");
  // deg P_d = (sum_{i<=d} q^(2i) - (q^(d+1)-1)/(q-1)) / (q-1), summed so that nothing wraps:
  // a single q^(2i) beyond limit (q-1) already makes the degree too large.
  constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  std::uint64_t top = 0, q_2i = 1;
  for (int i = 0; i <= d; ++i, q_2i *= qq * qq) {
    if (q_2i / (qq - 1) > limit) throw std::overflow_error("degree of P_d exceeds 32 bits");
    top += q_2i;
  }
  if ((top - (power(qq, d + 1) - 1) / (qq - 1)) / (qq - 1) > limit)
    throw std::overflow_error("degree of P_d exceeds 32 bits");
  return p;
}

// P_d(S) from the Moore determinant Delta_d = x^top P_d(S), S = x^-(q-1), kept up to S^last.
SparsePolynomial in_powers_of_s(SparsePolynomial delta, int q, int d, std::uint64_t last) {
  const std::uint64_t top = moore_degree(q, d);
  SparsePolynomial series;
  for (auto t = delta.rbegin(); t != delta.rend(); ++t) {
    const std::uint64_t n = (top - t->exponent) / (q - 1);
    if (n > last) break;
    series.push_back({n, std::move(t->coefficient)});
  }
  return series;
}

void announce(const StageReport& report, const char* stage) {
  if (report) report(stage);
}

}  // namespace

Series partial_product(int q, int d, const StageReport& report) {
  const int p = checked_characteristic(q, d);
  announce(report, "Moore determinant");
  auto delta = moore_determinants(q, p, d);
  return to_series(in_powers_of_s(std::move(delta[d]), q, d, kWhole));
}

Series partial_factor(int q, int d, const StageReport& report) {
  const int p = checked_characteristic(q, d);
  if (d == 0) return {SeriesTerm{0, TPolynomial{{0}, {1}}}};
  announce(report, "Moore determinant");
  auto delta = moore_determinants(q, p, d);
  const SparsePolynomial p_d = in_powers_of_s(std::move(delta[d]), q, d, kWhole);
  const SparsePolynomial p_d_1 = in_powers_of_s(std::move(delta[d - 1]), q, d - 1, kWhole);
  announce(report, "exact division");
  return to_series(divide_exactly(p_d, p_d_1, p));
}

Series product_function(int q, std::uint64_t last_power, const StageReport& report) {
  characteristic_of(q);
  if (last_power > std::numeric_limits<std::uint32_t>::max())
    throw std::overflow_error("last power exceeds 32 bits");
  int d = 0;
  while (first_correction_after(q, d) <= last_power) ++d;
  const int p = checked_characteristic(q, d);
  announce(report, "Moore determinant");
  const std::uint64_t top = moore_degree(q, d);
  const std::uint64_t span = last_power * (q - 1);
  auto delta = moore_determinants(q, p, d, top > span ? top - span : 0);
  return to_series(in_powers_of_s(std::move(delta[d]), q, d, last_power));
}

}  // namespace vgen
