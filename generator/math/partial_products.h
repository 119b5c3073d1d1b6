// The partial products of the product function U = prod_{a monic} f_a, exactly,
// as polynomials (or a truncation) in S over F_p[T], p the characteristic of q.
#ifndef VELKOR_GENERATOR_MATH_PARTIAL_PRODUCTS_H
#define VELKOR_GENERATOR_MATH_PARTIAL_PRODUCTS_H

#include <cstdint>

#include "../series.h"
#include "series_computation.h"

namespace vgen {

// P_d = U_0 U_1 ... U_d, the whole polynomial in S (degree
// (sum_{i<=d} q^(2i) - (q^(d+1)-1)/(q-1)) / (q-1)); P_0 = 1.
// Throws std::invalid_argument unless q is a prime power below 256 and d >= 0,
// std::overflow_error if the degree does not fit the 32-bit exponents of Series.
Series partial_product(int q, int d, const StageReport& report = {});

// U_d = prod_{a monic, deg a = d} f_a, the whole polynomial (degree
// q^d (q^d - 1)/(q-1)); U_0 = 1. Throws as partial_product.
Series partial_factor(int q, int d, const StageReport& report = {});

// U modulo S^(last_power+1), exactly: P_d truncated, for the smallest d with
// (q-1) q^(2d) > last_power. Throws as partial_product.
Series product_function(int q, std::uint64_t last_power, const StageReport& report = {});

}  // namespace vgen

#endif
