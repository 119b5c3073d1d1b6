#include "math/transform/transform_product.h"

#include <algorithm>
#include <functional>
#include <istream>
#include <ostream>
#include <memory>
#include <mutex>
#include <utility>
#include <stdexcept>
#include <string>

#include "math/transform/large_allocation.h"
#include "math/transform/number_theoretic_transform.h"
#include "math/transform/vector_clones.h"
#include "math/transform/word_prime_field.h"
#include "util/parallel_for.h"

namespace vgen {
namespace {

namespace wp = word_prime;

constexpr std::size_t kLanes = TransformTables::kLanes;  // transforms run side by side
// The working grids on one machine. Up to kOneGroupBytes the product is one group, which
// saves the folding of the rows onto each group and the held rows; past it the groups
// (each within kGroupBytes) run one after another and only the rows that need them all
// are held between them (multiply_transform_in_groups), which bounds the memory. Side by
// side on one core (bench/q2-high-precision, forms_transform_benchmark): q = 2 at S^32768
// (2.7 GB of grid) took 25.3 s in 2.4 GB in 4 groups against 30.3 s in 5.0 GB as one;
// h~ for q = 3 at S^59049 (2.4 GB) was within the machine's noise either way (medians of
// 5: 35 s in 4 groups, 28 s as one; of 2: 21 s and 24 s), so it stays one group. With
// product_points, q = 2 takes 2^(k-1) points at S^(2^k) (not 5 2^(k-3)): S^32768 has 2.1 GB
// of grid, one group, and S^65536 8.6 GB, 16 groups, in about 7 GB.
constexpr std::uint64_t kOneGroupBytes = std::uint64_t{5} << 29;  // 2.5 GB
constexpr std::uint64_t kGroupBytes = std::uint64_t{1} << 30;

// The powers of two that divide n: the most groups a transform of length n splits into.
std::size_t two_part(std::size_t n) { return n & (~n + 1); }

// q^twist, saturated just above last (a larger factor leaves only b's constant term).
std::uint64_t twist_factor(int q, int twist, std::uint64_t last) {
  std::uint64_t factor = 1;
  for (int i = 0; i < twist && factor <= last; ++i) factor *= static_cast<std::uint64_t>(q);
  return factor;
}

// The largest |lift| of an element of F_p: symmetric lifts for odd p.
std::uint64_t lift_magnitude(int p) { return p == 2 ? 1 : static_cast<std::uint64_t>(p - 1) / 2; }

// F_p -> F_P by the symmetric lift, times `factor` (a scale folded into one factor).
struct Lift {
  std::uint32_t of[256] = {};
  Lift(int p, std::uint32_t factor) {
    for (int v = 0; v < p; ++v)
      of[v] = wp::multiply(factor, (p == 2 || v <= (p - 1) / 2) ? static_cast<std::uint32_t>(v)
                                                                 : wp::kPrime - static_cast<std::uint32_t>(p - v));
  }
};

void check_operands(const GradedSeries& a, const GradedSeries& b, int twist, std::uint64_t last) {
  if (a.q() != b.q() || a.p() != b.p()) throw std::invalid_argument("factors over different fields");
  if (a.basis() != b.basis()) throw std::invalid_argument("factors in different bases");
  if (twist < 0) throw std::invalid_argument("negative Frobenius twist");
  if (a.last() < last || b.last() < last / twist_factor(a.q(), twist, last))
    throw std::invalid_argument("factor shorter than the product");
  if (last >= (std::uint64_t{1} << 32)) throw std::overflow_error("power of S exceeds 32 bits");
}

// The working grids hold kLanes points side by side: the value of row n at the group's
// point t is at cell(n, t) = (t / kLanes) rows kLanes + n kLanes + t % kLanes, so that
// the series of kLanes points are ready for the transforms in S, and kLanes rows of
// kLanes points are one 1 KB block for the transforms in w.
struct Grid {
  std::uint32_t* data;
  std::size_t rows;
  std::uint32_t* block(std::size_t t) const { return data + t / kLanes * rows * kLanes; }
  std::size_t cell(std::size_t n, std::size_t t) const {
    return t / kLanes * rows * kLanes + n * kLanes + t % kLanes;
  }
};

std::size_t grid_values(std::size_t rows, std::size_t points) {
  return (points + kLanes - 1) / kLanes * kLanes * rows;
}

// The first stages of forward_group (those that pick the group's half at each step)
// take a polynomial x(y) modulo y^L - 1 to x(zeta y) modulo y^size - 1 for one zeta of
// the group's coset: coefficient j gathers x_k zeta^k over k = j (mod size). zeta
// read off the stages themselves, from x = y.
std::uint32_t group_twist(const TransformTables& tables, std::size_t points, std::size_t groups, std::size_t group) {
  const std::size_t size = points / groups;
  std::vector<std::uint32_t> unit(points, 0u);
  unit[1] = 1;
  tables.forward_group(unit.data(), points, groups, group);
  std::uint32_t* block = unit.data() + group * size;
  tables.inverse_within_group(block, points, groups);  // size times the folded coefficients
  return wp::multiply(block[1 % size], wp::inverse(static_cast<std::uint32_t>(size)));
}

// y[j] += z[j] for the j with v[j] = 1 (values of F_2): a row's run folded onto a group's
// coset, in vector code.
VELKOR_VECTOR_CLONES
void fold_binary_run(const std::uint8_t* v, const std::uint32_t* z, std::uint32_t* y, std::size_t run) {
  for (std::size_t j = 0; j < run; ++j) {
    const std::uint32_t s = y[j] + (z[j] & (0u - static_cast<std::uint32_t>(v[j])));  // below 2P < 2^32
    y[j] = s >= wp::kPrime ? s - wp::kPrime : s;
  }
}

// Rows 0..rows-1 of f, times `factor`, evaluated at the points of one group into `grid`;
// with `map`, the value stored for point t is that at the group's point map[t]. Rows go
// through the transform kLanes at a time, interleaved. With several groups, each row is
// folded onto the group's coset directly (group_twist) and only the group's transform
// runs: a pass over the row's values and a transform that stays in the cache, not the
// first stages over all the points.
void evaluate_rows(const GradedSeries& f, const TransformTables& tables, std::size_t points,
                   std::size_t groups, std::size_t group, const Grid& grid, unsigned jobs,
                   std::uint32_t factor = 1, const std::vector<std::size_t>* map = nullptr) {
  const std::size_t size = points / groups;
  const bool fold = groups > 1;
  const Lift lift(f.p(), fold ? 1u : factor);
  std::vector<std::uint32_t> twist_powers;  // factor zeta^k, k < points
  if (fold) {
    const std::uint32_t zeta = group_twist(tables, points, groups, group);
    twist_powers.resize(points);
    std::uint32_t power = factor;
    for (std::size_t k = 0; k < points; ++k, power = wp::multiply(power, zeta)) twist_powers[k] = power;
  }
  const bool binary = f.p() == 2;
  const std::size_t batches = (grid.rows + kLanes - 1) / kLanes;
  std::vector<std::vector<std::uint32_t>> scratch(threads_for(batches, jobs, 1));
  parallel_for(batches, jobs, 1, [&](std::size_t begin, std::size_t end, unsigned thread) {
    std::vector<std::uint32_t>& buffer = scratch[thread];
    buffer.resize(kLanes * (fold ? size : points));
    std::vector<std::uint32_t> folded(fold ? size : 0);
    for (std::size_t batch = begin; batch < end; ++batch) {
      const std::size_t first = batch * kLanes, count = std::min(kLanes, grid.rows - first);
      bool zero = true;
      for (std::size_t i = 0; i < count; ++i) zero = zero && f.row_is_zero(first + i);
      if (!zero) {
        std::fill(buffer.begin(), buffer.end(), 0u);
        for (std::size_t i = 0; i < count; ++i) {
          // Row n is w^offset(n) (or y^offset(n)) times its values: cyclically placed,
          // since the points are L-th roots of unity.
          const std::uint8_t* values = f.row(first + i);
          const std::size_t width = f.width(first + i);
          std::size_t at = static_cast<std::size_t>(f.offset(first + i) % points);
          if (!fold) {
            const std::size_t placed = std::min(width, points);
            for (std::size_t k = 0; k < placed; ++k, at = at + 1 == points ? 0 : at + 1)
              buffer[at * kLanes + i] = lift.of[values[k]];
            for (std::size_t k = placed; k < width; ++k, at = at + 1 == points ? 0 : at + 1)  // wrapped
              buffer[at * kLanes + i] = wp::add(buffer[at * kLanes + i], lift.of[values[k]]);
            continue;
          }
          // Folded in a row of its own (contiguous, in runs that wrap neither the
          // points nor the group), then set into its lane.
          std::fill(folded.begin(), folded.end(), 0u);
          std::size_t to = at % size;
          for (std::size_t k = 0; k < width;) {
            const std::size_t run = std::min({width - k, points - at, size - to});
            const std::uint8_t* v = values + k;
            const std::uint32_t* z = twist_powers.data() + at;
            std::uint32_t* y = folded.data() + to;
            if (binary) {
              fold_binary_run(v, z, y, run);
            } else {
              for (std::size_t j = 0; j < run; ++j) y[j] = wp::add(y[j], wp::multiply(lift.of[v[j]], z[j]));
            }
            k += run;
            at = at + run == points ? 0 : at + run;
            to = to + run == size ? 0 : to + run;
          }
          for (std::size_t t = 0; t < size; ++t) buffer[t * kLanes + i] = folded[t];
        }
        if (fold) {
          tables.forward_lanes(buffer.data(), size);
        } else {
          tables.forward_group_lanes(buffer.data(), points, groups, group);
        }
      }
      const std::uint32_t* values = buffer.data() + (fold ? 0 : group * size * kLanes);
      for (std::size_t t = 0; t < size; ++t) {
        const std::size_t from = (map ? (*map)[t] : t) * kLanes;
        std::uint32_t* out = grid.data + grid.cell(first, t);
        for (std::size_t i = 0; i < count; ++i) out[i * kLanes] = zero ? 0u : values[from + i];
      }
    }
  });
}

// kLanes values from `from` to `to` (fewer at the end of a group).
inline void copy_lanes(const std::uint32_t* from, std::uint32_t* to, std::size_t lanes) {
  if (lanes == kLanes) {
    for (std::size_t l = 0; l < kLanes; ++l) to[l] = from[l];
  } else {
    std::copy_n(from, lanes, to);
  }
}

// The last non-zero row of f up to row `up_to` (0 if there is none).
std::uint64_t last_nonzero_row(const GradedSeries& f, std::uint64_t up_to) {
  for (std::uint64_t n = std::min(up_to, f.last()); n > 0; --n)
    if (!f.row_is_zero(n)) return n;
  return 0;
}

std::uint64_t row_pair_count(const GradedSeries& f, std::uint64_t factor, std::uint64_t last, int q) {
  const auto width = [&](std::uint64_t n) { return GradedSeries::width_bound(q, f.basis(), n); };
  std::uint64_t count = 0;
  for (std::uint64_t m = 0; m * factor <= last && m <= f.last(); ++m)
    if (!f.row_is_zero(m)) count += std::min(width(m * factor), width(last - m * factor));
  return count;
}

// Reduction of the exact integer values to F_p. Lifts for p = 2 are never negative;
// otherwise values lie in [-bound, bound], bound < P/2, so x + bound mod P lies in
// [0, 2 bound] and is reduced by a multiply-high with ceil(2^32/p).
struct Residue {
  std::uint32_t modulus, shift, limit, unshift;
  std::uint64_t magic;
  Residue(int p, std::uint64_t bound)
      : modulus(static_cast<std::uint32_t>(p)),
        shift(static_cast<std::uint32_t>(p == 2 ? 0 : bound)),
        limit(static_cast<std::uint32_t>(p == 2 ? bound : 2 * bound)),
        unshift(modulus - shift % modulus),
        magic(((std::uint64_t{1} << 32) + modulus - 1) / modulus) {}
};

// The values of lane `lane` of `points` interleaved ones, from position offset on
// (cyclically): the row's powers of w (or y) from offset(n) on.
void gather_row(const std::uint32_t* interleaved, std::size_t lane, std::size_t points, std::uint64_t offset,
                std::uint32_t* row) {
  const std::size_t start = static_cast<std::size_t>(offset % points);
  for (std::size_t k = 0; k < points; ++k) {
    const std::size_t t = k + start < points ? k + start : k + start - points;
    row[k] = interleaved[t * kLanes + lane];
  }
}

// out[k] = the F_p value of row[k] for k < width; false if a value breaks its bound or
// a value beyond the grading (width <= k < points) is not zero.
VELKOR_VECTOR_CLONES
bool reduce_row(const std::uint32_t* row, std::size_t width, std::size_t points, const Residue& r,
                std::uint8_t* out) {
  std::uint32_t outside = 0, too_large = 0;
  for (std::size_t k = width; k < points; ++k) outside |= row[k];
  const std::uint32_t modulus = r.modulus, shift = r.shift, limit = r.limit, unshift = r.unshift;
  const std::uint64_t magic = r.magic;
  for (std::size_t k = 0; k < width; ++k) {
    std::uint32_t y = row[k] + shift;
    y = y >= wp::kPrime ? y - wp::kPrime : y;
    too_large |= static_cast<std::uint32_t>(y > limit);
    // y < 2^31: the quotient estimate is exact or one too large.
    std::uint32_t v = y - static_cast<std::uint32_t>((y * magic) >> 32) * modulus;
    v = v > y ? v + modulus : v;
    v += unshift;  // minus bound mod p, plus p
    v = v >= modulus ? v - modulus : v;
    out[k] = static_cast<std::uint8_t>(v);
  }
  return (outside | too_large) == 0;
}

}  // namespace

namespace {

std::mutex pool_mutex;
int open_scopes = 0;  // guarded by pool_mutex
std::vector<std::pair<std::uint32_t*, std::size_t>> kept_grids;  // (values, capacity)

}  // namespace

void GridRelease::operator()(std::uint32_t* values) const {
  if (values == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    if (open_scopes > 0) {
      kept_grids.emplace_back(values, capacity);
      return;
    }
  }
  release_large(values, capacity * sizeof(std::uint32_t));
}

namespace {

// A grid's capacity: count rounded up to the next of eight sizes per power of two, so that a
// kept grid serves the next product of about the same size (K's terms for g, then its last
// product). The values beyond count are never touched, and a mapped grid's untouched pages
// take no memory.
std::size_t grid_capacity(std::size_t count) {
  std::size_t power = 1;
  while (power <= count / 2) power *= 2;
  const std::size_t step = std::max<std::size_t>(power / 8, 1);
  return (count + step - 1) / step * step;
}

}  // namespace

GridValues acquire_grid(std::size_t count, bool for_threads) {
  count = grid_capacity(count);
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    auto best = kept_grids.end();
    for (auto it = kept_grids.begin(); it != kept_grids.end(); ++it)
      if (it->second >= count && (best == kept_grids.end() || it->second < best->second)) best = it;
    if (best != kept_grids.end()) {
      const auto [values, capacity] = *best;
      kept_grids.erase(best);
      return GridValues(values, GridRelease{capacity});
    }
  }
  return GridValues(static_cast<std::uint32_t*>(allocate_large(count * sizeof(std::uint32_t), for_threads)),
                    GridRelease{count});
}

