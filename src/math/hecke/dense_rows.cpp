#include "math/hecke/dense_rows.h"

#include <algorithm>
#include <stdexcept>

namespace vgen {

DenseTRows::DenseTRows(const std::vector<TRange>& ranges) {
  start_.reserve(ranges.size() + 1);
  low_.reserve(ranges.size());
  std::uint64_t total = 0;
  for (const TRange& r : ranges) {
    low_.push_back(r.empty() ? 0 : r.low);
    total += r.width();
    start_.push_back(total);
  }
  values_.assign(total, 0);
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
  const std::uint64_t low = rows.low(i);
  for (std::size_t k = 0; k < width; ++k)
    if (v[k] != 0) {
      if (low + k > 0xffffffffu) throw std::overflow_error("T-exponent beyond 32 bits");
      c.push_back({static_cast<std::uint32_t>(low + k), v[k]});
    }
  return c;
}

void set_row(DenseTRows& rows, std::size_t i, const SparseTPoly& c) {
  std::uint8_t* v = rows.row(i);
  const std::uint64_t low = rows.low(i);
  for (const TTerm& t : c) v[t.exponent - low] = t.coefficient;
}

RowAccumulator::RowAccumulator(int p)
    : p_(static_cast<std::uint32_t>(p)),
      limit_(0xffffffffu / (static_cast<std::uint64_t>(p - 1) * (p - 1)) - 1) {}

void RowAccumulator::start(const TRange& range) {
  range_ = range;
  sums_.assign(range.width(), 0);
  room_ = limit_;
}

void RowAccumulator::reduce() {
  for (std::uint32_t& s : sums_) s %= p_;
  room_ = limit_;
}

void RowAccumulator::add(const std::uint8_t* values, std::uint64_t low, std::size_t width, const SparseTPoly& c) {
  if (width == 0) return;
  for (const TTerm& t : c) {
    if (room_ == 0) reduce();
    --room_;
    std::uint32_t* target = sums_.data() + (low + t.exponent - range_.low);
    const std::uint32_t a = t.coefficient;
    for (std::size_t k = 0; k < width; ++k) target[k] += a * values[k];
  }
}

namespace {

// The sums mod p: with p known to the compiler the remainders are a multiplication, and vectorised.
template <std::uint32_t p>
void reduce_into(const std::uint32_t* sums, std::size_t count, std::uint8_t* out) {
  for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<std::uint8_t>(sums[k] % p);
}

}  // namespace

const std::uint8_t* RowAccumulator::take() {
  reduced_.resize(sums_.size());
  const std::uint32_t* sums = sums_.data();
  std::uint8_t* out = reduced_.data();
  const std::size_t count = sums_.size();
  switch (p_) {
    case 2: reduce_into<2>(sums, count, out); break;
    case 3: reduce_into<3>(sums, count, out); break;
    case 5: reduce_into<5>(sums, count, out); break;
    case 7: reduce_into<7>(sums, count, out); break;
    default:
      for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<std::uint8_t>(sums[k] % p_);
  }
  return out;
}

}  // namespace vgen
