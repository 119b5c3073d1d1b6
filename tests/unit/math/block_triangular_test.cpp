// The characteristic polynomial block by block, against elimination over F_p(T) on the whole
// matrix: matrices made block triangular and then hidden by a permutation, and the components
// of a fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "math/products/block_triangular.h"
#include "math/products/polynomial_factoring.h"

namespace {

using vgen::PolynomialMatrix;
using vgen::SparseTPoly;

SparseTPoly random_poly(std::mt19937& random, int p, std::uint32_t degree) {
  SparseTPoly c;
  for (std::uint32_t e = 0; e <= degree; ++e)
    if (const auto x = static_cast<std::uint8_t>(random() % static_cast<unsigned>(p)); x != 0 && random() % 2 == 0)
      c.push_back({e, x});
  return c;
}

// Blocks of the given sizes on the diagonal, dense and random; above them random entries,
// below them none; then rows and columns permuted alike.
PolynomialMatrix hidden_block_triangular(std::mt19937& random, int p, const std::vector<std::size_t>& sizes) {
  const std::size_t n = std::accumulate(sizes.begin(), sizes.end(), std::size_t{0});
  std::vector<std::size_t> block_of;
  for (std::size_t b = 0; b < sizes.size(); ++b) block_of.insert(block_of.end(), sizes[b], b);
  PolynomialMatrix a(n, std::vector<SparseTPoly>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (block_of[i] == block_of[j] || (block_of[i] < block_of[j] && random() % 3 == 0))
        a[i][j] = random_poly(random, p, 4);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), random);
  PolynomialMatrix permuted(n, std::vector<SparseTPoly>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) permuted[i][j] = a[order[i]][order[j]];
  return permuted;
}

TEST(BlockTriangular, TheProductOfTheBlocksIsTheWholeCharacteristicPolynomial) {
  struct Case { int p; std::vector<std::size_t> sizes; };
  std::mt19937 random(20261225);
  for (const Case& c : std::vector<Case>{{3, {1, 1, 1}}, {3, {4, 1, 3, 2}}, {5, {6}}, {2, {2, 2, 1, 5}},
                                         {7, {1, 7, 1}}, {251, {3, 3}}}) {
    const PolynomialMatrix m = hidden_block_triangular(random, c.p, c.sizes);
    SCOPED_TRACE("p = " + std::to_string(c.p) + ", n = " + std::to_string(m.size()));
    const auto blocks = vgen::diagonal_blocks(m);
    // A random dense block is strongly connected almost surely; no component is larger than a block.
    EXPECT_GE(blocks.size(), 1u);
    for (const auto& b : blocks) EXPECT_LE(b.size(), *std::max_element(c.sizes.begin(), c.sizes.end()));
    EXPECT_EQ(vgen::characteristic_polynomial_by_blocks(m, c.p), vgen::characteristic_polynomial_by_elimination(m, c.p));
    EXPECT_EQ(vgen::characteristic_polynomial_by_blocks(m, c.p, 3), vgen::characteristic_polynomial_by_elimination(m, c.p));
  }
}

TEST(BlockTriangular, TheComponentsOfAFixture) {
  const SparseTPoly one{{0, 1}}, t{{1, 1}};
  // 0 -> 1 -> 2 -> 0 a cycle, 3 <-> 4, 2 -> 3, a diagonal entry at 4 alone, 5 with no edge.
  PolynomialMatrix m(6, std::vector<SparseTPoly>(6));
  m[0][1] = one, m[1][2] = t, m[2][0] = one, m[3][4] = t, m[4][3] = one, m[2][3] = one, m[4][4] = t;
  auto blocks = vgen::diagonal_blocks(m);
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(blocks, (std::vector<std::vector<std::size_t>>{{0, 1, 2}, {3, 4}, {5}}));
  // (X^3 - T) (X^2 - T X - T) X over F_3.
  const vgen::XPolynomial expected = vgen::multiply_x_polynomials(
      vgen::multiply_x_polynomials({{{1, 2}}, {}, {}, one}, {{{1, 2}}, {{1, 2}}, one}, 3), {{}, one}, 3);
  EXPECT_EQ(vgen::characteristic_polynomial_by_blocks(m, 3), expected);
  EXPECT_EQ(vgen::characteristic_polynomial_by_blocks({}, 3), (vgen::XPolynomial{one}));
  EXPECT_THROW(vgen::diagonal_blocks({{one, one}}), std::invalid_argument);
}

}  // namespace
