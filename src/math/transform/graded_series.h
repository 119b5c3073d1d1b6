// Truncated series in S over F_p[T] whose terms c T^e S^n all have e <= n and
// e = n (mod q-1), as U and the forms built from it do, stored densely by rows, in one
// of two bases:
// - T: the coefficient of S^n is T^n times a polynomial of degree <= floor(n/(q-1)) in
//   w = T^-(q-1), stored by k with e = n - (q-1) k; this halves the triangle e <= n for
//   q = 3 and quarters it for q = 5.
// - Bracket: the coefficient of S^n is a polynomial in x = [1] = T^q - T (bracket_basis.h)
//   of x-degree <= n/q whose powers x^j all have j = n (mod q-1); stored by k with
//   j = j_top(n) - (q-1) k. That is q times fewer values again. x^-n times the
//   coefficient is a polynomial in y = x^-(q-1), whose powers start at offset(n).
// In both, x^-n c (or T^-n c) multiplies like the series, and the powers of w (or y)
// of row n lie in [offset(n), offset(n) + width(n)): what the evaluation at roots of
// unity in transform_product.h relies on.
#ifndef VELKOR_MATH_TRANSFORM_GRADED_SERIES_H
#define VELKOR_MATH_TRANSFORM_GRADED_SERIES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "math/products/sparse_polynomial.h"
#include "math/transform/large_allocation.h"
#include "series/series_rows.h"

namespace vgen {

enum class GradedBasis { T, Bracket };

class GradedSeries {
 public:
  GradedSeries() = default;
  // Zero modulo S^(last+1); q >= 2, p the characteristic (2..255).
  GradedSeries(int q, int p, std::uint64_t last, GradedBasis basis = GradedBasis::T);
  // The same layout with the values left unset, for a producer that writes every one of
  // them (from many threads, which then also share the first touch of the pages).
  static GradedSeries unset(int q, int p, std::uint64_t last, GradedBasis basis = GradedBasis::T);

  int q() const { return q_; }
  int p() const { return p_; }
  std::uint64_t last() const { return last_; }
  GradedBasis basis() const { return basis_; }
  // The number of values of row n (0 where the grading leaves no power).
  std::size_t width(std::uint64_t n) const { return static_cast<std::size_t>(start_[n + 1] - start_[n]); }
  // The power of w (or y) of value 0 of row n.
  std::uint64_t offset(std::uint64_t n) const;
  // The power of T (or of x) of value k of row n.
  std::uint64_t power(std::uint64_t n, std::size_t k) const;
  // The coefficients k = 0 .. width(n)-1 of S^n, each in 0..p-1.
  std::uint8_t* row(std::uint64_t n) { return values_.data() + start_[n]; }
  const std::uint8_t* row(std::uint64_t n) const { return values_.data() + start_[n]; }
  bool row_is_zero(std::uint64_t n) const;

  // A bound on width(m) for all m <= n that grows with n.
  static std::uint64_t width_bound(int q, GradedBasis basis, std::uint64_t n);

 private:
  int q_ = 2, p_ = 2;
  std::uint64_t last_ = 0;
  GradedBasis basis_ = GradedBasis::T;
  std::vector<std::uint64_t> start_;
  // Values not initialised on allocation (unset() leaves them to the producer), large
  // ones mapped directly (large_allocation.h).
  struct DefaultInit : std::allocator<std::uint8_t> {
    template <class U> struct rebind { using other = DefaultInit; };
    std::uint8_t* allocate(std::size_t n) { return static_cast<std::uint8_t*>(allocate_large(n, true)); }
    void deallocate(std::uint8_t* p, std::size_t n) noexcept { release_large(p, n); }
    void construct(std::uint8_t* p) { ::new (static_cast<void*>(p)) std::uint8_t; }
    template <class... Args> void construct(std::uint8_t* p, Args&&... args) {
      ::new (static_cast<void*>(p)) std::uint8_t(std::forward<Args>(args)...);
    }
  };
  GradedSeries(int q, int p, std::uint64_t last, GradedBasis basis, bool zero);
  std::vector<std::uint8_t, DefaultInit> values_;
};

// f modulo S^(last+1) in the graded layout, the rows shared out among up to `jobs`
// threads; std::invalid_argument if a term breaks e <= n or e = n (mod q-1), or a
// coefficient is not below p, or (Bracket) a coefficient is not a polynomial in [1].
GradedSeries to_graded(const SparsePolynomial& f, int q, int p, std::uint64_t last, unsigned jobs = 1,
                       GradedBasis basis = GradedBasis::T);

// Back to the sparse layout in T: non-zero terms only, ascending in S and in T; the rows
// shared out among up to `jobs` threads.
SparsePolynomial to_sparse(const GradedSeries& f, unsigned jobs = 1);

// The non-zero rows of f read as a series in place (series/series_rows.h), each expanded
// to its T-terms, in the T basis, when it is read: the terms to_sparse gives, without
// that copy. The non-zero rows are found on up to `jobs` threads. f must outlive them.
// With a shift, the series read is f S^-shift (std::logic_error if a row below S^shift is
// not zero): a form whose lift by a power of S is graded, read without a copy.
std::unique_ptr<SeriesRows> graded_rows(const GradedSeries& f, unsigned jobs = 1, std::uint64_t shift = 0);

}  // namespace vgen

#endif
