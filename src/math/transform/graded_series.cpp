#include "math/transform/graded_series.h"

#include "math/transform/bracket_basis.h"
#include "util/parallel_for.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vgen {
namespace {

// Rows go out to the threads from the last (the widest) down, in small tasks, so that
// no thread is left with the widest rows at the end.
constexpr std::size_t kRowsPerTask = 32;

// The powers x^j of row n in the bracket basis: j = n (mod q-1), 0 <= j <= floor(n/q).
struct BracketRow {
  std::uint64_t top = 0;  // the largest such j
  std::size_t width = 0;  // how many; 0 if none
};

BracketRow bracket_row(int q, std::uint64_t n) {
  const std::uint64_t step = static_cast<std::uint64_t>(q - 1), low = n % step, highest = n / static_cast<std::uint64_t>(q);
  if (highest < low) return {};
  const std::uint64_t top = low + (highest - low) / step * step;
  return {top, static_cast<std::size_t>((top - low) / step + 1)};
}

std::size_t row_width(int q, GradedBasis basis, std::uint64_t n) {
  if (basis == GradedBasis::T) return static_cast<std::size_t>(n / static_cast<std::uint64_t>(q - 1) + 1);
  return bracket_row(q, n).width;
}

// What one thread keeps from row to row while it changes basis: the basis with its
// masks, and the rows' buffers.
struct Converter {
  BracketBasis basis;
  std::vector<std::uint8_t> t, x;
  std::vector<TTerm> found;
  Converter(int q, int p) : basis(q, p) {}
};

[[noreturn]] void not_graded(std::uint64_t e, std::uint64_t n) {
  throw std::invalid_argument("series is not graded: T^" + std::to_string(e) + " at S^" + std::to_string(n));
}

// Row n of g from the terms of S^n, in the T basis.
void fill_t_row(GradedSeries& g, std::uint64_t n, const SparseTPoly& terms) {
  const std::uint64_t step = static_cast<std::uint64_t>(g.q() - 1);
  std::uint8_t* r = g.row(n);
  for (const TTerm& t : terms) {
    if (t.exponent > n || (n - t.exponent) % step != 0) not_graded(t.exponent, n);
    r[(n - t.exponent) / step] = t.coefficient;
  }
}

// The same in the bracket basis: the coefficient expanded in powers of x = T^q - T.
void fill_bracket_row(GradedSeries& g, std::uint64_t n, const SparseTPoly& terms, BracketBasis& basis,
                      std::vector<std::uint8_t>& t, std::vector<std::uint8_t>& x) {
  const BracketRow layout = bracket_row(g.q(), n);
  const std::size_t x_count = layout.width == 0 ? 0 : static_cast<std::size_t>(layout.top + 1);
  const std::size_t length = basis.t_length(x_count);
  t.assign(length, 0);
  x.resize(std::max<std::size_t>(x_count, 1));
  for (const TTerm& term : terms) {
    if (term.exponent >= length) not_graded(term.exponent, n);
    t[term.exponent] = term.coefficient;
  }
  if (!basis.contract(t.data(), x_count, x.data()))
    throw std::invalid_argument("coefficient of S^" + std::to_string(n) + " is not a polynomial in T^q - T");
  std::uint8_t* r = g.row(n);
  const std::uint64_t step = static_cast<std::uint64_t>(g.q() - 1);
  for (std::size_t j = 0; j < x_count; ++j) {
    if (x[j] == 0) continue;
    if ((layout.top - j) % step != 0) not_graded(j * static_cast<std::uint64_t>(g.q()), n);
    r[(layout.top - j) / step] = x[j];
  }
}

}  // namespace

GradedSeries::GradedSeries(int q, int p, std::uint64_t last, GradedBasis basis)
    : GradedSeries(q, p, last, basis, true) {}

GradedSeries GradedSeries::unset(int q, int p, std::uint64_t last, GradedBasis basis) {
  return GradedSeries(q, p, last, basis, false);
}

