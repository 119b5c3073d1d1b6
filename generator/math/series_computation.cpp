#include "series_computation.h"

#include <stdexcept>

#include "forms.h"
#include "partial_products.h"
#include "series_arithmetic.h"

namespace vgen {
namespace {

// Throws unless p is the characteristic of q: the forms twist by q and reduce mod p.
void check_characteristic(int q, int p) {
  bool prime = p >= 2;
  for (int f = 2; prime && f * f <= p; ++f) prime = p % f != 0;
  int rest = q;
  while (prime && rest > 1 && rest % p == 0) rest /= p;
  if (!prime || q < 2 || rest != 1)
    throw std::invalid_argument("q must be a power of the prime p");
}

void announce(const StageReport& report, const char* stage) {
  if (report) report(stage);
}

// The quotients keep a table entry per power of S; the catalogue needs at most 16807.
constexpr std::uint64_t kLargestFormPower = std::uint64_t{1} << 16;

Series compute_form(const CatalogueEntry& entry, const StageReport& report) {
  check_characteristic(entry.q, entry.p);
  const std::uint64_t last = last_power(entry);
  if (last > kLargestFormPower) throw std::invalid_argument("series bound too large for the forms");
  announce(report, "U");
  const SparsePolynomial u = from_series(product_function(entry.q, last));
  switch (entry.kind) {
    case SeriesKind::Inverse:
      announce(report, "U^-1");
      return to_series(inverse_product(u, entry.p, last));
    case SeriesKind::H:
      announce(report, "h~");
      return to_series(h_tilde(u, entry.q, entry.p, last));
    default:
      announce(report, "Delta~");
      return to_series(delta_tilde(u, entry.q, entry.p, last));
  }
}

}  // namespace

Series compute_series(const CatalogueEntry& entry, const StageReport& report) {
  switch (entry.kind) {
    case SeriesKind::ProductP5:
      return partial_product(entry.q, 5, report);
    case SeriesKind::PartialProduct:
      return partial_factor(entry.q, entry.d, report);
    case SeriesKind::Inverse:
    case SeriesKind::H:
    case SeriesKind::Delta:
      return compute_form(entry, report);
  }
  throw std::invalid_argument("unknown series kind");
}

}  // namespace vgen