TransformBufferScope::TransformBufferScope() {
  std::lock_guard<std::mutex> lock(pool_mutex);
  ++open_scopes;
}

TransformBufferScope::~TransformBufferScope() {
  std::vector<std::pair<std::uint32_t*, std::size_t>> released;
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    if (--open_scopes == 0) released.swap(kept_grids);
  }
  for (const auto& grid : released) release_large(grid.first, grid.second * sizeof(std::uint32_t));
}

namespace {

// Frees the kept grids of more than `count` values.
void release_kept_grids_above(std::size_t count) {
  std::vector<std::pair<std::uint32_t*, std::size_t>> released;
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    const auto larger = std::stable_partition(kept_grids.begin(), kept_grids.end(),
                                              [&](const auto& grid) { return grid.second <= count; });
    released.assign(larger, kept_grids.end());
    kept_grids.erase(larger, kept_grids.end());
  }
  for (const auto& grid : released) release_large(grid.first, grid.second * sizeof(std::uint32_t));
}

}  // namespace

std::size_t evaluation_points(int q, std::uint64_t last, GradedBasis basis) {
  return TransformTables::length_above(GradedSeries::width_bound(q, basis, last) - 1);
}

std::size_t product_points(int q, std::uint64_t last, GradedBasis basis) {
  const std::uint64_t widest = GradedSeries::width_bound(q, basis, last);
  return widest < 3 ? evaluation_points(q, last, basis) : TransformTables::length_above(widest - 2);
}

