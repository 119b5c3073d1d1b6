// Truncated products of graded series (graded_series.h) by evaluation in
// w = T^-(q-1), or y = [1]^-(q-1) in the bracket basis, at L-th roots of unity of the
// word prime P (L = c 2^j, c in {1, 3, 5}, the least such not below the widths of the
// rows; a row's powers start at its offset and are placed cyclically) and
// number-theoretic transforms in S at each point. The product a * Frob^twist(b) is formed exactly over the
// integers from lifts of the F_p coefficients and reduced to F_p at the end: before the
// transforms the largest possible coefficient is bounded from the non-zero rows of
// the factors and must stay below P/2 (std::overflow_error otherwise), and after
// them every value is checked against that bound and the grading (std::logic_error,
// never a wrong result).
//
// Frob^twist(b)(w, S) = b(w^Q, S^Q), Q = q^twist, is b at the point z^Q, read from
// the group of points that z^Q falls in; and as a series in S^Q it splits the
// product at each point into Q products q^twist times shorter.
//
// The L points form `groups` equal groups (contiguous blocks of the transform's output
// order, each the coset of a subgroup of the L-th roots); each group is computed on its
// own (product_piece), by another thread, process or machine, and combine_pieces joins
// them by the last inverse stages of the transform in w. multiply_transform does both
// on one machine.
#ifndef VELKOR_MATH_TRANSFORM_TRANSFORM_PRODUCT_H
#define VELKOR_MATH_TRANSFORM_TRANSFORM_PRODUCT_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "math/transform/graded_series.h"

namespace vgen {

// The working grids of the products. Inside a TransformBufferScope (the forms hold one
// while they compute) a released grid is kept for the next product instead of being
// returned to the system: first-touch page faults on a fresh grid cost about as much as
// the arithmetic on it, and do not spread over threads. The last scope to end frees them.
struct GridRelease {
  std::size_t capacity = 0;  // values
  void operator()(std::uint32_t* values) const;
};
using GridValues = std::unique_ptr<std::uint32_t[], GridRelease>;

// `count` values, not initialised: a kept grid of at least that size, or a new one
// (large_allocation.h; for_threads is passed on as the wish for huge pages).
GridValues acquire_grid(std::size_t count, bool for_threads = false);

class TransformBufferScope {
 public:
  TransformBufferScope();
  ~TransformBufferScope();
  TransformBufferScope(const TransformBufferScope&) = delete;
  TransformBufferScope& operator=(const TransformBufferScope&) = delete;
};

// The values of one group of evaluation points after the inverse transform in S and
// the first inverse stages in w, in blocks of 16 points: row n at the group's t-th
// position is values[(t / 16) (last + 1) 16 + 16 n + t % 16] (blocks padded to 16).
struct ProductPiece {
  int q = 2, p = 2;
  GradedBasis basis = GradedBasis::T;
  std::uint64_t last = 0;
  std::size_t points = 0;           // L
  std::size_t groups = 1, group = 0;
  std::uint64_t bound = 0;          // no coefficient of the integer product exceeds it
  std::uint64_t label = 0;          // what the caller computes the product for, kept with the piece
  GridValues values;  // (last + 1) * group_size(), in blocks as above

  std::size_t group_size() const { return points / groups; }
};

// The number of evaluation points for a product modulo S^(last+1): the least transform
// length not below the widths of its rows (about last/(q-1), or last/(q(q-1)) in the
// bracket basis). std::overflow_error if beyond the prime's 2^27.
std::size_t evaluation_points(int q, std::uint64_t last, GradedBasis basis = GradedBasis::T);
// The points of a product on one machine (multiply_transform, multiply_transform_in_groups):
// the least transform length at most one below the widest row's width; that row's value
// wrapped onto another by the points is computed apart, from the factors' rows.
std::size_t product_points(int q, std::uint64_t last, GradedBasis basis = GradedBasis::T);

// The bound on |coefficient| of the integer product of the lifts of a and
// Frob^twist(b) modulo S^(last+1); std::overflow_error unless 2 bound < P.
std::uint64_t product_bound(const GradedSeries& a, const GradedSeries& b, int twist,
                            std::uint64_t last);

// Group `group` of `groups` (a power of two dividing the number of points by their odd factor) of
// a * Frob^twist(b) modulo S^(last+1), on up to `jobs` threads. a and b share q and p;
// a must reach S^last and b S^floor(last/q^twist). std::invalid_argument otherwise.
ProductPiece product_piece(const GradedSeries& a, const GradedSeries& b, int twist,
                           std::uint64_t last, std::size_t groups, std::size_t group,
                           unsigned jobs);

// The product from all its pieces, each group exactly once, in any order
// (std::invalid_argument otherwise). Consumes the pieces' values.
GradedSeries combine_pieces(std::vector<ProductPiece>& pieces, unsigned jobs);

// A piece as bytes, to move it between processes: the 8 bytes "VKPIECE3", then q, p,
// the basis (0 T, 1 bracket), last, points, groups, group, bound, label and the number of
// values as 64-bit integers, then the values as 32-bit integers, then the checksum of all
// that (FNV-1a over the 64-bit fields and the 32-bit values) as a 64-bit integer, all in
// the byte order of the machine (the processes of one computation share an
// architecture). read_piece checks every field against the others and the checksum, and
// throws std::runtime_error on anything else, a short stream, a changed bit or a piece of
// an older layout ("VKPIECE2", without label and checksum) included.
void write_piece(std::ostream& out, const ProductPiece& piece);
ProductPiece read_piece(std::istream& in);
// Whether the stream starts as a piece does (its first 8 bytes "VKPIECE3", or "VKPIECE2" of
// the older layout, which read_piece refuses by name); reads them.
bool starts_as_piece(std::istream& in);

// a * Frob^twist(b) modulo S^(last+1) on one machine, on `jobs` threads: one group up to
// 2.5 GB of grid, else as many as keep each within 1 GB, one after another
// (multiply_transform_in_groups).
GradedSeries multiply_transform(const GradedSeries& a, const GradedSeries& b, int twist,
                                std::uint64_t last, unsigned jobs);

// The same in `groups` groups (a power of two dividing the points by their odd factor,
// std::invalid_argument otherwise), without holding their grids together: a row is
// finished as soon as the groups done so far form a subgroup of points at least as many
// as its width, so that only the rows wider than half the points wait for the last group.
// The values outside a row's powers are checked zero as folded onto that subgroup.
GradedSeries multiply_transform_in_groups(const GradedSeries& a, const GradedSeries& b, int twist,
                                          std::uint64_t last, std::size_t groups, unsigned jobs);

}  // namespace vgen

#endif
