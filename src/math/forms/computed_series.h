// A form as its computation leaves it: the graded rows of the transform products
// (graded_series.h), or the sparse terms of the other paths. Written out, it is read in
// place row by row (series/series_rows.h); callers that go on computing with it, or need
// the hand-off type, convert it.
#ifndef VELKOR_MATH_FORMS_COMPUTED_SERIES_H
#define VELKOR_MATH_FORMS_COMPUTED_SERIES_H

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "math/products/sparse_polynomial.h"
#include "math/transform/graded_series.h"
#include "series/series.h"
#include "series/series_rows.h"

namespace vgen {

class ComputedSeries {
 public:
  ComputedSeries() = default;
  explicit ComputedSeries(SparsePolynomial sparse) : sparse_(std::move(sparse)) {}
  explicit ComputedSeries(GradedSeries graded) : graded_(std::move(graded)), is_graded_(true) {}
  // The form graded S^-shift: a form graded only once lifted by S^shift (S j, from S^(q^2-1) S j);
  // the rows of graded below S^shift zero.
  ComputedSeries(GradedSeries graded, std::uint64_t shift) : graded_(std::move(graded)), shift_(shift), is_graded_(true) {}

  bool is_graded() const { return is_graded_; }
  // Its non-zero terms read in place, found on up to `jobs` threads; they live no longer
  // than this object and see it unchanged.
  std::unique_ptr<SeriesRows> rows(unsigned jobs) const {
    return is_graded_ ? graded_rows(graded_, jobs, shift_) : sparse_rows(sparse_);
  }
  // The sparse terms, the rows converted on up to `jobs` threads; consumes the object.
  SparsePolynomial take_polynomial(unsigned jobs) {
    if (!is_graded_) return std::move(sparse_);
    SparsePolynomial result = to_sparse(graded_, jobs);
    for (SparseTerm& t : result) {
      if (t.exponent < shift_)
        throw std::logic_error("a term at S^" + std::to_string(t.exponent) + " below the shift S^" + std::to_string(shift_));
      t.exponent -= shift_;
    }
    graded_ = GradedSeries();
    is_graded_ = false;
    return result;
  }
  // The hand-off type; consumes the object.
  Series take_series(unsigned jobs) { return to_series(take_polynomial(jobs), jobs); }

 private:
  SparsePolynomial sparse_;
  GradedSeries graded_;
  std::uint64_t shift_ = 0;
  bool is_graded_ = false;
};

}  // namespace vgen

#endif
