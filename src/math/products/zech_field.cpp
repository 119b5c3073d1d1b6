#include "math/products/zech_field.h"

#include <stdexcept>
#include <string>

namespace vgen {
namespace {

using Digits = std::vector<int>;  // a polynomial over F_p of degree < e, lowest digit first

// x^e + low(x), low given by its digits; multiplication modulo it.
class ModularArithmetic {
 public:
  ModularArithmetic(int p, Digits low) : p_(p), low_(std::move(low)) {}

  Digits times_x(Digits a) const {
    multiply_by_x(a);
    return a;
  }

  void multiply_by_x(Digits& a) const {
    const int top = a.back();
    for (std::size_t i = a.size() - 1; i > 0; --i) a[i] = a[i - 1];
    a[0] = 0;
    if (top == 0) return;
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = (a[i] + p_ * p_ - top * low_[i]) % p_;
  }

  Digits multiply(const Digits& a, const Digits& b) const {
    Digits result(a.size(), 0);
    for (std::size_t i = a.size(); i-- > 0;) {  // Horner in the digits of a
      result = times_x(result);
      for (std::size_t j = 0; j < b.size(); ++j) result[j] = (result[j] + a[i] * b[j]) % p_;
    }
    return result;
  }

  Digits x_to_the(std::uint64_t k) const {
    Digits result(low_.size(), 0);
    result[0] = 1;
    Digits base = times_x(result);
    for (; k > 0; k >>= 1) {
      if (k & 1) result = multiply(result, base);
      base = multiply(base, base);
    }
    return result;
  }

 private:
  int p_;
  Digits low_;
};

bool is_one(const Digits& a) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != (i == 0 ? 1 : 0)) return false;
  return true;
}

std::vector<std::uint64_t> prime_factors(std::uint64_t n) {
  std::vector<std::uint64_t> factors;
  for (std::uint64_t r = 2; r * r <= n; ++r)
    if (n % r == 0) {
      factors.push_back(r);
      while (n % r == 0) n /= r;
    }
  if (n > 1) factors.push_back(n);
  return factors;
}

// x generates the units of F_p[x]/(x^e + low) exactly when the modulus is primitive;
// a reducible modulus has fewer than p^e - 1 units, so x cannot reach that order.
bool x_is_primitive(const ModularArithmetic& arithmetic, std::uint64_t units) {
  if (!is_one(arithmetic.x_to_the(units))) return false;
  for (std::uint64_t r : prime_factors(units))
    if (is_one(arithmetic.x_to_the(units / r))) return false;
  return true;
}

Digits primitive_modulus(int p, int e, std::uint64_t units) {
  for (std::uint64_t code = 1;; ++code) {  // every low part with a non-zero constant term
    Digits low(e);
    std::uint64_t rest = code;
    for (int i = 0; i < e; ++i, rest /= p) low[i] = static_cast<int>(rest % p);
    if (rest != 0) throw std::logic_error("no primitive polynomial found");
    if (low[0] == 0) continue;
    if (x_is_primitive(ModularArithmetic(p, low), units)) return low;
  }
}

}  // namespace

ZechField::ZechField(int p, int degree) : p_(p), e_(degree) {
  std::uint64_t size = 1;
  for (int i = 0; i < degree; ++i) size *= static_cast<std::uint64_t>(p);
  if (p < 2 || p > 255 || degree < 1 || size > (std::uint64_t{1} << 31))
    throw std::invalid_argument("no Zech table for F_(p^e) with p = " + std::to_string(p) + ", e = " + std::to_string(degree));
  units_ = static_cast<std::uint32_t>(size - 1);
  modulus_low_ = primitive_modulus(p, e_, units_);

  // Walk g^k = x^k once, recording the logarithm of every element by its code: x^(k+1)
  // from x^k by a shift and the top digit t times x^e = -low(x), from a table of -t low.
  log_of_.assign(size, zero());
  code_of_.resize(units_);
  const auto e = static_cast<std::size_t>(e_);
  std::vector<std::uint8_t> minus_low(static_cast<std::size_t>(p) * e);
  for (int t = 0; t < p; ++t)
    for (std::size_t i = 0; i < e; ++i) minus_low[t * e + i] = static_cast<std::uint8_t>((p - t * modulus_low_[i] % p) % p);
  std::vector<std::uint8_t> power(e, 0);
  power[0] = 1;
  for (std::uint32_t k = 0; k < units_; ++k) {
    std::uint32_t code = 0;
    for (std::size_t i = e; i-- > 0;) code = code * static_cast<std::uint32_t>(p) + power[i];
    code_of_[k] = code;
    log_of_[code] = k;
    const std::uint8_t* add = minus_low.data() + power[e - 1] * e;
    for (std::size_t i = e - 1; i > 0; --i) {
      const int digit = power[i - 1] + add[i];
      power[i] = static_cast<std::uint8_t>(digit >= p ? digit - p : digit);
    }
    power[0] = add[0];
  }
  zech_.resize(units_);
  for (std::uint32_t k = 0; k < units_; ++k) {
    const std::uint32_t code = code_of_[k];
    const std::uint32_t low_digit = code % p;
    zech_[k] = log_of_[code - low_digit + (low_digit + 1) % p];
  }
  for (int c = 0; c < p; ++c) prime_field_.push_back(log_of_[c]);
  minus_one_ = prime_field_[static_cast<std::size_t>(p - 1)];
}

ZechField::Element ZechField::power(Element a, std::uint64_t k) const {
  if (k == 0) return one();
  if (a == zero()) return zero();
  return static_cast<Element>((std::uint64_t{a} * (k % units_)) % units_);
}

void ZechField::residue_digits(Element a, std::uint8_t* digits) const {
  std::uint32_t c = code(a);
  const auto base = static_cast<std::uint32_t>(p_);
  for (int i = 0; i < e_; ++i, c /= base) digits[i] = static_cast<std::uint8_t>(c % base);
}

ZechField::Element ZechField::from_lanes(const std::uint32_t* lanes) const {
  std::uint32_t c = 0;
  const auto base = static_cast<std::uint32_t>(p_);
  for (int i = e_; i-- > 0;) c = c * base + lanes[i] % base;
  return log_of_[c];
}

}  // namespace vgen
