// A finite field F_(p^e) of about two million elements, with p^e as large as fits,
// for checking identities between series over F_p[T] at random points: T -> alpha
// is a ring homomorphism F_p[T] -> F_(p^e), so an identity that holds in F_p[T]
// holds at every alpha, while a wrong coefficient of T-degree n survives at a random
// alpha with probability at most n/(p^e - 1).
#ifndef VELKOR_VERIFY_EVALUATION_FIELD_H
#define VELKOR_VERIFY_EVALUATION_FIELD_H

#include <cstdint>
#include <vector>

#include "math/products/zech_field.h"

namespace vgen {

// Elements are Zech logarithms to a fixed generator g (math/products/zech_field.h), zero a
// value of its own: one representation per element, so == is equality in the field.
class EvaluationField : public ZechField {
 public:
  // p a prime below 256; p^e the largest power within the size limit whose degree e is
  // a multiple of degree_multiple (so that F_(p^degree_multiple) is a subfield), at
  // least p^degree_multiple.
  explicit EvaluationField(int p, int degree_multiple = 1);
};

// Sums c_1 b_1 + c_2 b_2 + ... with c_i in F_p and the b_i given by the digits of their
// residues (EvaluationField::residue_digits), for `components` sums side by side: digit by
// digit in integers, reduced once when taken, so that a long sum costs no table look-up
// per term (the Zech table of a field of 2^21 elements does not fit the cache).
class ResidueSum {
 public:
  ResidueSum(const EvaluationField& field, int components);
  // Adds c times the element(s) of `digits` (components x e digits, component after component).
  void add(unsigned c, const std::uint8_t* digits) {
    if (++terms_ == kTermsBeforeReduction) reduce();
    const std::size_t n = lanes_.size();
    for (std::size_t i = 0; i < n; ++i) lanes_[i] += c * digits[i];
  }
  // The sum of component k.
  EvaluationField::Element component(int k) const { return field_.from_lanes(lanes_.data() + k * field_.degree()); }
  void clear();

 private:
  // Each term adds at most (p-1)^2 < 2^16 to a lane: 2^16 terms keep a lane below 2^32.
  static constexpr unsigned kTermsBeforeReduction = 1u << 16;
  void reduce();
  const EvaluationField& field_;
  std::vector<std::uint32_t> lanes_;
  unsigned terms_ = 0;
};

// p^e, the number of elements of EvaluationField(p), without building it.
std::uint64_t evaluation_field_size(int p);

// The field for characteristic p (containing F_(p^degree_multiple)), built once and shared.
const EvaluationField& evaluation_field(int p, int degree_multiple = 1);

}  // namespace vgen

#endif
