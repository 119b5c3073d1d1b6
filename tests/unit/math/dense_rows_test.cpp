// The dense rows of the split evaluations of T_P: sums of many products in bytes and in
// 32-bit values (the reductions before an overflow), the division by a sparse series
// against the sparse one, and the split of a row by residues mod p and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "math/hecke/dense_rows.h"
#include "math/products/series_arithmetic.h"

namespace {

using vgen::DenseTRows;
using vgen::SparsePolynomial;
using vgen::SparseTPoly;
using vgen::TRange;

SparseTPoly random_poly(std::mt19937& random, int p, std::uint32_t low, std::uint32_t high, int percent) {
  SparseTPoly c;
  for (std::uint32_t e = low; e <= high; ++e)
    if (static_cast<int>(random() % 100) < percent) c.push_back({e, static_cast<std::uint8_t>(1 + random() % (p - 1))});
  return c;
}

DenseTRows rows_of(const std::vector<SparseTPoly>& polys) {
  std::vector<TRange> ranges;
  for (const SparseTPoly& c : polys) ranges.push_back(vgen::range_of(c));
  DenseTRows rows(ranges);
  for (std::size_t i = 0; i < polys.size(); ++i) vgen::set_row(rows, i, polys[i]);
  return rows;
}

// Many products of the largest values: past the 63 additions bytes hold for p = 3, the 15
// for p = 5, and the 32-bit sums of p = 251 (68,000 products of 250^2).
TEST(RowAccumulator, SumsManyProductsExactly) {
  struct Case { int p; int products; };
  for (const Case& c : {Case{2, 600}, Case{3, 200}, Case{5, 100}, Case{7, 50}, Case{11, 40}, Case{251, 70000}}) {
    SCOPED_TRACE("p=" + std::to_string(c.p));
    std::mt19937 random(c.p);
    const std::uint8_t top = static_cast<std::uint8_t>(c.p - 1);
    const std::vector<std::uint8_t> values{top, top, 1, 0, top};
    const SparseTPoly factor{{0, top}, {2, 1}};  // (p-1) + T^2
    vgen::RowAccumulator sum(c.p);
    sum.start({10, 16});
    std::vector<long long> expected(7, 0);
    for (int k = 0; k < c.products; ++k) {
      sum.add(values.data(), 10, values.size(), factor);
      for (std::size_t i = 0; i < values.size(); ++i) {
        expected[i] += static_cast<long long>(top) * values[i];
        expected[i + 2] += values[i];
      }
    }
    const std::uint8_t* taken = sum.take();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(taken[i], expected[i] % c.p) << "at T^" << 10 + i;
  }
}

TEST(DenseRows, DivisionAgreesWithTheSparseOne) {
  for (const int p : {2, 3, 5, 251}) {
    SCOPED_TRACE("p=" + std::to_string(p));
    std::mt19937 random(p);
    SparsePolynomial a, divisor{{0, SparseTPoly{{0, 1}}}};
    std::vector<SparseTPoly> rows;
    for (std::uint32_t n = 0; n < 60; ++n) {
      rows.push_back(n % 7 == 3 ? SparseTPoly{} : random_poly(random, p, n / 2, n + 5, 50));
      if (!rows.back().empty()) a.push_back({n, rows.back()});
    }
    for (std::uint64_t i : {1, 2, 5}) divisor.push_back({i, random_poly(random, p, 0, static_cast<std::uint32_t>(i) + 1, 70)});
    divisor.erase(std::remove_if(divisor.begin(), divisor.end(), [](const auto& t) { return t.coefficient.empty(); }),
                  divisor.end());
    const std::uint64_t count = 80;  // beyond a's last row
    const DenseTRows quotient = vgen::divide_rows(rows_of(rows), divisor, count, p);
    ASSERT_EQ(quotient.size(), count);
    SparsePolynomial got;
    for (std::uint64_t n = 0; n < count; ++n)
      if (SparseTPoly c = vgen::sparse_row(quotient, n); !c.empty()) got.push_back({n, c});
    EXPECT_EQ(vgen::to_series(got), vgen::to_series(vgen::divide_truncated(a, divisor, p, count - 1)));
  }
}

// With the stride g = q-1 of the forms as well: the row's exponents all = 1 mod g, its
// residue parts then on the stride g themselves (q = 3, 4, 5).
TEST(DenseRows, ResiduesSplitARowAndLiftItBack) {
  struct Case { int p; std::uint64_t stride; };
  for (const Case& c : {Case{2, 1}, Case{3, 1}, Case{7, 1}, Case{3, 2}, Case{2, 3}, Case{5, 4}}) {
    const int p = c.p;
    SCOPED_TRACE("p=" + std::to_string(p) + " stride " + std::to_string(c.stride));
    std::mt19937 random(p);
    SparseTPoly row;
    for (const auto& t : random_poly(random, p, 5, 190, 60))
      if (t.exponent % c.stride == 1 % c.stride) row.push_back(t);
    const TRange range = vgen::range_of(row);
    DenseTRows whole(std::vector<TRange>{range}, c.stride);
    vgen::set_row(whole, 0, row);
    ASSERT_EQ(vgen::sparse_row(whole, 0), row);
    std::vector<DenseTRows> parts;
    for (int e = 0; e < p; ++e) {
      parts.emplace_back(std::vector<TRange>{vgen::residue_range(range, e, p, c.stride)}, c.stride);
      vgen::gather_residue(whole.row(0), range, e, p, parts.back(), 0);
      SparseTPoly expected;  // the terms T^(e + pF) of the row as T^F
      for (const auto& t : row)
        if (static_cast<int>(t.exponent % p) == e) expected.push_back({t.exponent / p, t.coefficient});
      EXPECT_EQ(vgen::sparse_row(parts.back(), 0), expected) << "residue " << e;
    }
    DenseTRows back(std::vector<TRange>{range}, c.stride);
    for (int e = 0; e < p; ++e) vgen::lift_residue(parts[e], 0, e, p, back.row(0), range);
    EXPECT_EQ(vgen::sparse_row(back, 0), row);
  }
}

// A stride the terms do not keep is an error, not a wrong sum.
TEST(DenseRows, ATermOffTheStrideIsRefused) {
  EXPECT_THROW(DenseTRows(std::vector<TRange>{{1, 4}}, 2), std::logic_error);
  DenseTRows rows(std::vector<TRange>{{1, 5}}, 2);
  EXPECT_THROW(vgen::set_row(rows, 0, SparseTPoly{{2, 1}}), std::logic_error);
  vgen::RowAccumulator sum(3);
  sum.start({0, 8}, 2);
  const std::uint8_t values[] = {1, 2};
  EXPECT_THROW(sum.add(values, 1, 2, SparseTPoly{{0, 1}}), std::logic_error);
}

}  // namespace
