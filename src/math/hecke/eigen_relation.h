// Whether T_P f = lambda f: the comparison of an image with lambda times the form that
// `hecke --eigen` makes, and check of an eigenform's file.
#ifndef VELKOR_MATH_HECKE_EIGEN_RELATION_H
#define VELKOR_MATH_HECKE_EIGEN_RELATION_H

#include <cstdint>
#include <optional>

#include "math/products/sparse_polynomial.h"

namespace vgen {

// The first power S^n, n <= last, at which `image` and lambda f differ; nullopt where they
// agree through S^last. Both series ascend.
std::optional<std::uint64_t> eigen_difference(const SparsePolynomial& image, const SparsePolynomial& f,
                                              const SparseTPoly& lambda, std::uint64_t last, int p);

}  // namespace vgen

#endif
