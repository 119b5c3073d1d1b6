#include "math/hecke/eigen_relation.h"

namespace vgen {

std::optional<std::uint64_t> eigen_difference(const SparsePolynomial& image, const SparsePolynomial& f,
                                              const SparseTPoly& lambda, std::uint64_t last, int p) {
  const SparseTPoly minus = scale(lambda, -1, p);
  // Only the powers where one of the two has a term can differ.
  auto a = image.begin();
  auto b = f.begin();
  while ((a != image.end() && a->exponent <= last) || (b != f.end() && b->exponent <= last)) {
    const std::uint64_t n = std::min(a != image.end() ? a->exponent : no_exponent, b != f.end() ? b->exponent : no_exponent);
    if (n > last) break;
    const SparseTPoly& left = a != image.end() && a->exponent == n ? a->coefficient : SparseTPoly{};
    const SparseTPoly right = b != f.end() && b->exponent == n ? multiply(b->coefficient, minus, p) : SparseTPoly{};
    if (!add(left, right, p).empty()) return n;
    if (a != image.end() && a->exponent == n) ++a;
    if (b != f.end() && b->exponent == n) ++b;
  }
  return std::nullopt;
}

}  // namespace vgen
