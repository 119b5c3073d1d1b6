#include "math/hecke/dense_rows.h"

#include <algorithm>
#include <stdexcept>

namespace vgen {

namespace {

[[noreturn]] void off_the_stride() { throw std::logic_error("a T-exponent off the stride of the dense rows"); }

// x / d for the divisors of every row (the strides q-1, the characteristic p): by the
// constants, which the compiler turns into multiplications, where a 64-bit division would
// cost as much as a short row's work.
std::uint64_t quotient(std::uint64_t x, std::uint64_t d) {
  switch (d) {
    case 1: return x;
    case 2: return x / 2;
    case 3: return x / 3;
    case 4: return x / 4;
    case 5: return x / 5;
    case 7: return x / 7;
    default: return x / d;
  }
}

std::uint64_t remainder(std::uint64_t x, std::uint64_t d) { return x - d * quotient(x, d); }

std::uint64_t on_stride(std::uint64_t offset, std::uint64_t stride) {
  const std::uint64_t k = quotient(offset, stride);
  if (k * stride != offset) off_the_stride();
  return k;
}

}  // namespace

std::size_t values_in(const TRange& range, std::uint64_t stride) {
  return range.empty() ? 0 : static_cast<std::size_t>(on_stride(range.high - range.low, stride) + 1);
}

DenseTRows::DenseTRows(const std::vector<TRange>& ranges, std::uint64_t stride) : stride_(stride) {
  start_.reserve(ranges.size() + 1);
  low_.reserve(ranges.size());
  std::uint64_t total = 0;
  for (const TRange& r : ranges) {
    low_.push_back(r.empty() ? 0 : r.low);
    total += values_in(r, stride);
    start_.push_back(total);
  }
  values_.assign(total, 0);
}

std::uint8_t* DenseTRows::append_row(std::uint64_t low, std::size_t width) {
  low_.push_back(width == 0 ? 0 : low);
  values_.resize(values_.size() + width, 0);
  start_.push_back(values_.size());
  return values_.data() + start_[start_.size() - 2];
}

void DenseTRows::reindex(std::int64_t from, std::uint64_t count) {
  std::vector<std::uint64_t> start, low;
  start.reserve(count + 1);
  low.reserve(count);
  const std::int64_t rows = static_cast<std::int64_t>(size());
  // An empty row before the old ones starts where they start, one after them where they end.
  const auto old_start = [&](std::int64_t i) { return start_[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, rows))]; };
  start.push_back(old_start(from));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::int64_t j = from + static_cast<std::int64_t>(i);
    const bool there = j >= 0 && j < rows;
    low.push_back(there ? low_[static_cast<std::size_t>(j)] : 0);
    start.push_back(there ? start_[static_cast<std::size_t>(j) + 1] : start.back());
  }
  start_ = std::move(start);
  low_ = std::move(low);
}

TRange range_of(const SparseTPoly& c) {
  return c.empty() ? TRange{} : TRange{c.front().exponent, c.back().exponent};
}

SparseTPoly sparse_row(const DenseTRows& rows, std::size_t i) {
  SparseTPoly c;
  const std::uint8_t* v = rows.row(i);
  const std::size_t width = rows.width(i);
  std::size_t count = 0;
  for (std::size_t k = 0; k < width; ++k) count += v[k] != 0;
  c.reserve(count);
  const std::uint64_t low = rows.low(i), stride = rows.stride();
  for (std::size_t k = 0; k < width; ++k)
    if (v[k] != 0) {
      if (low + stride * k > 0xffffffffu) throw std::overflow_error("T-exponent beyond 32 bits");
      c.push_back({static_cast<std::uint32_t>(low + stride * k), v[k]});
    }
  return c;
}

void set_row(DenseTRows& rows, std::size_t i, const SparseTPoly& c) {
  std::uint8_t* v = rows.row(i);
  const std::uint64_t low = rows.low(i), stride = rows.stride();
  const std::size_t width = rows.width(i);
  for (const TTerm& t : c) {
    const std::uint64_t k = t.exponent >= low ? on_stride(t.exponent - low, stride) : width;
    if (k >= width) throw std::logic_error("a term outside the range of its dense row");
    v[k] = t.coefficient;
  }
}

