// The Zech-logarithm field against residue arithmetic done plainly: every sum and product
// of a few small fields (the prime fields, F_4, F_8, F_9, F_25, F_27, F_49, F_2^10) compared
// digit by digit with polynomials modulo the field's own modulus, whose logarithm table must
// reach every non-zero residue exactly once (the modulus is primitive).
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "math/products/zech_field.h"

namespace {

using vgen::ZechField;

// The digits c_0 .. c_(e-1) of a code.
std::vector<int> digits_of(std::uint32_t code, int p, int e) {
  std::vector<int> d(static_cast<std::size_t>(e));
  for (int i = 0; i < e; ++i, code /= static_cast<std::uint32_t>(p)) d[static_cast<std::size_t>(i)] = static_cast<int>(code % p);
  return d;
}

std::uint32_t code_of(const std::vector<int>& d, int p) {
  std::uint32_t code = 0;
  for (std::size_t i = d.size(); i-- > 0;) code = code * static_cast<std::uint32_t>(p) + static_cast<std::uint32_t>(d[i]);
  return code;
}

// a b modulo x^e + low(x), schoolbook.
std::vector<int> product_mod(const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& low, int p) {
  const std::size_t e = a.size();
  std::vector<int> full(2 * e, 0);
  for (std::size_t i = 0; i < e; ++i)
    for (std::size_t j = 0; j < e; ++j) full[i + j] = (full[i + j] + a[i] * b[j]) % p;
  for (std::size_t top = 2 * e - 1; top >= e; --top) {  // x^top = -low(x) x^(top - e)
    const int c = full[top];
    full[top] = 0;
    for (std::size_t i = 0; i < e; ++i) full[top - e + i] = ((full[top - e + i] - c * low[i]) % p + p) % p;
  }
  full.resize(e);
  return full;
}

TEST(ZechField, AgreesWithResidueArithmeticInSmallFields) {
  struct Case {
    int p, e;
  };
  for (const Case c : {Case{2, 1}, Case{3, 1}, Case{7, 1}, Case{2, 2}, Case{2, 3}, Case{3, 2}, Case{5, 2}, Case{3, 3},
                       Case{7, 2}, Case{2, 10}}) {
    SCOPED_TRACE(std::to_string(c.p) + "^" + std::to_string(c.e));
    const ZechField field(c.p, c.e);
    std::uint32_t size = 1;
    for (int i = 0; i < c.e; ++i) size *= static_cast<std::uint32_t>(c.p);
    ASSERT_EQ(field.unit_count(), size - 1);
    ASSERT_EQ(field.modulus_low().size(), static_cast<std::size_t>(c.e));
    // g = x generates: its powers are every non-zero residue once, and from_code inverts code.
    std::set<std::uint32_t> codes;
    for (std::uint32_t k = 0; k < field.unit_count(); ++k) {
      const auto a = field.generator_power(k);
      EXPECT_NE(field.code(a), 0u);
      codes.insert(field.code(a));
      EXPECT_EQ(field.from_code(field.code(a)), a);
    }
    EXPECT_EQ(codes.size(), size - 1);
    EXPECT_EQ(field.code(field.zero()), 0u);
    if (c.e > 1) {
      EXPECT_EQ(field.code(field.generator_power(1)), static_cast<std::uint32_t>(c.p));  // g = x
    }
    const std::uint32_t step = size > 200 ? 37 : 1;  // every pair in the small fields
    for (std::uint32_t x = 0; x < size; x += step)
      for (std::uint32_t y = 0; y < size; y += step) {
        const auto a = field.from_code(x), b = field.from_code(y);
        const auto dx = digits_of(x, c.p, c.e), dy = digits_of(y, c.p, c.e);
        std::vector<int> sum(dx.size());
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = (dx[i] + dy[i]) % c.p;
        ASSERT_EQ(field.code(field.add(a, b)), code_of(sum, c.p)) << x << " + " << y;
        ASSERT_EQ(field.code(field.multiply(a, b)), code_of(product_mod(dx, dy, field.modulus_low(), c.p), c.p))
            << x << " * " << y;
      }
    for (int k = 0; k < c.p; ++k) EXPECT_EQ(field.code(field.prime_field_element(static_cast<unsigned>(k))), static_cast<std::uint32_t>(k));
    const auto a = field.generator_power(size / 3 + 1);
    EXPECT_EQ(field.add(a, field.negate(a)), field.zero());
    EXPECT_EQ(field.multiply(a, field.inverse(a)), field.one());
    EXPECT_EQ(field.power(a, field.unit_count()), field.one());
    EXPECT_EQ(field.power(field.zero(), 0), field.one());
  }
}

TEST(ZechField, RefusesFieldsItHasNoTableFor) {
  for (const auto& [p, e] : {std::pair{2, 0}, {1, 3}, {256, 1}, {2, 32}, {3, 20}})
    EXPECT_THROW(ZechField(p, e), std::invalid_argument) << p << "^" << e;
}

}  // namespace