GradedSeries::GradedSeries(int q, int p, std::uint64_t last, GradedBasis basis, bool zero)
    : q_(q), p_(p), last_(last), basis_(basis) {
  if (q < 2 || p < 2 || p > 255) throw std::invalid_argument("graded series: bad q or p");
  start_.resize(last + 2);
  std::uint64_t offset = 0;
  for (std::uint64_t n = 0; n <= last; ++n) {
    start_[n] = offset;
    offset += row_width(q, basis, n);
  }
  start_[last + 1] = offset;
  if (zero) {
    values_.assign(offset, 0);
  } else {
    values_.resize(offset);  // default-initialised: left as mapped
  }
}

std::uint64_t GradedSeries::offset(std::uint64_t n) const {
  if (basis_ == GradedBasis::T) return 0;
  return (n - bracket_row(q_, n).top) / static_cast<std::uint64_t>(q_ - 1);
}

std::uint64_t GradedSeries::power(std::uint64_t n, std::size_t k) const {
  const std::uint64_t step = static_cast<std::uint64_t>(q_ - 1);
  return (basis_ == GradedBasis::T ? n : bracket_row(q_, n).top) - step * k;
}

std::uint64_t GradedSeries::width_bound(int q, GradedBasis basis, std::uint64_t n) {
  const std::uint64_t step = static_cast<std::uint64_t>(q - 1);
  return (basis == GradedBasis::T ? n : n / static_cast<std::uint64_t>(q)) / step + 1;
}

bool GradedSeries::row_is_zero(std::uint64_t n) const {
  // Eight values a word, or together (the products ask once per group of points).
  const std::uint8_t* r = row(n);
  const std::size_t count = width(n), words = count / 8;
  std::uint64_t any = 0;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t word;
    std::memcpy(&word, r + 8 * i, sizeof word);
    any |= word;
  }
  for (std::size_t i = 8 * words; i < count; ++i) any |= r[i];
  return any == 0;
}

GradedSeries to_graded(const SparsePolynomial& f, int q, int p, std::uint64_t last, unsigned jobs,
                       GradedBasis basis) {
  GradedSeries g = GradedSeries::unset(q, p, last, basis);
  // The terms of each row, found before the rows are filled side by side.
  std::vector<const SparseTPoly*> terms(last + 1, nullptr);
  for (const SparseTerm& term : f) {
    if (term.exponent > last) break;
    terms[term.exponent] = &term.coefficient;
  }
  std::vector<Converter> converters(threads_for(last + 1, jobs, kRowsPerTask), Converter(q, p));
  parallel_for(last + 1, jobs, kRowsPerTask, [&](std::size_t begin, std::size_t end, unsigned thread) {
    BracketBasis& bracket = converters[thread].basis;
    std::vector<std::uint8_t>& t = converters[thread].t;
    std::vector<std::uint8_t>& x = converters[thread].x;
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t n = last - i;
      std::fill(g.row(n), g.row(n) + g.width(n), std::uint8_t{0});
      if (!terms[n]) continue;
      for (const TTerm& term : *terms[n])
        if (term.coefficient == 0 || term.coefficient >= p) throw std::invalid_argument("coefficient outside 1..p-1");
      if (basis == GradedBasis::T) {
        fill_t_row(g, n, *terms[n]);
      } else {
        fill_bracket_row(g, n, *terms[n], bracket, t, x);
      }
    }
  });
  return g;
}