namespace {

// x mod p for the values of a row: with p known to the compiler the remainders are a
// multiplication, and vectorised.
template <std::uint32_t p, typename Sum>
void reduce_into(const Sum* sums, std::size_t count, std::uint8_t* out) {
  for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<std::uint8_t>(sums[k] % p);
}

template <typename Sum>
void reduce_values(const Sum* sums, std::size_t count, std::uint8_t* out, std::uint32_t p) {
  switch (p) {
    case 2: reduce_into<2>(sums, count, out); break;
    case 3: reduce_into<3>(sums, count, out); break;
    case 5: reduce_into<5>(sums, count, out); break;
    case 7: reduce_into<7>(sums, count, out); break;
    default:
      for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<std::uint8_t>(sums[k] % p);
  }
}

// target += a values, a in 1..p-1. The factors 1 and -1 (all of them for p <= 3) without a
// multiplication: -v is added as p - v, at most p <= (p-1)^2, which the room allows for.
template <typename Sum>
void add_product(Sum* target, const std::uint8_t* values, std::size_t width, std::uint32_t a, std::uint32_t p) {
  if (a == 1) {
    for (std::size_t k = 0; k < width; ++k) target[k] = static_cast<Sum>(target[k] + values[k]);
  } else if (a == p - 1 && p > 2) {
    const Sum prime = static_cast<Sum>(p);
    for (std::size_t k = 0; k < width; ++k) target[k] = static_cast<Sum>(target[k] + (prime - values[k]));
  } else {
    const Sum factor = static_cast<Sum>(a);
    for (std::size_t k = 0; k < width; ++k) target[k] = static_cast<Sum>(target[k] + factor * values[k]);
  }
}

// target[i] = source[p i]; with p known to the compiler for the small ones.
template <std::uint64_t p>
void gather_every(const std::uint8_t* source, std::uint8_t* target, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) target[i] = source[p * i];
}

}  // namespace

RowAccumulator::RowAccumulator(int p) : p_(static_cast<std::uint32_t>(p)) {
  const std::uint64_t square = static_cast<std::uint64_t>(p - 1) * static_cast<std::uint64_t>(p - 1);
  // A reduced value is at most p - 1; each product adds at most (p-1)^2.
  narrow_ = (255 - (p - 1)) / square >= 4;
  limit_ = narrow_ ? (255 - (p - 1)) / square : (0xffffffffu - (p - 1)) / square;
}

void RowAccumulator::start(const TRange& range, std::uint64_t stride) {
  range_ = range;
  stride_ = stride;
  const std::size_t width = values_in(range, stride);
  if (narrow_) narrow_sums_.assign(width, 0);
  else sums_.assign(width, 0);
  room_ = limit_;
}

void RowAccumulator::reduce() {
  if (narrow_) reduce_values(narrow_sums_.data(), narrow_sums_.size(), narrow_sums_.data(), p_);
  else for (std::uint32_t& s : sums_) s %= p_;
  room_ = limit_;
}

void RowAccumulator::add(const std::uint8_t* values, std::uint64_t low, std::size_t width, const SparseTPoly& c) {
  if (width == 0) return;
  for (const TTerm& t : c) {
    if (room_ == 0) reduce();
    --room_;
    const std::size_t at = static_cast<std::size_t>(on_stride(low + t.exponent - range_.low, stride_));
    if (narrow_) add_product(narrow_sums_.data() + at, values, width, t.coefficient, p_);
    else add_product(sums_.data() + at, values, width, t.coefficient, p_);
  }
}

const std::uint8_t* RowAccumulator::take() {
  if (narrow_) {
    reduce_values(narrow_sums_.data(), narrow_sums_.size(), narrow_sums_.data(), p_);
    return narrow_sums_.data();
  }
  reduced_.resize(sums_.size());
  reduce_values(sums_.data(), sums_.size(), reduced_.data(), p_);
  return reduced_.data();
}

SparseTPoly sparse_row_times(const DenseTRows& rows, std::size_t i, const SparseTPoly& c, int p) {
  const std::size_t width = rows.width(i);
  if (width == 0 || c.empty()) return {};
  const std::uint64_t stride = rows.stride();
  // The products of c's terms land on the stride only if those differ by multiples of it.
  for (const TTerm& t : c) on_stride(t.exponent - c.front().exponent, stride);
  const TRange range = rows.range(i);
  const TRange product{range.low + c.front().exponent, range.high + c.back().exponent};
  RowAccumulator sum(p);
  sum.start(product, stride);
  SparseTPoly shifted_c;  // c / T^(its lowest power): the accumulator places the rest
  for (const TTerm& t : c) shifted_c.push_back({t.exponent - c.front().exponent, t.coefficient});
  sum.add(rows.row(i), product.low, width, shifted_c);
  const std::uint8_t* v = sum.take();
  const std::size_t count = values_in(product, stride);
  SparseTPoly result;
  for (std::size_t k = 0; k < count; ++k)
    if (v[k] != 0) {
      if (product.low + stride * k > 0xffffffffu) throw std::overflow_error("T-exponent beyond 32 bits");
      result.push_back({static_cast<std::uint32_t>(product.low + stride * k), v[k]});
    }
  return result;
}

