#include "math/transform/bracket_basis.h"

#include <algorithm>
#include <stdexcept>

#include "math/transform/vector_clones.h"

namespace vgen {
namespace {

// Element-wise in F_p on bytes, without leaving the byte: p <= 251.
inline std::uint8_t subtract_mod(std::uint8_t a, std::uint8_t b, std::uint8_t p) {
  return static_cast<std::uint8_t>(a >= b ? a - b : a + (p - b));
}

inline std::uint8_t add_mod(std::uint8_t a, std::uint8_t b, std::uint8_t p) {
  const std::uint8_t complement = static_cast<std::uint8_t>(p - b);
  return static_cast<std::uint8_t>(a >= complement ? a - complement : a + b);
}

constexpr std::size_t kChunk = 64;  // values per step of the vector loops

// t[i] -= t[i + d] for i = begin .. end-1 in ascending order, each from the value of
// t[i + d] before this sweep: chunk by chunk, the shifted values copied first, since
// they may overlap the chunk when d is short.
VELKOR_VECTOR_CLONES
void subtract_shifted_ascending(std::uint8_t* t, std::size_t begin, std::size_t end, std::size_t d,
                                std::uint8_t p) {
  std::uint8_t shifted[kChunk];
  std::size_t c = begin;
  for (; c + kChunk <= end; c += kChunk) {
    for (std::size_t i = 0; i < kChunk; ++i) shifted[i] = t[c + d + i];
    for (std::size_t i = 0; i < kChunk; ++i) t[c + i] = subtract_mod(t[c + i], shifted[i], p);
  }
  for (; c < end; ++c) t[c] = subtract_mod(t[c], t[c + d], p);
}

// t[i] = op(t[i], t[i + d] & mask[i mod mask_length]) for i < count, each from the value
// of t[i + d] before this sweep (chunk by chunk, the shifted values copied first, since
// they may overlap the chunk), mask_length a multiple of kChunk (0xff where the sweep acts,
// else 0). Inlined into each caller, so that it is compiled for the caller's instruction sets.
template <class Op>
[[gnu::always_inline]] inline void masked_sweep(std::uint8_t* t, std::size_t count, std::size_t d,
                                                const std::uint8_t* mask, std::size_t mask_length, std::uint8_t p,
                                                Op op) {
  std::uint8_t shifted[kChunk];
  std::size_t c = 0;
  for (; c + kChunk <= count; c += kChunk) {
    const std::uint8_t* m = mask + c % mask_length;
    for (std::size_t i = 0; i < kChunk; ++i) shifted[i] = static_cast<std::uint8_t>(t[c + d + i] & m[i]);
    for (std::size_t i = 0; i < kChunk; ++i) t[c + i] = op(t[c + i], shifted[i], p);
  }
  for (; c < count; ++c) t[c] = op(t[c], static_cast<std::uint8_t>(t[c + d] & mask[c % mask_length]), p);
}

// The sweep above on every group of a level at once, where the groups are too short for
// it to reach vector length: t[i] -= t[i + d] under the mask.
VELKOR_VECTOR_CLONES
void subtract_shifted_masked(std::uint8_t* t, std::size_t count, std::size_t d, const std::uint8_t* mask,
                             std::size_t mask_length, std::uint8_t p) {
  masked_sweep(t, count, d, mask, mask_length, p, subtract_mod);
}

// Its inverse: t[i] += t[i + d] in descending order, t[i + d] already restored: whole
// chunks where d allows, one value at a time where it is short.
VELKOR_VECTOR_CLONES
void add_shifted_descending(std::uint8_t* t, std::size_t begin, std::size_t end, std::size_t d,
                            std::uint8_t p) {
  std::size_t c = end;
  if (d >= kChunk) {
    for (; c >= begin + kChunk; c -= kChunk) {
      std::uint8_t* to = t + c - kChunk;
      const std::uint8_t* from = to + d;  // at least kChunk above: no overlap
      for (std::size_t i = 0; i < kChunk; ++i) to[i] = add_mod(to[i], from[i], p);
    }
  }
  for (; c-- > begin;) t[c] = add_mod(t[c], t[c + d], p);
}

// t[i] += t[i + d] under the mask, each from the value of t[i + d] before this sweep: one
// wave of the descending sweeps of contract on every group at once, where no value the
// wave changes is read by it.
VELKOR_VECTOR_CLONES
void add_shifted_masked(std::uint8_t* t, std::size_t count, std::size_t d, const std::uint8_t* mask,
                        std::size_t mask_length, std::uint8_t p) {
  masked_sweep(t, count, d, mask, mask_length, p, add_mod);
}

}  // namespace

BracketBasis::BracketBasis(int q, int p) : q_(q), p_(p) {
  if (q < 2 || p < 2 || p > 251 || q % p != 0) throw std::invalid_argument("bracket basis: bad q or p");
}

const std::vector<BracketBasis::Level>& BracketBasis::levels(std::size_t x_count) {
  if (x_count == levels_for_) return levels_;
  levels_.clear();
  levels_for_ = x_count;
  const std::size_t q = static_cast<std::size_t>(q_);
  std::size_t block = 1;
  while (block * q < x_count) {
    levels_.push_back({block, q});
    block *= q;
  }
  // block is now the largest power of q below x_count (or 1): the top level joins the
  // fewest pieces of that size that hold x_count coefficients.
  if (x_count > 1) levels_.push_back({block, (x_count + block - 1) / block});
  return levels_;
}

std::size_t BracketBasis::t_length(std::size_t x_count) const {
  const std::size_t q = static_cast<std::size_t>(q_);
  if (x_count <= 1) return q;  // a multiple of q, as every longer length
  std::size_t block = 1;
  while (block * q < x_count) block *= q;
  return (x_count + block - 1) / block * block * q;
}

void BracketBasis::expand(const std::uint8_t* x, std::size_t x_count, std::uint8_t* t) {
  const std::size_t length = t_length(x_count), q = static_cast<std::size_t>(q_);
  const std::uint8_t p = static_cast<std::uint8_t>(p_);
  std::fill(t, t + length, std::uint8_t{0});
  for (std::size_t j = 0; j < x_count; ++j) t[j * q] = x[j];
  if (x_count <= 1) return;
  for (const Level& level : levels(x_count)) {
    const std::size_t piece = q * level.block, span = level.group * piece, d = (q - 1) * level.block;
    for (std::size_t i = level.group - 1; i-- > 0;) {  // r X + f_i, from the top piece down
      if (level.group == q && span < kMaskedSpan) {
        const std::vector<std::uint8_t>& m = mask(level.block, i);
        subtract_shifted_masked(t, length - d, d, m.data(), m.size(), p);
        continue;
      }
      for (std::size_t o = 0; o + span <= length; o += span)
        subtract_shifted_ascending(t, o + i * piece + level.block, o + span - d, d, p);
    }
  }
}

const std::vector<std::uint8_t>& BracketBasis::mask(std::size_t block, std::size_t i) {
  const std::size_t q = static_cast<std::size_t>(q_), piece = q * block, span = q * piece, d = (q - 1) * block;
  std::size_t level = 0;
  for (std::size_t b = 1; b < block; b *= q) ++level;
  const std::size_t index = level * q + i;
  if (masks_.size() <= index) masks_.resize(index + 1);
  std::vector<std::uint8_t>& m = masks_[index];
  if (m.empty()) {
    m.resize(span * kChunk);
    for (std::size_t r = 0; r < m.size(); ++r) {
      const std::size_t at = r % span;
      m[r] = at >= i * piece + block && at < span - d ? 0xff : 0;
    }
  }
  return m;
}

const std::vector<std::vector<std::uint8_t>>& BracketBasis::contract_masks(std::size_t block) {
  const std::size_t q = static_cast<std::size_t>(q_), piece = q * block, span = q * piece, d = (q - 1) * block;
  std::size_t level = 0;
  for (std::size_t b = 1; b < block; b *= q) ++level;
  if (contract_masks_.size() <= level) contract_masks_.resize(level + 1);
  std::vector<std::vector<std::uint8_t>>& waves = contract_masks_[level];
  if (waves.empty()) {
    // The sweep of step i acts on [i piece + block, span - d) of each group from the top
    // down, each value from the one d above it: in waves of d values, the first reading
    // only values above the sweep.
    for (std::size_t i = 0; i + 1 < q; ++i) {
      const std::size_t begin = i * piece + block, end = span - d;
      for (std::size_t high = end; high > begin; high = high > begin + d ? high - d : begin) {
        const std::size_t low = high > begin + d ? high - d : begin;
        std::vector<std::uint8_t> m(span * kChunk);
        for (std::size_t r = 0; r < m.size(); ++r) {
          const std::size_t at = r % span;
          m[r] = at >= low && at < high ? 0xff : 0;
        }
        waves.push_back(std::move(m));
      }
    }
  }
  return waves;
}

bool BracketBasis::contract(std::uint8_t* t, std::size_t x_count, std::uint8_t* x) {
  const std::size_t length = t_length(x_count), q = static_cast<std::size_t>(q_);
  const std::uint8_t p = static_cast<std::uint8_t>(p_);
  if (x_count > 1) {
    const std::vector<Level>& all = levels(x_count);
    for (auto level = all.rbegin(); level != all.rend(); ++level) {
      const std::size_t piece = q * level->block, span = level->group * piece, d = (q - 1) * level->block;
      // Levels of short shifts, whose sweeps run one value at a time: all groups at once,
      // wave by wave.
      if (level->group == q && span < kMaskedSpan && d < kChunk) {
        for (const std::vector<std::uint8_t>& m : contract_masks(level->block))
          add_shifted_masked(t, length - d, d, m.data(), m.size(), p);
        continue;
      }
      for (std::size_t o = 0; o + span <= length; o += span)
        for (std::size_t i = 0; i + 1 < level->group; ++i)
          add_shifted_descending(t, o + i * piece + level->block, o + span - d, d, p);
    }
  }
  // What is left must be the x-coefficients at the multiples of q, and nothing else.
  std::uint8_t stray = 0;
  for (std::size_t j = 0; j * q < length; ++j) {
    const std::uint8_t* piece = t + j * q;
    if (j < x_count) {
      x[j] = piece[0];
    } else {
      stray |= piece[0];
    }
    for (std::size_t r = 1; r < q; ++r) stray |= piece[r];
  }
  return stray == 0;
}

}  // namespace vgen
