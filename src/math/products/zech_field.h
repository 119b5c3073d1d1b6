// The finite field F_(p^e) = F_p[x]/(x^e + low(x)) with a primitive modulus, by Zech
// logarithms: a non-zero element is its logarithm k to the base g = x (0 .. p^e - 2), zero
// a value of its own, so that == is equality in the field; a product adds logarithms, a
// sum goes through Zech's table log(1 + g^k). The field of the characteristic polynomials
// at points (math/products/characteristic_polynomial) and of check's proofs at random
// points (verify/evaluation_field). The modulus is the first primitive one in the order of
// its low digits read as a number in base p, lowest digit first.
#ifndef VELKOR_MATH_PRODUCTS_ZECH_FIELD_H
#define VELKOR_MATH_PRODUCTS_ZECH_FIELD_H

#include <cstdint>
#include <vector>

namespace vgen {

class ZechField {
 public:
  using Element = std::uint32_t;

  // p a prime below 256, e >= 1, p^e at most 2^31 (its tables take 12 bytes an element).
  ZechField(int p, int e);

  int characteristic() const { return p_; }
  int degree() const { return e_; }                    // e
  std::uint32_t unit_count() const { return units_; }  // p^e - 1

  Element zero() const { return units_; }
  Element one() const { return 0; }
  Element generator_power(std::uint64_t k) const { return static_cast<Element>(k % units_); }
  // The element c mod p of the prime field.
  Element prime_field_element(unsigned c) const { return prime_field_[c % static_cast<unsigned>(p_)]; }

  // Inline: these are the inner loops of the characteristic polynomials and of check.
  Element add(Element a, Element b) const {
    if (a == units_) return b;
    if (b == units_) return a;
    // g^a + g^b = g^a (1 + g^(b-a))
    const Element sum = zech_[b >= a ? b - a : b + (units_ - a)];
    if (sum == units_) return units_;
    return sum >= units_ - a ? sum - (units_ - a) : a + sum;
  }
  Element multiply(Element a, Element b) const {
    if (a == units_ || b == units_) return units_;
    return b >= units_ - a ? b - (units_ - a) : a + b;
  }
  Element negate(Element a) const { return multiply(a, minus_one_); }
  Element inverse(Element a) const { return a == 0 ? 0 : units_ - a; }  // a non-zero
  Element power(Element a, std::uint64_t k) const;                         // a^k, with 0^0 = 1

  // The digits low_0 .. low_(e-1) of the modulus, and each element as the code
  // sum_i c_i p^i of its residue sum_i c_i x^i (0 .. p^e - 1), for arithmetic on many
  // elements at once that works on residues.
  const std::vector<int>& modulus_low() const { return modulus_low_; }
  std::uint32_t code(Element a) const { return a == units_ ? 0 : code_of_[a]; }
  Element from_code(std::uint32_t code) const { return log_of_[code]; }
  // The e digits c_0 .. c_(e-1) of a's residue.
  void residue_digits(Element a, std::uint8_t* digits) const;
  // The element whose residue has the digits lanes[i] mod p, i < e (any values).
  Element from_lanes(const std::uint32_t* lanes) const;

 private:
  int p_;
  int e_;
  std::uint32_t units_;
  Element minus_one_;
  std::vector<int> modulus_low_;
  std::vector<std::uint32_t> code_of_;  // code_of_[k] = code of g^k
  std::vector<Element> log_of_;         // log_of_[code] (zero() for the code 0)
  std::vector<Element> zech_;           // zech_[k] = log(1 + g^k)
  std::vector<Element> prime_field_;    // log of c for c in 0..p-1
};

}  // namespace vgen

#endif
