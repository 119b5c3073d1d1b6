// Rows of polynomials in T over F_p stored densely: row i holds the coefficients of
// T^low(i), T^(low(i) + g), .., T^(low(i) + g (width(i) - 1)), one byte each, in one block
// for all rows, g the stride of all rows (1, or q-1 for the forms, whose coefficient of S^n
// has only powers T^e with e = n mod (q-1)). The layout of the split evaluations of T_P
// (hecke_operator.cpp) on inputs whose coefficients are a good part full, as the forms are:
// there a term costs a byte and an operation on a row is a loop the compiler vectorises,
// where the sparse layout costs 5 bytes, an allocation per coefficient and a sort per sum.
// Every operation checks that the exponents it meets lie on the stride (std::logic_error
// otherwise: a caller that chose a stride its series do not keep, never a wrong result).
#ifndef VELKOR_MATH_HECKE_DENSE_ROWS_H
#define VELKOR_MATH_HECKE_DENSE_ROWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/products/sparse_polynomial.h"

namespace vgen {

// A range of T-exponents [low, high]; empty when low > high.
struct TRange {
  std::uint64_t low = 1, high = 0;
  bool empty() const { return low > high; }
  std::uint64_t width() const { return empty() ? 0 : high - low + 1; }
  void include(const TRange& other) {
    if (other.empty()) return;
    if (empty()) {
      *this = other;
    } else {
      low = std::min(low, other.low);
      high = std::max(high, other.high);
    }
  }
};

// The number of exponents low, low + stride, .. in the range (std::logic_error unless its
// ends differ by a multiple of the stride).
std::size_t values_in(const TRange& range, std::uint64_t stride);

class DenseTRows {
 public:
  DenseTRows() = default;
  // Zero rows over the given ranges, with the given stride.
  explicit DenseTRows(const std::vector<TRange>& ranges, std::uint64_t stride = 1);

  std::size_t size() const { return low_.size(); }
  std::uint64_t stride() const { return stride_; }
  std::uint64_t low(std::size_t i) const { return low_[i]; }
  std::size_t width(std::size_t i) const { return static_cast<std::size_t>(start_[i + 1] - start_[i]); }
  TRange range(std::size_t i) const {
    return width(i) == 0 ? TRange{} : TRange{low_[i], low_[i] + stride_ * (width(i) - 1)};
  }
  std::uint8_t* row(std::size_t i) { return values_.data() + start_[i]; }
  const std::uint8_t* row(std::size_t i) const { return values_.data() + start_[i]; }
  // The number of values of all rows together.
  std::size_t values() const { return values_.size(); }

  // Built row by row: appends a zero row of `width` values from T^low (0: an empty row),
  // valid until the next append.
  std::uint8_t* append_row(std::uint64_t low, std::size_t width);
  void reserve_values(std::size_t count) { values_.reserve(count); }
  // Row i becomes row from + i of before, for i < count (empty where there was none); the
  // values stay where they are.
  void reindex(std::int64_t from, std::uint64_t count);

 private:
  std::uint64_t stride_ = 1;
  std::vector<std::uint64_t> start_{0};
  std::vector<std::uint64_t> low_;
  std::vector<std::uint8_t> values_;
};

// The range of the terms of c.
TRange range_of(const SparseTPoly& c);

// Row i of rows as a sparse polynomial (its non-zero values).
SparseTPoly sparse_row(const DenseTRows& rows, std::size_t i);

// Row i times c, as a sparse polynomial: c's terms must keep the row's stride (a factor
// of the grading, as P and its powers are where the stride was chosen).
SparseTPoly sparse_row_times(const DenseTRows& rows, std::size_t i, const SparseTPoly& c, int p);

// Writes c into row i, whose range must hold c's.
void set_row(DenseTRows& rows, std::size_t i, const SparseTPoly& c);

// A sum of products c * row over a range, reduced to F_p when taken: the caller announces
// the range, adds, and takes. The sums are kept in bytes where (p-1)^2 leaves room for a
// few products before a reduction (p <= 7: four times as many values a vector operation),
// else in 32-bit values; either reduces on its own before a value could overflow.
class RowAccumulator {
 public:
  explicit RowAccumulator(int p);
  void start(const TRange& range, std::uint64_t stride = 1);
  // Adds c * (values of T^low, T^(low + g), .. for `width` values, g the stride); all
  // within the announced range and on its stride.
  void add(const std::uint8_t* values, std::uint64_t low, std::size_t width, const SparseTPoly& c);
  // The sum's values over the range, each in 0..p-1 (valid until the next start).
  const std::uint8_t* take();
  const TRange& range() const { return range_; }

 private:
  void reduce();
  std::uint32_t p_;
  bool narrow_;          // sums in bytes
  std::uint64_t room_;   // additions of one coefficient product left before a reduction
  std::uint64_t limit_;  // additions from reduced values that surely fit
  TRange range_;
  std::uint64_t stride_ = 1;
  std::vector<std::uint32_t> sums_;
  std::vector<std::uint8_t> narrow_sums_;
  std::vector<std::uint8_t> reduced_;
};

// The exponents F with e + pF in `range` and on its stride g (e + pF = range.low mod g;
// p and g are coprime), which then lie on the stride g themselves.
TRange residue_range(const TRange& range, std::uint64_t e, std::uint64_t p, std::uint64_t stride = 1);

// Row `row` of `to` from the values of T^(e + pF), F in that row's range, of `from` (values
// over from_range, on to's stride): the part of residue e of a polynomial
// sum_e T^e sigma(Z_e), sigma: T -> T^p.
void gather_residue(const std::uint8_t* from, const TRange& from_range, std::uint64_t e, std::uint64_t p,
                    DenseTRows& to, std::size_t row);

// The converse: T^e sigma(row `row` of from) written into `to` (values over to_range, on
// from's stride), at the places of residue e, which it must cover.
void lift_residue(const DenseTRows& from, std::size_t row, std::uint64_t e, std::uint64_t p, std::uint8_t* to,
                  const TRange& to_range);

// a / divisor modulo S^count (row n the coefficient of S^n; rows of a beyond its size are
// zero) by the recurrence for the quotient; divisor's constant term must be 1. The quotient
// has a's stride.
DenseTRows divide_rows(const DenseTRows& a, const SparsePolynomial& divisor, std::uint64_t count, int p);

// The sum of the parts (of one stride), row by row, over `count` rows.
DenseTRows sum_rows(const std::vector<const DenseTRows*>& parts, std::uint64_t count, int p);

}  // namespace vgen

#endif
