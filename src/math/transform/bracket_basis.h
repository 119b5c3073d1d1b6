// Polynomials over F_p in x = [1] = T^q - T, and their expansion in powers of T.
// The coefficients of U and of every form built from it are polynomials in [1] (the
// monic a of one degree are permuted by T -> T + c, c in F_q, and the polynomials
// fixed by all these are those in T^q - T), and Frob(x) = x(T^q) = x^q. A coefficient of
// T-degree n has x-degree n/q, so a product computed in x handles q times fewer
// coefficients than in T.
//
// Both directions run in place on one array, level by level in the base-q digits of
// the x-exponent: with X = x^B = T^(qB) - T^B (B a power of q, a binomial because the
// q-th power is additive), a block sum_i f_i X^i of q pieces is put together by Horner
// steps r X + f_i, each a shifted subtraction; the expansion into x undoes the same
// steps in reverse, so it also tells whether a polynomial in T lies in F_p[x] at all.
#ifndef VELKOR_MATH_TRANSFORM_BRACKET_BASIS_H
#define VELKOR_MATH_TRANSFORM_BRACKET_BASIS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vgen {

class BracketBasis {
 public:
  BracketBasis(int q, int p);

  // The length of the T-array that holds the expansion of an x-polynomial with
  // `x_count` coefficients (x-degree < x_count): a multiple of q, at least q x_count.
  std::size_t t_length(std::size_t x_count) const;

  // x[0 .. x_count) to its T-coefficients t[0 .. t_length(x_count)). t and x must not overlap.
  void expand(const std::uint8_t* x, std::size_t x_count, std::uint8_t* t);

  // The inverse: t[0 .. t_length(x_count)) (overwritten as scratch) to x[0 .. x_count);
  // false if t is not a polynomial in x of x-degree < x_count.
  bool contract(std::uint8_t* t, std::size_t x_count, std::uint8_t* x);

 private:
  struct Level {
    std::size_t block;  // B: the x-degree of each piece is below B
    std::size_t group;  // pieces per group: q, fewer at the top
  };
  // The levels for x_count coefficients, lowest first.
  const std::vector<Level>& levels(std::size_t x_count);

  // Levels whose groups span fewer T-values than this act on all groups at once.
  static constexpr std::size_t kMaskedSpan = 512;
  // Where step i of the level of pieces of x-degree < block acts, repeated over a
  // multiple of the vector chunk (0xff there, else 0); built on first use.
  const std::vector<std::uint8_t>& mask(std::size_t block, std::size_t i);

  // The same for contract: one mask per wave of its sweeps at the level of pieces of
  // x-degree < block, in the order they run; built on first use.
  const std::vector<std::vector<std::uint8_t>>& contract_masks(std::size_t block);

  int q_, p_;
  std::vector<std::vector<std::uint8_t>> masks_;  // by level q + step
  std::vector<std::vector<std::vector<std::uint8_t>>> contract_masks_;  // by level
  std::size_t levels_for_ = 0;
  std::vector<Level> levels_;
};

}  // namespace vgen

#endif