std::uint64_t product_bound(const GradedSeries& a, const GradedSeries& b, int twist,
                            std::uint64_t last) {
  // The coefficient of w^k S^n gathers a_(n1,k1) b_(n2,k-k1) with n1 + Q n2 = n: for each
  // non-zero row of one factor at most min(width(n1), width(n - n1)) values of k1, and
  // the widths grow with n, so the count at n = last bounds every n.
  const std::uint64_t factor = twist_factor(a.q(), twist, last);
  const std::uint64_t pairs = std::min(row_pair_count(a, 1, last, a.q()),
                                       row_pair_count(b, factor, last, a.q()));
  const std::uint64_t bound = pairs * lift_magnitude(a.p()) * lift_magnitude(b.p());
  if (bound >= wp::kPrime / 2)
    throw std::overflow_error("product coefficients may exceed the word prime (bound " +
                              std::to_string(bound) + ")");
  return bound;
}

namespace {

// Where the rows of a group go once its inverse stages in w are done, kLanes rows at a
// time: `values` holds them at the group's size() points, row first_row + i at point t
// at values[t kLanes + i]. Batches before first_batch are not wanted (not even
// transformed). Called from several threads, for distinct batches.
struct BatchSink {
  std::size_t first_batch = 0;
  std::function<void(std::size_t first_row, std::size_t count, const std::uint32_t* values)> take;
};

// The exact integer coefficient of the lifts' product a Frob^twist(b) at power
// product.offset(n) + length of row n: the lowest power of a row one value wider than
// `length` points, which they wrap onto its top one. Each pair of rows i + Q m = n meets
// there in at most a few pairs of values (it is the highest power of the row), found from
// the powers' ranges.
std::int64_t wrapped_value(const GradedSeries& a, const GradedSeries& b, std::uint64_t factor,
                           const GradedSeries& product, std::uint64_t n, std::size_t length) {
  const int p = a.p();
  const auto lift = [p](std::uint8_t v) {
    return static_cast<std::int64_t>(p == 2 || v <= (p - 1) / 2 ? v : v - p);
  };
  const std::int64_t target = static_cast<std::int64_t>(product.offset(n) + length);
  const std::int64_t q_factor = static_cast<std::int64_t>(factor);
  std::int64_t sum = 0;
  for (std::uint64_t m = 0; m <= b.last() && m * factor <= n; ++m) {
    const std::uint64_t i = n - m * factor;
    if (i > a.last()) continue;
    const std::int64_t wa = static_cast<std::int64_t>(a.width(i)), wb = static_cast<std::int64_t>(b.width(m));
    const std::int64_t high = target - static_cast<std::int64_t>(a.offset(i));  // Q (offset_b + k2) + k1
    const std::int64_t ob = static_cast<std::int64_t>(b.offset(m));
    if (wa == 0 || wb == 0 || high < 0) continue;
    // k1 = high - Q (ob + k2) in [0, wa): ob + k2 in [ceil((high - wa + 1) / Q), floor(high / Q)].
    const std::int64_t low_power = high - wa + 1 <= 0 ? 0 : (high - wa + q_factor) / q_factor;
    const std::int64_t first = std::max<std::int64_t>(0, low_power - ob);
    const std::int64_t end = std::min<std::int64_t>(wb, high / q_factor - ob + 1);
    const std::uint8_t* row_a = a.row(i);
    const std::uint8_t* row_b = b.row(m);
    for (std::int64_t k2 = first; k2 < end; ++k2)
      sum += lift(row_a[high - q_factor * (ob + k2)]) * lift(row_b[k2]);
  }
  return sum;
}

// The factors of a product, for the value its points wrap.
struct Factors {
  const GradedSeries& a;
  const GradedSeries& b;
  std::uint64_t factor;
};

// Row n of the product from its values at `length` points (lane `lane` of the interleaved
// `values`), checked and reduced to F_p into product.row(n); `row` holds length + 1
// values. A row one value wider than the points (the widest rows of q = 2 at S^(2^k), which
// thus take 2^(k-1) points, not 5 2^(k-3)) has its wrapped value computed exactly and
// taken off value 0. False if a value breaks the bound.
bool finish_row(const std::uint32_t* values, std::size_t lane, std::size_t length, std::uint64_t n,
                GradedSeries& product, const Residue& residue, const Factors& factors, std::uint32_t* row) {
  gather_row(values, lane, length, product.offset(n), row);
  const std::size_t width = product.width(n);
  if (width <= length) return reduce_row(row, width, length, residue, product.row(n));
  if (width != length + 1) throw std::logic_error("transform product: a row wider than its points");
  const std::int64_t wrapped = wrapped_value(factors.a, factors.b, factors.factor, product, n, length);
  const std::uint64_t magnitude = static_cast<std::uint64_t>(wrapped < 0 ? -wrapped : wrapped);
  if (magnitude > (residue.modulus == 2 ? residue.limit : residue.shift)) return false;  // beyond the bound
  const std::uint32_t value = static_cast<std::uint32_t>(wrapped < 0 ? wp::kPrime - magnitude : magnitude) % wp::kPrime;
  row[length] = value;
  row[0] = wp::subtract(row[0], value);
  return reduce_row(row, width, width, residue, product.row(n));
}

// product_piece; with `whole` (one group only) the product itself: each batch of rows
// is reduced to F_p into *whole as soon as its inverse transform is done, which saves
// writing the grid back and reading it again; with `sink`, each batch handed to it and
// the grid released.
ProductPiece compute_piece(const GradedSeries& a, const GradedSeries& b, int twist, std::uint64_t last,
                           std::size_t points_wanted, std::size_t groups, std::size_t group, unsigned jobs,
                           GradedSeries* whole, const BatchSink* sink = nullptr) {
  check_operands(a, b, twist, last);
  ProductPiece piece;
  piece.q = a.q();
  piece.p = a.p();
  piece.last = last;
  piece.basis = a.basis();
  piece.points = points_wanted;
  if (groups == 0 || (groups & (groups - 1)) != 0 || groups > two_part(piece.points) || group >= groups)
    throw std::invalid_argument("groups must be a power of two up to the number of points");
  piece.groups = groups;
  piece.group = group;
  piece.bound = product_bound(a, b, twist, last);

  const std::uint64_t factor = twist_factor(a.q(), twist, last);
  const std::uint64_t short_last = last / factor;  // b's last row that matters
  const std::size_t points = piece.points, size = piece.group_size();
  // The transforms in S need only outlast the true degrees of the factors (no wrap into
  // the product's rows): U is a polynomial of low S-degree against the precision for q >= 4.
  const std::uint64_t degree_a = last_nonzero_row(a, last), degree_b = last_nonzero_row(b, short_last);
  const std::uint64_t residue_degree = std::min(short_last, degree_a / factor);  // of each a_r below
  // A transform of length M = residue_degree + degree_b (when that is a length) wraps only the
  // top coefficient of the widest a_r b onto its constant one, the product of the two leading
  // values at the point, which is taken off again: S^65536 for q = 2 then transforms at
  // length 65536, not 81920.
  // (Each factor's degree below M, so that both leading values are inside the transform;
  // and M beyond the rows the product keeps, or its coefficient M would be wanted.)
  const std::uint64_t product_degree = residue_degree + degree_b;
  const bool may_wrap = residue_degree > 0 && degree_b > 0 && product_degree > short_last;
  const std::size_t transform = TransformTables::length_above(product_degree - (may_wrap ? 1 : 0));
  const std::shared_ptr<const TransformTables> shared_tables = TransformTables::shared(std::max(points, transform));
  const TransformTables& tables = *shared_tables;
  const bool squaring = &a == &b && factor == 1;

  // The points z^Q of this group's points z all lie in one group.
  std::size_t factor_mod = 1;  // Q mod L: z^Q for z = w^i is w^(i Q mod L)
  for (std::uint64_t f = 1; f < factor; f *= static_cast<std::uint64_t>(a.q()))
    factor_mod = factor_mod * static_cast<std::size_t>(a.q()) % points;
  const auto image = [&](std::size_t t) {
    return evaluation_position(evaluation_exponent(group * size + t, points) * factor_mod % points, points);
  };
  const std::size_t image_group = image(0) / size;

  const std::size_t rows = static_cast<std::size_t>(last + 1);
  const std::size_t short_rows = static_cast<std::size_t>(short_last + 1);
  // First touched by the threads below; the padding of a group below kLanes points is zeroed.
  const bool padded = size % kLanes != 0;
  piece.values = acquire_grid(grid_values(rows, size), jobs > 1);
  if (padded) std::fill_n(piece.values.get(), grid_values(rows, size), 0u);
  // 1/M for the transform in S and 1/L for the one in w, in Montgomery form (R = 2^32)
  // for the pointwise products: folded into b's lifted values, or for a squaring
  // applied to one copy of the transform.
  const std::uint32_t inverse_sizes =
      wp::inverse(wp::multiply(static_cast<std::uint32_t>(transform), static_cast<std::uint32_t>(points)));
  const std::uint32_t b_scale = wp::to_montgomery(inverse_sizes);
  const std::uint32_t scale = wp::to_montgomery(b_scale);
  const std::uint32_t inverse_points = wp::inverse(static_cast<std::uint32_t>(points));
  const std::uint32_t transform_mod = static_cast<std::uint32_t>(transform % wp::kPrime);
  const Grid grid{piece.values.get(), rows};
  evaluate_rows(a, tables, points, groups, group, grid, jobs);
  std::vector<std::size_t> image_of(size);
  for (std::size_t t = 0; t < size; ++t) {
    image_of[t] = image(t) - image_group * size;
    if (image_of[t] >= size) throw std::logic_error("Frobenius image outside its group");
  }
  // b at the images z^Q, stored in the order of the points z.
  GridValues twisted_values;
  Grid twisted{nullptr, short_rows};
  if (!squaring) {
    twisted_values = acquire_grid(grid_values(short_rows, size), jobs > 1);
    if (padded) std::fill_n(twisted_values.get(), grid_values(short_rows, size), 0u);
    twisted.data = twisted_values.get();
    evaluate_rows(b, tables, points, groups, image_group, twisted, jobs, b_scale, &image_of);
  }

  // At each point: c_r(Y) = a_r(Y) b(Y) modulo Y^((last-r)/Q + 1), Y = S^Q, a = sum S^r a_r(S^Q),
  // for kLanes points at once.
  const std::size_t chunks = (size + kLanes - 1) / kLanes;
  std::vector<std::vector<std::uint32_t>> scratch(threads_for(chunks, jobs, 1));
  parallel_for(chunks, jobs, 1, [&](std::size_t begin, std::size_t end, unsigned thread) {
    std::vector<std::uint32_t>& buffer = scratch[thread];
    buffer.resize(2 * transform * kLanes);
    std::uint32_t* other = buffer.data();
    std::uint32_t* part = other + transform * kLanes;
    for (std::size_t chunk = begin; chunk < end; ++chunk) {
      std::uint32_t* series = grid.block(chunk * kLanes);  // row n of the kLanes points at n kLanes
      const std::uint32_t* source = squaring ? series : twisted.block(chunk * kLanes);
      const std::size_t b_rows = static_cast<std::size_t>(degree_b + 1);
      std::copy(source, source + b_rows * kLanes, other);
      std::fill(other + b_rows * kLanes, other + transform * kLanes, 0u);
      std::uint32_t lead_b[kLanes];
      copy_lanes(other + degree_b * kLanes, lead_b, kLanes);
      tables.forward_lanes(other, transform);
      if (squaring) {
        for (std::size_t j = 0; j < transform * kLanes; ++j) part[j] = wp::multiply_montgomery(other[j], scale);
        multiply_montgomery(part, part, other, transform * kLanes);
        tables.inverse_lanes(part, transform);
        if (2 * degree_b == transform)  // a_top^2 S^M wrapped onto S^0, at M/(M L) = 1/L
          for (std::size_t l = 0; l < kLanes; ++l)
            part[l] = wp::subtract(part[l], wp::multiply(wp::multiply(lead_b[l], lead_b[l]), inverse_points));
        const std::size_t known = std::min(rows, transform);  // the rest of the square is zero
        std::copy(part, part + known * kLanes, series);
        std::fill(series + known * kLanes, series + rows * kLanes, 0u);
        continue;
      }
      for (std::uint64_t r = 0; r < factor && r <= last; ++r) {
        const std::size_t top = static_cast<std::size_t>((last - r) / factor);
        const std::size_t used = degree_a < r ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(top, (degree_a - r) / factor) + 1);
        for (std::size_t m = 0; m < used; ++m)
          copy_lanes(series + (r + factor * m) * kLanes, part + m * kLanes, kLanes);
        std::fill(part + used * kLanes, part + transform * kLanes, 0u);
        const bool wraps = used > 0 && used - 1 + degree_b == transform;
        std::uint32_t lead_a[kLanes];
        if (wraps) copy_lanes(part + (used - 1) * kLanes, lead_a, kLanes);
        tables.forward_lanes(part, transform);
        multiply_montgomery(part, part, other, transform * kLanes);
        tables.inverse_lanes(part, transform);
        if (wraps)  // the leading values' product, in the scale of the others: M / R
          for (std::size_t l = 0; l < kLanes; ++l)
            part[l] = wp::subtract(part[l], wp::multiply(wp::multiply_montgomery(lead_a[l], lead_b[l]), transform_mod));
        const std::size_t known = std::min(top + 1, transform);  // beyond, a_r b is zero
        for (std::size_t m = 0; m < known; ++m)
          copy_lanes(part + m * kLanes, series + (r + factor * m) * kLanes, kLanes);
        for (std::size_t m = known; m <= top; ++m)
          std::fill_n(series + (r + factor * m) * kLanes, kLanes, 0u);
      }
    }
  });
  twisted_values.reset();

