/*
 * Splits a square matrix over F_p[T] into the strongly connected components of its nonzero pattern
 * and gets the characteristic polynomial as the product of those of the diagonal blocks. Entries
 * that link different components cannot affect the determinant of X - M, because ordering the
 * indices by component makes the matrix block triangular. The blocks come from a depth-first
 * search, and their factors are multiplied together through one packed univariate product each.
 */
#include "math/products/block_triangular.h"

#include <flint/nmod_poly.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace vgen {

// A nonzero entry (v, w) is an edge v -> w. A block is emitted after every other block it reaches,
// so in the returned order the matrix is block lower triangular; indices ascend within a block.
std::vector<std::vector<std::size_t>> diagonal_blocks(const PolynomialMatrix& matrix) {
  const std::size_t n = matrix.size();
  for (const auto& row : matrix)
    if (row.size() != n) throw std::invalid_argument("matrix must be square");
  // Tarjan's algorithm, iterative: the dimensions reach a few hundred, the depth as much.
  constexpr std::size_t unseen = static_cast<std::size_t>(-1);
  std::vector<std::size_t> index(n, unseen), low(n, 0), stack;
  std::vector<char> on_stack(n, 0);
  std::vector<std::vector<std::size_t>> blocks;
  std::size_t counter = 0;
  std::vector<std::pair<std::size_t, std::size_t>> calls;  // (vertex, next column to look at)
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != unseen) continue;
    calls.push_back({root, 0});
    index[root] = low[root] = counter++;
    stack.push_back(root), on_stack[root] = 1;
    while (!calls.empty()) {
      // These are references into calls, so j++ below saves the column to resume at. The push of w
      // may reallocate calls, hence v and j are not touched after it.
      auto& [v, j] = calls.back();
      if (j < n) {
        const std::size_t w = j++;
        if (w == v || matrix[v][w].empty()) continue;
        if (index[w] == unseen) {
          index[w] = low[w] = counter++;
          stack.push_back(w), on_stack[w] = 1;
          calls.push_back({w, 0});
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      const std::size_t done = v;
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      // Equality means nothing reachable from this vertex leads to an older one on the stack, so
      // it and everything above it form one block.
      if (low[done] != index[done]) continue;
      std::vector<std::size_t> block;
      std::size_t w;
      do {
        w = stack.back();
        stack.pop_back(), on_stack[w] = 0;
        block.push_back(w);
      } while (w != done);
      std::sort(block.begin(), block.end());
      blocks.push_back(std::move(block));
    }
  }
  return blocks;
}

XPolynomial multiply_x_polynomials(const XPolynomial& a, const XPolynomial& b, int p) {
  if (a.empty() || b.empty()) return {};
  // Kronecker substitution X = T^width, width above the T-degree of every coefficient of the
  // product: one product in F_p[T] (FLINT's), where the coefficients of X^i are the
  // slices [i width, (i + 1) width).
  const auto degree = [](const XPolynomial& f) {
    std::uint64_t d = 0;
    for (const SparseTPoly& c : f)
      if (!c.empty()) d = std::max<std::uint64_t>(d, c.back().exponent);
    return d;
  };
  // With T-degrees 2 and 3 the width is 6: product terms reach at most T^5, so slices cannot
  // overlap, and exponent 13 unpacks to X^2 T^1.
  const std::uint64_t width = degree(a) + degree(b) + 1;
  const auto pack = [&](const XPolynomial& f, nmod_poly_t into) {
    nmod_poly_fit_length(into, static_cast<slong>(f.size() * width));
    for (std::size_t i = 0; i < f.size(); ++i)
      for (const TTerm& t : f[i]) nmod_poly_set_coeff_ui(into, static_cast<ulong>(i * width + t.exponent), t.coefficient);
  };
  nmod_poly_t x, y;
  nmod_poly_init(x, static_cast<mp_limb_t>(p));
  nmod_poly_init(y, static_cast<mp_limb_t>(p));
  pack(a, x);
  pack(b, y);
  nmod_poly_mul(x, x, y);
  XPolynomial c(a.size() + b.size() - 1);
  const slong length = nmod_poly_length(x);
  // Ascending e appends each coefficient's terms in increasing exponent, the order in which
  // degree() can read the top term from back().
  for (slong e = 0; e < length; ++e)
    if (const ulong v = nmod_poly_get_coeff_ui(x, e); v != 0)
      c[static_cast<std::size_t>(static_cast<std::uint64_t>(e) / width)].push_back(
          {static_cast<std::uint32_t>(static_cast<std::uint64_t>(e) % width), static_cast<std::uint8_t>(v)});
  nmod_poly_clear(x);
  nmod_poly_clear(y);
  return c;
}

XPolynomial characteristic_polynomial_by_blocks(const PolynomialMatrix& matrix, int p, unsigned jobs) {
  const auto blocks = diagonal_blocks(matrix);
  if (blocks.size() <= 1) return characteristic_polynomial(matrix, p, jobs);
  XPolynomial product{SparseTPoly{{0, 1}}};
  for (const auto& block : blocks) {
    XPolynomial chi;
    if (block.size() == 1) {
      // A 1x1 block with entry a gives X - a directly, lowest power of X first.
      chi = {scale(matrix[block[0]][block[0]], -1, p), SparseTPoly{{0, 1}}};
    } else {
      PolynomialMatrix part(block.size(), std::vector<SparseTPoly>(block.size()));
      for (std::size_t i = 0; i < block.size(); ++i)
        for (std::size_t j = 0; j < block.size(); ++j) part[i][j] = matrix[block[i]][block[j]];
      chi = characteristic_polynomial(part, p, jobs);
    }
    product = multiply_x_polynomials(product, chi, p);
  }
  return product;
}

}  // namespace vgen
