#include "math/products/moore_determinant.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <stdexcept>

#include "math/products/carlitz.h"

namespace vgen {
namespace {

// One term of a state polynomial, shifted in x and waiting to be multiplied.
struct Contribution {
  std::uint64_t exponent;
  const SparseTPoly* multiplier;
  const SparseTPoly* source;
};

int popcount(unsigned mask) { return static_cast<int>(std::bitset<32>(mask).count()); }

// The largest x-exponent rows first_row..d can add to a state that uses the columns
// in mask: rows and free columns paired in ascending order (rearrangement inequality).
std::uint64_t largest_rest(const std::vector<std::uint64_t>& q_power, int first_row, int d,
                           unsigned mask) {
  std::uint64_t sum = 0;
  int row = first_row;
  for (int j = 0; j <= d; ++j)
    if (!(mask >> j & 1u)) sum += q_power[row++ + j];
  return sum;
}

// entry[j][k][sign]: +-c_{r,k}^(q^j), the coefficient of x^(q^(k+j)) in v_r^(q^j).
using RowEntries = std::vector<std::vector<std::array<SparseTPoly, 2>>>;

RowEntries row_entries(const std::vector<SparseTPoly>& c_r, const std::vector<std::uint64_t>& q_power,
                       int r, int d, int p) {
  RowEntries entry(d + 1);
  for (int j = 0; j <= d; ++j)
    for (int k = 0; k <= r; ++k) {
      SparseTPoly e = substitute_power(c_r[k], q_power[j]);
      SparseTPoly minus = scale(e, -1, p);
      entry[j].push_back({std::move(e), std::move(minus)});
    }
  return entry;
}

// The polynomial in x whose terms are the sums of the pieces of equal exponent.
SparsePolynomial sum_by_exponent(std::vector<Contribution>& pieces, TTermAccumulator& sum, int p) {
  std::sort(pieces.begin(), pieces.end(),
            [](const Contribution& a, const Contribution& b) { return a.exponent < b.exponent; });
  SparsePolynomial result;
  for (std::size_t i = 0; i < pieces.size();) {
    const std::uint64_t e = pieces[i].exponent;
    std::size_t end = i;
    while (end < pieces.size() && pieces[end].exponent == e) ++end;
    ProductSpan span;
    for (std::size_t k = i; k < end; ++k) span.include(*pieces[k].multiplier, *pieces[k].source);
    span.announce_to(sum);
    for (; i < end; ++i) sum.add_product(*pieces[i].multiplier, *pieces[i].source, p);
    SparseTPoly coefficient = sum.take(p);
    if (!coefficient.empty()) result.push_back({e, std::move(coefficient)});
  }
  return result;
}

// Row r of the expansion: the minor of each set of r+1 columns (target) from those on
// rows 0..r-1 by Laplace along row r, its terms below the x-exponent that the rows after
// r can no longer lift to `floor` dropped. add(e, j, k, sign, term) takes each piece,
// sum() gives the minor from them (and starts afresh); the minors of r columns are freed.
template <class Minor, class AddPiece, class Sum>
void expand_along_row(int r, int d, std::uint64_t floor, const std::vector<std::uint64_t>& q_power,
                      std::vector<Minor>& state, AddPiece add, Sum sum) {
  const unsigned full = (1u << (d + 1)) - 1;
  for (unsigned target = 1; target <= full; ++target) {
    if (popcount(target) != r + 1) continue;
    const std::uint64_t needed =
        floor == 0 ? 0 : floor - std::min(floor, largest_rest(q_power, r + 1, d, target));
    for (int j = 0; j <= d; ++j) {
      if (!(target >> j & 1u)) continue;
      // The sign counts the columns of target beyond j.
      const int sign = popcount(target >> (j + 1)) & 1;
      for (const auto& t : state[target & ~(1u << j)])
        for (int k = 0; k <= r; ++k) {
          const std::uint64_t e = t.exponent + q_power[k + j];
          if (e >= needed) add(e, j, k, sign, t);
        }
    }
    state[target] = sum();
  }
  for (unsigned mask = 0; mask <= full; ++mask)
    if (popcount(mask) == r) Minor().swap(state[mask]);
}

// A polynomial over F_2 as bits: bit b of words[i] is the coefficient of T^(low + 64 i + b).
struct BitPoly {
  std::uint64_t low = 0;
  std::vector<std::uint64_t> words;  // the first and the last not zero; empty is zero
};

struct BitTerm {
  std::uint64_t exponent;  // of x
  BitPoly coefficient;
};

struct BitContribution {
  std::uint64_t exponent;
  const std::vector<std::uint32_t>* multiplier;  // the T-exponents of an entry
  const BitPoly* source;
};

// dst ^= src shifted up by `shift` bits (< 64); dst has one word more than src.
void xor_shifted(std::uint64_t* dst, const std::uint64_t* src, std::size_t n, unsigned shift) {
  if (shift == 0) {
    for (std::size_t i = 0; i < n; ++i) dst[i] ^= src[i];
    return;
  }
  const unsigned back = 64 - shift;
  dst[0] ^= src[0] << shift;
  for (std::size_t i = 1; i < n; ++i) dst[i] ^= (src[i] << shift) | (src[i - 1] >> back);
  dst[n] ^= src[n - 1] >> back;
}

BitPoly trimmed(const std::vector<std::uint64_t>& words, std::size_t count, std::uint64_t low) {
  std::size_t first = 0, end = count;
  while (first < end && words[first] == 0) ++first;
  while (end > first && words[end - 1] == 0) --end;
  BitPoly result;
  if (first == end) return result;
  result.low = low + 64 * first;
  result.words.assign(words.begin() + static_cast<std::ptrdiff_t>(first), words.begin() + static_cast<std::ptrdiff_t>(end));
  return result;
}

// Reserved to the count: U's terms for q = 2 at S^65536 are 4.8 GB, and room grown by
// doubling would map up to twice that.
SparseTPoly to_terms(const BitPoly& f) {
  std::size_t count = 0;
  for (const std::uint64_t w : f.words) count += static_cast<std::size_t>(__builtin_popcountll(w));
  SparseTPoly terms;
  terms.reserve(count);
  for (std::size_t i = 0; i < f.words.size(); ++i)
    for (std::uint64_t w = f.words[i]; w != 0; w &= w - 1)
      terms.push_back({static_cast<std::uint32_t>(f.low + 64 * i + static_cast<unsigned>(__builtin_ctzll(w))), 1});
  return terms;
}

SparsePolynomial to_sparse_polynomial(const std::vector<BitTerm>& f) {
  SparsePolynomial result;
  for (const BitTerm& t : f) result.push_back({t.exponent, to_terms(t.coefficient)});
  return result;
}

// The pieces of equal x-exponent summed, as moore_determinants_by_terms does over F_2.
std::vector<BitTerm> sum_bits_by_exponent(std::vector<BitContribution>& pieces, std::vector<std::uint64_t>& sum) {
  std::sort(pieces.begin(), pieces.end(),
            [](const BitContribution& a, const BitContribution& b) { return a.exponent < b.exponent; });
  std::vector<BitTerm> result;
  for (std::size_t i = 0; i < pieces.size();) {
    const std::uint64_t e = pieces[i].exponent;
    std::size_t end = i;
    std::uint64_t low = ~std::uint64_t{0}, high = 0;
    for (; end < pieces.size() && pieces[end].exponent == e; ++end) {
      const BitContribution& piece = pieces[end];
      low = std::min(low, piece.source->low + piece.multiplier->front());
      high = std::max(high, piece.source->low + 64 * piece.source->words.size() + piece.multiplier->back());
    }
    if (high > (std::uint64_t{1} << 32)) throw std::overflow_error("T-exponent exceeds 32 bits");
    low -= low % 64;
    const std::size_t count = static_cast<std::size_t>((high - low + 63) / 64) + 1;
    sum.assign(count, 0);
    for (; i < end; ++i) {
      const BitPoly& source = *pieces[i].source;
      for (const std::uint32_t t : *pieces[i].multiplier) {
        const std::uint64_t at = source.low + t - low;
        xor_shifted(sum.data() + at / 64, source.words.data(), source.words.size(), static_cast<unsigned>(at % 64));
      }
    }
    BitPoly coefficient = trimmed(sum, count, low);
    if (!coefficient.words.empty()) result.push_back({e, std::move(coefficient)});
  }
  return result;
}

// moore_determinants for q = 2: the same expansion, the coefficients as bits (no signs).
std::vector<SparsePolynomial> binary_moore_determinants(int d, std::uint64_t floor) {
  std::vector<SparsePolynomial> leading;
  const auto c = carlitz_coefficients(2, 2, d);
  std::vector<std::uint64_t> q_power(2 * d + 1, 1);
  for (int i = 1; i <= 2 * d; ++i) q_power[i] = q_power[i - 1] * 2;
  const unsigned full = (1u << (d + 1)) - 1;
  std::vector<std::vector<BitTerm>> state(full + 1);
  state[0] = {BitTerm{0, BitPoly{0, {1}}}};
  std::vector<BitContribution> pieces;
  std::vector<std::uint64_t> sum;
  for (int r = 0; r <= d; ++r) {
    // entry[j][k]: the T-exponents of c_{r,k}^(2^j), the coefficient of x^(2^(k+j)) in v_r^(2^j).
    std::vector<std::vector<std::vector<std::uint32_t>>> entry(d + 1);
    for (int j = 0; j <= d; ++j)
      for (int k = 0; k <= r; ++k) {
        std::vector<std::uint32_t> exponents;
        for (const TTerm& t : substitute_power(c[r][k], q_power[j])) exponents.push_back(t.exponent);
        entry[j].push_back(std::move(exponents));
      }
    expand_along_row(
        r, d, floor, q_power, state,
        [&](std::uint64_t e, int j, int k, int, const BitTerm& t) {
          if (!entry[j][k].empty()) pieces.push_back({e, &entry[j][k], &t.coefficient});
        },
        [&] {
          std::vector<BitTerm> minor = sum_bits_by_exponent(pieces, sum);
          pieces.clear();
          return minor;
        });
    leading.push_back(to_sparse_polynomial(state[(1u << (r + 1)) - 1]));
  }
  return leading;
}

}  // namespace

std::vector<SparsePolynomial> moore_determinants(int q, int p, int d, std::uint64_t floor) {
  if (q == 2 && d >= 0) return binary_moore_determinants(d, floor);
  return moore_determinants_by_terms(q, p, d, floor);
}

std::vector<SparsePolynomial> moore_determinants_by_terms(int q, int p, int d, std::uint64_t floor) {
  std::vector<SparsePolynomial> leading;
  if (d < 0) return leading;
  const auto c = carlitz_coefficients(q, p, d);
  std::vector<std::uint64_t> q_power(2 * d + 1, 1);
  for (int i = 1; i <= 2 * d; ++i) q_power[i] = q_power[i - 1] * static_cast<std::uint64_t>(q);

  // state[mask]: the minor on rows 0..r-1 and the columns in mask, popcount(mask) = r.
  const unsigned full = (1u << (d + 1)) - 1;
  std::vector<SparsePolynomial> state(full + 1);
  state[0] = {SparseTerm{0, SparseTPoly{{0, 1}}}};
  std::vector<Contribution> pieces;
  TTermAccumulator sum;
  for (int r = 0; r <= d; ++r) {
    const RowEntries entry = row_entries(c[r], q_power, r, d, p);
    expand_along_row(
        r, d, floor, q_power, state,
        [&](std::uint64_t e, int j, int k, int sign, const SparseTerm& t) {
          pieces.push_back({e, &entry[j][k][sign], &t.coefficient});
        },
        [&] {
          SparsePolynomial minor = sum_by_exponent(pieces, sum, p);
          pieces.clear();
          return minor;
        });
    leading.push_back(state[(1u << (r + 1)) - 1]);
  }
  return leading;
}

}  // namespace vgen