  // The inverse stages in w that stay inside the group, kLanes rows at a time, in place.
  const Residue residue(piece.p, piece.bound);
  const std::size_t batches = (rows + kLanes - 1) / kLanes;
  std::vector<std::vector<std::uint32_t>> row_scratch(threads_for(batches, jobs, 1));
  const std::size_t first_batch = sink ? std::min(sink->first_batch, batches) : 0;
  parallel_for(batches - first_batch, jobs, 1, [&](std::size_t begin, std::size_t end, unsigned thread) {
    std::vector<std::uint32_t>& buffer = row_scratch[thread];
    buffer.resize(size * kLanes + (whole ? points + 1 : 0));
    std::uint32_t* row = buffer.data() + size * kLanes;
    for (std::size_t batch = first_batch + begin; batch < first_batch + end; ++batch) {
      const std::size_t first = batch * kLanes, count = std::min(kLanes, rows - first);
      for (std::size_t t = 0; t < size; ++t) {
        const std::uint32_t* in = grid.data + grid.cell(first, t);
        for (std::size_t i = 0; i < count; ++i) buffer[t * kLanes + i] = in[i * kLanes];
      }
      tables.inverse_within_group_lanes(buffer.data(), points, groups);
      if (sink) {
        sink->take(first, count, buffer.data());
        continue;
      }
      if (whole) {
        for (std::size_t i = 0; i < count; ++i) {
          if (!finish_row(buffer.data(), i, points, first + i, *whole, residue, {a, b, factor}, row))
            throw std::logic_error("transform product: value outside its bound at S^" + std::to_string(first + i));
        }
        continue;
      }
      for (std::size_t t = 0; t < size; ++t) {
        std::uint32_t* out = grid.data + grid.cell(first, t);
        for (std::size_t i = 0; i < count; ++i) out[i * kLanes] = buffer[t * kLanes + i];
      }
    }
  });
  if (whole || sink) piece.values.reset();
  return piece;
}

}  // namespace