TRange residue_range(const TRange& range, std::uint64_t e, std::uint64_t p, std::uint64_t stride) {
  if (range.empty() || range.high < e) return {};
  std::uint64_t low = range.low <= e ? 0 : quotient(range.low - e + p - 1, p);
  std::uint64_t high = quotient(range.high - e, p);
  if (stride > 1) {
    // F with e + pF = range.low mod g: F = (range.low - e) / p mod g.
    const std::uint64_t target = remainder(remainder(range.low, stride) + stride - remainder(e, stride), stride);
    std::uint64_t f = target;  // p = 1 mod g (q = p: g = p - 1), else p^-1 target by search
    if (remainder(p, stride) != 1)
      for (f = 0; remainder(remainder(p, stride) * f, stride) != target;) ++f;
    low += remainder(f + stride - remainder(low, stride), stride);
    if (high < f) return {};
    high -= remainder(remainder(high, stride) + stride - f, stride);
  }
  return low > high ? TRange{} : TRange{low, high};
}

void gather_residue(const std::uint8_t* from, const TRange& from_range, std::uint64_t e, std::uint64_t p,
                    DenseTRows& to, std::size_t row) {
  const std::size_t width = to.width(row);
  if (width == 0) return;
  const std::uint8_t* source = from + on_stride(e + p * to.low(row) - from_range.low, to.stride());
  std::uint8_t* target = to.row(row);
  switch (p) {
    case 2: gather_every<2>(source, target, width); break;
    case 3: gather_every<3>(source, target, width); break;
    default:
      for (std::size_t i = 0; i < width; ++i) target[i] = source[p * i];
  }
}

void lift_residue(const DenseTRows& from, std::size_t row, std::uint64_t e, std::uint64_t p, std::uint8_t* to,
                  const TRange& to_range) {
  const std::size_t width = from.width(row);
  if (width == 0) return;
  const std::uint8_t* source = from.row(row);
  std::uint8_t* target = to + on_stride(e + p * from.low(row) - to_range.low, from.stride());
  for (std::size_t i = 0; i < width; ++i) target[p * i] = source[i];
}

DenseTRows divide_rows(const DenseTRows& a, const SparsePolynomial& divisor, std::uint64_t count, int p) {
  if (!has_constant_term_one(divisor)) throw std::invalid_argument("the divisor must start with 1");
  SparsePolynomial minus;  // -d_i for i >= 1
  for (std::size_t i = 1; i < divisor.size(); ++i) minus.push_back({divisor[i].exponent, scale(divisor[i].coefficient, -1, p)});
  std::vector<TRange> ranges(count);
  for (std::uint64_t n = 0; n < count; ++n) {
    if (n < a.size()) ranges[n] = a.range(n);
    for (const SparseTerm& d : minus) {
      if (d.exponent > n) break;
      const TRange before = ranges[n - d.exponent], c = range_of(d.coefficient);
      if (!before.empty()) ranges[n].include({before.low + c.low, before.high + c.high});
    }
  }
  DenseTRows quotient(ranges, a.stride());
  RowAccumulator sum(p);
  const SparseTPoly one{{0, 1}};
  for (std::uint64_t n = 0; n < count; ++n) {
    if (ranges[n].empty()) continue;
    sum.start(ranges[n], a.stride());
    if (n < a.size()) sum.add(a.row(n), a.low(n), a.width(n), one);
    for (const SparseTerm& d : minus) {
      if (d.exponent > n) break;
      const std::uint64_t k = n - d.exponent;
      sum.add(quotient.row(k), quotient.low(k), quotient.width(k), d.coefficient);
    }
    const std::uint8_t* values = sum.take();
    std::copy(values, values + quotient.width(n), quotient.row(n));
  }
  return quotient;
}

DenseTRows sum_rows(const std::vector<const DenseTRows*>& parts, std::uint64_t count, int p) {
  std::vector<TRange> ranges(count);
  for (const DenseTRows* part : parts)
    for (std::uint64_t n = 0; n < count && n < part->size(); ++n) ranges[n].include(part->range(n));
  const std::uint64_t stride = parts.empty() ? 1 : parts.front()->stride();
  DenseTRows result(ranges, stride);
  const std::uint8_t prime = static_cast<std::uint8_t>(p);
  for (const DenseTRows* part : parts)
    for (std::uint64_t n = 0; n < count && n < part->size(); ++n) {
      const std::size_t width = part->width(n);
      if (width == 0) continue;
      const std::uint8_t* source = part->row(n);
      if (part->stride() != stride) off_the_stride();
      std::uint8_t* target = result.row(n) + on_stride(part->low(n) - ranges[n].low, stride);
      for (std::size_t i = 0; i < width; ++i) {
        const unsigned v = unsigned{target[i]} + source[i];
        target[i] = static_cast<std::uint8_t>(v >= prime ? v - prime : v);
      }
    }
  return result;
}

}  // namespace vgen