namespace {

// The T-terms of row n of f (not zero), ascending, into conv.found[0, count); returns count.
std::size_t expand_row(const GradedSeries& f, std::uint64_t n, Converter& conv) {
  const std::uint64_t step = static_cast<std::uint64_t>(f.q() - 1);
  const std::uint8_t* r = f.row(n);
  const std::size_t width = f.width(n);
  std::vector<TTerm>& found = conv.found;
  if (f.basis() == GradedBasis::T) {
    found.resize(width);
    std::size_t count = 0;
    for (std::size_t k = width; k-- > 0;) {  // ascending T-exponent n - (q-1) k
      found[count] = {static_cast<std::uint32_t>(n - step * k), r[k]};
      count += r[k] != 0;
    }
    return count;
  }
  std::vector<std::uint8_t>& t = conv.t;
  std::vector<std::uint8_t>& x = conv.x;
  const std::uint64_t top = f.power(n, 0);
  const std::size_t x_count = static_cast<std::size_t>(top + 1);
  x.assign(x_count, 0);
  for (std::size_t k = 0; k < width; ++k) x[top - step * k] = r[k];
  t.resize(conv.basis.t_length(x_count));
  conv.basis.expand(x.data(), x_count, t.data());
  // Only the exponents e = n (mod q-1) can be non-zero; collected without branches.
  found.resize(t.size() / step + 1);
  std::size_t count = 0;
  for (std::size_t e = n % step; e < t.size(); e += step) {
    found[count] = {static_cast<std::uint32_t>(e), t[e]};
    count += t[e] != 0;
  }
  return count;
}

class GradedRows final : public SeriesRows {
 public:
  GradedRows(const GradedSeries& f, unsigned jobs, std::uint64_t shift) : f_(f), shift_(static_cast<std::uint32_t>(shift)) {
    std::vector<char> nonzero(f.last() + 1, 0);
    parallel_for(nonzero.size(), jobs, 256, [&](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t n = begin; n < end; ++n) nonzero[n] = !f.row_is_zero(n);
    });
    for (std::size_t n = 0; n < nonzero.size(); ++n) {
      if (!nonzero[n]) continue;
      if (n < shift)
        throw std::logic_error("a term at S^" + std::to_string(n) + " below the shift S^" + std::to_string(shift));
      rows_.push_back(static_cast<std::uint32_t>(n));
    }
  }
  std::size_t size() const override { return rows_.size(); }
  std::uint32_t power(std::size_t i) const override { return rows_[i] - shift_; }
  std::size_t term_bound(std::size_t i) const override {
    return static_cast<std::size_t>(rows_[i] / static_cast<std::uint64_t>(f_.q() - 1) + 1);
  }
  std::unique_ptr<Reader> reader() const override { return std::make_unique<RowReader>(*this); }

 private:
  struct RowReader final : Reader {
    explicit RowReader(const GradedRows& rows) : rows(rows), conv(rows.f_.q(), rows.f_.p()) {}
    void read(std::size_t i, TPolynomial& out) override {
      const std::size_t count = expand_row(rows.f_, rows.rows_[i], conv);
      out.exponents.resize(count);
      out.coefficients.resize(count);
      for (std::size_t k = 0; k < count; ++k) {
        out.exponents[k] = conv.found[k].exponent;
        out.coefficients[k] = conv.found[k].coefficient;
      }
    }
    const GradedRows& rows;
    Converter conv;
  };

  const GradedSeries& f_;
  std::uint32_t shift_;
  std::vector<std::uint32_t> rows_;  // the rows that are not zero
};

}  // namespace

SparsePolynomial to_sparse(const GradedSeries& f, unsigned jobs) {
  // The terms come from the heap, which large_allocation's waiting does not cover: the
  // grids a computation gave back just before must be gone first, or the peak would grow.
  wait_for_large_releases();
  std::vector<SparseTPoly> rows(f.last() + 1);
  std::vector<Converter> converters(threads_for(rows.size(), jobs, kRowsPerTask), Converter(f.q(), f.p()));
  parallel_for(rows.size(), jobs, kRowsPerTask, [&](std::size_t begin, std::size_t end, unsigned thread) {
    Converter& conv = converters[thread];
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t n = f.last() - i;
      if (f.row_is_zero(n)) continue;
      const std::size_t count = expand_row(f, n, conv);
      rows[n].assign(conv.found.begin(), conv.found.begin() + static_cast<std::ptrdiff_t>(count));
    }
  });
  SparsePolynomial result;
  for (std::size_t n = 0; n < rows.size(); ++n)
    if (!rows[n].empty()) result.push_back({n, std::move(rows[n])});
  return result;
}

std::unique_ptr<SeriesRows> graded_rows(const GradedSeries& f, unsigned jobs, std::uint64_t shift) {
  if (f.last() > 0xffffffffu) throw std::overflow_error("power of S exceeds 32 bits");
  return std::make_unique<GradedRows>(f, jobs, shift);
}

}  // namespace vgen