ProductPiece product_piece(const GradedSeries& a, const GradedSeries& b, int twist,
                           std::uint64_t last, std::size_t groups, std::size_t group,
                           unsigned jobs) {
  return compute_piece(a, b, twist, last, evaluation_points(a.q(), last, a.basis()), groups, group, jobs, nullptr);
}

GradedSeries combine_pieces(std::vector<ProductPiece>& pieces, unsigned jobs) {
  if (pieces.empty()) throw std::invalid_argument("no pieces to combine");
  const ProductPiece& first = pieces.front();
  const std::size_t groups = first.groups, size = first.group_size();
  std::vector<const ProductPiece*> by_group(groups, nullptr);
  for (const ProductPiece& piece : pieces) {
    if (piece.q != first.q || piece.p != first.p || piece.basis != first.basis || piece.last != first.last ||
        piece.points != first.points || piece.groups != groups || piece.bound != first.bound || piece.label != first.label ||
        piece.group >= groups || by_group[piece.group] != nullptr ||
        !piece.values)
      throw std::invalid_argument("pieces of different products, or a group twice");
    by_group[piece.group] = &piece;
  }
  if (pieces.size() != groups) throw std::invalid_argument("a group of evaluation points is missing");

  const std::size_t points = first.points;
  const std::uint64_t bound = first.bound, last = first.last;
  const std::size_t rows = static_cast<std::size_t>(last + 1);
  const int p = first.p;
  const Residue residue(p, bound);
  const std::shared_ptr<const TransformTables> shared_tables = TransformTables::shared(points);
  const TransformTables& tables = *shared_tables;
  GradedSeries product = GradedSeries::unset(first.q, p, last, first.basis);  // reduce_row writes every value
  // kLanes rows at a time: their values at kLanes points are one contiguous block, and
  // the last inverse stages run on them interleaved.
  const std::size_t batches = (rows + kLanes - 1) / kLanes;
  std::vector<std::vector<std::uint32_t>> scratch(threads_for(batches, jobs, 4));
  parallel_for(batches, jobs, 4, [&](std::size_t begin, std::size_t end, unsigned thread) {
    std::vector<std::uint32_t>& buffer = scratch[thread];
    buffer.resize(kLanes * points + points);
    std::uint32_t* row = buffer.data() + kLanes * points;
    for (std::size_t batch = begin; batch < end; ++batch) {
      const std::size_t first_row = batch * kLanes, count = std::min(kLanes, rows - first_row);
      for (std::size_t g = 0; g < groups; ++g) {
        const Grid values{by_group[g]->values.get(), rows};
        for (std::size_t t = 0; t < size; ++t) {
          const std::uint32_t* in = values.data + values.cell(first_row, t);
          std::uint32_t* out = buffer.data() + (g * size + t) * kLanes;
          for (std::size_t i = 0; i < count; ++i) out[i] = in[i * kLanes];
        }
      }
      tables.inverse_across_groups_lanes(buffer.data(), points, groups);
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = first_row + i;
        gather_row(buffer.data(), i, points, product.offset(n), row);
        if (!reduce_row(row, product.width(n), points, residue, product.row(n)))
          throw std::logic_error("transform product: value outside its bound at S^" + std::to_string(n));
      }
    }
  });
  for (ProductPiece& piece : pieces) piece.values.reset();
  return product;
}

