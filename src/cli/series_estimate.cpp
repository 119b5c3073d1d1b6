#include "cli/series_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "format/series_file_writer.h"

namespace vgen {
namespace {

// The computation's polynomials and the series they become, per T-term: 11 to 31 bytes
// measured (docs/guide/series.md), taken at the top.
constexpr double kMemoryPerTerm = 32;

double power_of(int q, int e) { return std::pow(static_cast<double>(q), e); }

// The T-terms of S^a .. S^b, each coefficient of S^n holding every T^e with e <= degree n
// and e = n modulo q-1 (the forms are balanced: the coefficient of S^n is a polynomial in
// [1] = T^q - T with [1]^j only for j = n modulo q-1): sum_{n=a}^{b} (degree n/(q-1) + 1).
double dense_terms(double a, double b, double degree, int q) {
  if (b < a) return 0;
  return (b - a + 1) * (degree / (q - 1) * (a + b) / 2 + 1);
}

std::string bytes_text(double bytes) {
  char text[48];
  if (bytes >= 1e11) std::snprintf(text, sizeof text, "%.0f GB", bytes / 1e9);
  else if (bytes >= 1e9) std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  else std::snprintf(text, sizeof text, "%.0f MB", std::ceil(bytes / 1e6));
  return text;
}

std::string count_text(double count) {
  char text[48];
  if (count >= 1e12) std::snprintf(text, sizeof text, "%.1e", count);
  else if (count >= 1e9) std::snprintf(text, sizeof text, "%.1f billion", count / 1e9);
  else if (count >= 1e6) std::snprintf(text, sizeof text, "%.0f million", count / 1e6);
  else std::snprintf(text, sizeof text, "%.0f", count);
  return text;
}

}  // namespace

SeriesSizeBound series_size_bound(const SeriesInfo& info, bool binary) {
  const int q = info.q, d = info.d;
  const double last = static_cast<double>(info.precision);
  double terms = 0, top = last;  // top: the largest T-exponent
  double powers = last + 1;      // of S that may be stored
  switch (info.kind) {
    case FormKind::PartialFactor: {
      // U_d = 1 + terms from S^((q-1) q^(2d-2)) to its degree q^d (q^d - 1)/(q-1).
      const double degree = power_of(q, d) * (power_of(q, d) - 1) / (q - 1);
      top = info.whole_polynomial ? degree : std::min(last, degree);
      powers = top + 1;
      terms = 1 + (d == 0 ? 0 : dense_terms((q - 1) * power_of(q, 2 * d - 2), top, 1, q));
      break;
    }
    case FormKind::PartialProduct: {
      double moore = 0;
      for (int i = 0; i <= d; ++i) moore += power_of(q, 2 * i);
      const double degree = (moore - (power_of(q, d + 1) - 1) / (q - 1)) / (q - 1);
      top = info.whole_polynomial ? degree : std::min(last, degree);
      powers = top + 1;
      terms = dense_terms(0, top, 1, q);
      break;
    }
    case FormKind::G: terms = dense_terms(0, last, q, q), top = q * last; break;
    // S j, stored from S^0 to S^(N+1): T-degree at most q m at S^m, e = m modulo q-1.
    case FormKind::J: terms = dense_terms(0, last + 1, q, q), top = q * (last + 1), powers = last + 2; break;
    case FormKind::Product:
    case FormKind::Inverse:
    case FormKind::H:
    case FormKind::Delta:
    case FormKind::E:
    case FormKind::DeltaT:
    case FormKind::DeltaW:
    case FormKind::ET:
    case FormKind::Eigenform: terms = dense_terms(0, last, 1, q); break;
  }
  SeriesSizeBound bound;
  bound.terms = terms;
  bound.powers = powers;
  const double digits = std::floor(std::log10(std::max(top, 1.0))) + 1;
  bound.output_bytes = terms * (binary ? 5 : 6 + digits);
  bound.memory_bytes = terms * kMemoryPerTerm;
  return bound;
}

std::uint64_t machine_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
}

std::string large_run_notice(const std::string& title, const SeriesSizeBound& bound, bool binary, bool writes,
                             std::uint64_t memory) {
  const bool large_output = writes && bound.output_bytes > kLargeOutputBytes;
  const bool beyond_memory = memory > 0 && bound.memory_bytes > static_cast<double>(memory);
  if (!large_output && !beyond_memory) return {};
  std::string text = title + ": at most " + count_text(bound.terms) + " T-terms (every coefficient of S^n dense to its T-degree bound in the T^e with e = n mod q-1)";
  if (writes) text += ", up to " + bytes_text(bound.output_bytes) + (binary ? " of file" : " of text");
  text += " and " + bytes_text(bound.memory_bytes) + " of memory";
  if (beyond_memory) text += ", more than this machine's " + bytes_text(static_cast<double>(memory));
  return text + ";\nan upper bound, often far above: the series measured hold from 1/2 down to 1/400000 of it";
}

std::string velkor_layout_notice(const std::string& title, const SeriesSizeBound& bound) {
  if (bound.powers <= static_cast<double>(max_stored_terms)) return {};
  return "the velkor layout holds at most " + std::to_string(max_stored_terms) + " non-zero coefficients, and " + title +
         " may have up to " + count_text(bound.powers) + " here: if more than " + std::to_string(max_stored_terms) +
         " are non-zero, nothing is written once the computation is done; --format text holds any number";
}

}  // namespace vgen