namespace {

constexpr char kPieceMagic[8] = {'V', 'K', 'P', 'I', 'E', 'C', 'E', '3'};
constexpr char kOlderPieceMagic[8] = {'V', 'K', 'P', 'I', 'E', 'C', 'E', '2'};

// FNV-1a over words: each step a bijection of the state, so that any one changed word
// changes the sum.
class PieceChecksum {
 public:
  void add(std::uint64_t word) { sum_ = (sum_ ^ word) * 0x100000001b3u; }
  void add(const std::uint32_t* values, std::size_t count) {
    std::uint64_t sum = sum_;
    for (std::size_t i = 0; i < count; ++i) sum = (sum ^ values[i]) * 0x100000001b3u;
    sum_ = sum;
  }
  std::uint64_t value() const { return sum_; }

 private:
  std::uint64_t sum_ = 0xcbf29ce484222325u;
};

void write_word(std::ostream& out, std::uint64_t value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

std::uint64_t read_word(std::istream& in) {
  std::uint64_t value = 0;
  if (!in.read(reinterpret_cast<char*>(&value), sizeof value)) throw std::runtime_error("piece: stream ends early");
  return value;
}

}  // namespace

void write_piece(std::ostream& out, const ProductPiece& piece) {
  const std::size_t count = grid_values(piece.last + 1, piece.group_size());
  PieceChecksum checksum;
  out.write(kPieceMagic, sizeof kPieceMagic);
  for (std::uint64_t field : {std::uint64_t(piece.q), std::uint64_t(piece.p),
                              std::uint64_t(piece.basis == GradedBasis::Bracket), piece.last, std::uint64_t(piece.points),
                              std::uint64_t(piece.groups), std::uint64_t(piece.group), piece.bound, piece.label,
                              std::uint64_t(count)}) {
    write_word(out, field);
    checksum.add(field);
  }
  out.write(reinterpret_cast<const char*>(piece.values.get()), static_cast<std::streamsize>(count * sizeof(std::uint32_t)));
  checksum.add(piece.values.get(), count);
  write_word(out, checksum.value());
  if (!out) throw std::runtime_error("piece: write failed");
}

bool starts_as_piece(std::istream& in) {
  char magic[sizeof kPieceMagic] = {};
  return in.read(magic, sizeof magic) && (std::equal(magic, magic + sizeof magic, kPieceMagic) ||
                                           std::equal(magic, magic + sizeof magic, kOlderPieceMagic));
}

ProductPiece read_piece(std::istream& in) {
  char magic[sizeof kPieceMagic] = {};
  if (!in.read(magic, sizeof magic)) throw std::runtime_error("piece: not a piece of a transform product");
  if (std::equal(magic, magic + sizeof magic, kOlderPieceMagic))
    throw std::runtime_error("piece: an older layout (VKPIECE2, without checksum and form): compute the piece again");
  if (!std::equal(magic, magic + sizeof magic, kPieceMagic))
    throw std::runtime_error("piece: not a piece of a transform product");
  ProductPiece piece;
  PieceChecksum checksum;
  const auto field = [&] {
    const std::uint64_t word = read_word(in);
    checksum.add(word);
    return word;
  };
  const std::uint64_t q = field(), p = field(), basis = field();
  piece.last = field();
  const std::uint64_t points = field(), groups = field(), group = field();
  piece.bound = field();
  piece.label = field();
  const std::uint64_t count = field();
  if (q < 2 || q > 255 || p < 2 || p > 255 || q % p != 0 || basis > 1 || piece.last >= (std::uint64_t{1} << 32))
    throw std::runtime_error("piece: bad field, characteristic or basis");
  piece.basis = basis == 1 ? GradedBasis::Bracket : GradedBasis::T;
  piece.q = static_cast<int>(q);
  piece.p = static_cast<int>(p);
  piece.points = evaluation_points(piece.q, piece.last, piece.basis);
  if (points != piece.points || groups == 0 || (groups & (groups - 1)) != 0 || groups > two_part(piece.points) ||
      group >= groups || piece.bound >= wp::kPrime / 2)
    throw std::runtime_error("piece: bad layout");
  piece.groups = static_cast<std::size_t>(groups);
  piece.group = static_cast<std::size_t>(group);
  if (count != grid_values(piece.last + 1, piece.group_size())) throw std::runtime_error("piece: bad size");
  // A stream that can tell its length must hold the values and the checksum before
  // they are allocated: a cut or forged piece is refused without its size in memory.
  const std::istream::pos_type here = in.tellg();
  if (here != std::istream::pos_type(-1)) {
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.clear();
    in.seekg(here);
    if (end != std::istream::pos_type(-1) &&
        static_cast<std::uint64_t>(end - here) < count * sizeof(std::uint32_t) + sizeof(std::uint64_t))
      throw std::runtime_error("piece: stream ends early");
  }
  piece.values = acquire_grid(static_cast<std::size_t>(count));
  if (!in.read(reinterpret_cast<char*>(piece.values.get()), static_cast<std::streamsize>(count * sizeof(std::uint32_t))))
    throw std::runtime_error("piece: stream ends early");
  checksum.add(piece.values.get(), static_cast<std::size_t>(count));
  if (read_word(in) != checksum.value())
    throw std::runtime_error("piece: checksum mismatch: the piece was changed after it was written");
  for (std::uint64_t i = 0; i < count; ++i)
    if (piece.values[i] >= wp::kPrime) throw std::runtime_error("piece: value outside the field");
  return piece;
}

GradedSeries multiply_transform_in_groups(const GradedSeries& a, const GradedSeries& b, int twist,
                                          std::uint64_t last, std::size_t groups, unsigned jobs) {
  check_operands(a, b, twist, last);
  const std::size_t points = product_points(a.q(), last, a.basis());
  if (groups == 0 || (groups & (groups - 1)) != 0 || groups > two_part(points))
    throw std::invalid_argument("groups must be a power of two up to the number of points");
  const std::size_t size = points / groups;
  const std::size_t rows = static_cast<std::size_t>(last + 1);
  // Larger grids kept from earlier products would stay mapped beside these smaller ones
  // (and beside the product and the held rows: for U^-1 at S^65536, the 3.2 GB of the
  // one-group product at S^32768 before it).
  if (groups > 1) release_kept_grids_above(grid_values(rows, size));
  GradedSeries product = GradedSeries::unset(a.q(), a.p(), last, a.basis());  // every value written
  const Factors factors{a, b, twist_factor(a.q(), twist, last)};
  if (groups == 1) {
    compute_piece(a, b, twist, last, points, 1, 0, jobs, &product);
    return product;
  }
  const std::size_t batches = (rows + kLanes - 1) / kLanes;

  // The groups 0 .. m-1 (m a power of two) are the points of the subgroup of order
  // m size: there the row's polynomial is known modulo y^(m size) - 1, which determines
  // a row no wider than m size (its powers placed cyclically, as over all the points).
  // Each batch of rows is finished after the fewest such groups, and its values are
  // held only until then. The widths grow with n, so each m has a run of batches.
  // Each batch's values of each group in a block of its own, from the heap: the free
  // memory the series before the product left there (U's terms) is used again.
  struct Run {
    std::size_t groups, first, end;                   // m, and the batches [first, end)
    std::vector<std::vector<std::uint32_t>> blocks;  // group g of batch b at (b - first) m + g
  };
  std::vector<Run> runs;
  for (std::size_t batch = 0, m = 1; batch < batches; ++batch) {
    std::size_t widest = 0;
    for (std::size_t n = batch * kLanes; n < std::min(rows, (batch + 1) * kLanes); ++n)
      widest = std::max(widest, product.width(n));
    while (m < groups && m * size < widest) m *= 2;  // the widest rows wrap one value
    if (runs.empty() || runs.back().groups != m) runs.push_back(Run{m, batch, batch, {}});
    runs.back().end = batch + 1;
  }
  for (Run& run : runs) run.blocks.resize((run.end - run.first) * run.groups);
  std::vector<Run*> run_of(batches);
  for (Run& run : runs)
    for (std::size_t batch = run.first; batch < run.end; ++batch) run_of[batch] = &run;
  const std::size_t block = size * kLanes;  // one group's values of one batch

  std::size_t group = 0;
  BatchSink sink;
  sink.take = [&](std::size_t first_row, std::size_t, const std::uint32_t* values) {
    const std::size_t batch = first_row / kLanes;
    Run& run = *run_of[batch];
    run.blocks[(batch - run.first) * run.groups + group].assign(values, values + block);
  };
  const std::shared_ptr<const TransformTables> shared_tables = TransformTables::shared(points);
  const TransformTables& tables = *shared_tables;
  std::size_t next_run = 0;
  for (; group < groups && next_run < runs.size(); ++group) {  // groups past the widest row's are not needed
    sink.first_batch = runs[next_run].first;
    const ProductPiece piece = compute_piece(a, b, twist, last, points, groups, group, jobs, nullptr, &sink);
    for (; next_run < runs.size() && runs[next_run].groups == group + 1; ++next_run) {
      Run& run = runs[next_run];
      const std::size_t m = run.groups, length = m * size;
      const Residue residue(piece.p, piece.bound);
      // The inverse of length m size scales by that, not by the points: times groups/m.
      const std::uint32_t rescale = wp::power(2, static_cast<std::uint64_t>(__builtin_ctzll(groups / m)));
      std::vector<std::vector<std::uint32_t>> scratch(threads_for(run.end - run.first, jobs, 4));
      parallel_for(run.end - run.first, jobs, 4, [&](std::size_t begin, std::size_t end, unsigned thread) {
        std::vector<std::uint32_t>& buffer = scratch[thread];
        buffer.resize(length * kLanes + length + 1);
        std::uint32_t* values = buffer.data();
        std::uint32_t* row = values + length * kLanes;
        for (std::size_t batch = run.first + begin; batch < run.first + end; ++batch) {
          for (std::size_t g = 0; g < m; ++g) {
            std::vector<std::uint32_t>& held = run.blocks[(batch - run.first) * m + g];
            std::copy(held.begin(), held.end(), values + g * block);
            std::vector<std::uint32_t>().swap(held);
          }
          if (m > 1) tables.inverse_across_groups_lanes(values, length, m);
          if (rescale != 1)
            for (std::size_t k = 0; k < length * kLanes; ++k) values[k] = wp::multiply(values[k], rescale);
          const std::size_t first_row = batch * kLanes, count = std::min(kLanes, rows - first_row);
          for (std::size_t i = 0; i < count; ++i) {
            const std::size_t n = first_row + i;
            if (!finish_row(values, i, length, n, product, residue, factors, row))
              throw std::logic_error("transform product: value outside its bound at S^" + std::to_string(n));
          }
        }
      });
      std::vector<std::vector<std::uint32_t>>().swap(run.blocks);
    }
  }
  return product;
}

GradedSeries multiply_transform(const GradedSeries& a, const GradedSeries& b, int twist,
                                std::uint64_t last, unsigned jobs) {
  check_operands(a, b, twist, last);
  const std::size_t points = product_points(a.q(), last, a.basis());
  const auto grid_bytes = [&](std::size_t groups) { return (last + 1) * (points / groups) * 4; };
  std::size_t groups = 1;
  if (grid_bytes(1) > kOneGroupBytes)
    while (groups < two_part(points) && grid_bytes(groups) > kGroupBytes) groups *= 2;
  return multiply_transform_in_groups(a, b, twist, last, groups, jobs);
}

}  // namespace vgen
