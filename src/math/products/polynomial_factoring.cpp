#include "math/products/polynomial_factoring.h"

#include "math/products/lifted_factoring.h"

#include <flint/nmod_mpoly.h>
#include <flint/nmod_mpoly_factor.h>
#include <flint/nmod_poly.h>
#include <flint/nmod_poly_factor.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace vgen {
namespace {

// Variables X (index 0) and T (index 1), lexicographic with X first, so that a polynomial
// monic in X has the leading term X^n and FLINT's normalised factors are monic in X.
class BivariateContext {
 public:
  explicit BivariateContext(int p) { nmod_mpoly_ctx_init(ctx_, 2, ORD_LEX, static_cast<mp_limb_t>(p)); }
  ~BivariateContext() { nmod_mpoly_ctx_clear(ctx_); }
  BivariateContext(const BivariateContext&) = delete;
  BivariateContext& operator=(const BivariateContext&) = delete;
  nmod_mpoly_ctx_struct* get() { return ctx_; }

 private:
  nmod_mpoly_ctx_t ctx_;
};

class Bivariate {
 public:
  explicit Bivariate(BivariateContext& ctx) : ctx_(ctx.get()) { nmod_mpoly_init(value_, ctx_); }
  ~Bivariate() { nmod_mpoly_clear(value_, ctx_); }
  Bivariate(const Bivariate& other) : ctx_(other.ctx_) {
    nmod_mpoly_init(value_, ctx_);
    nmod_mpoly_set(value_, other.value_, ctx_);
  }
  Bivariate& operator=(const Bivariate& other) {
    nmod_mpoly_set(value_, other.value_, ctx_);
    return *this;
  }
  nmod_mpoly_struct* get() { return value_; }
  const nmod_mpoly_struct* get() const { return value_; }

  void add_term(std::uint64_t coefficient, std::uint64_t x, std::uint64_t t) {
    ulong exponents[2] = {x, t};
    nmod_mpoly_t term;
    nmod_mpoly_init(term, ctx_);
    nmod_mpoly_set_coeff_ui_ui(term, coefficient, exponents, ctx_);
    nmod_mpoly_add(value_, value_, term, ctx_);
    nmod_mpoly_clear(term, ctx_);
  }

 private:
  const nmod_mpoly_ctx_struct* ctx_;
  nmod_mpoly_t value_;
};

// All terms pushed, then sorted once: adding them one by one costs the square of their number.
Bivariate from_x_polynomial(BivariateContext& ctx, const XPolynomial& f) {
  Bivariate result(ctx);
  for (std::size_t i = 0; i < f.size(); ++i)
    for (const TTerm& t : f[i]) {
      ulong exponents[2] = {i, t.exponent};
      nmod_mpoly_push_term_ui_ui(result.get(), t.coefficient, exponents, ctx.get());
    }
  nmod_mpoly_sort_terms(result.get(), ctx.get());
  nmod_mpoly_combine_like_terms(result.get(), ctx.get());
  return result;
}

XPolynomial to_x_polynomial(const nmod_mpoly_struct* f, const nmod_mpoly_ctx_struct* ctx) {
  XPolynomial result;
  const slong length = nmod_mpoly_length(f, ctx);
  for (slong i = length; i-- > 0;) {  // terms come in descending order: walk them backwards
    ulong exponents[2];
    nmod_mpoly_get_term_exp_ui(exponents, f, i, ctx);
    const ulong c = nmod_mpoly_get_term_coeff_ui(f, i, ctx);
    if (exponents[1] > UINT32_MAX) throw std::overflow_error("T-exponent exceeds 32 bits");
    if (result.size() <= exponents[0]) result.resize(exponents[0] + 1);
    result[exponents[0]].push_back({static_cast<std::uint32_t>(exponents[1]), static_cast<std::uint8_t>(c)});
  }
  for (SparseTPoly& c : result)
    std::sort(c.begin(), c.end(), [](const TTerm& a, const TTerm& b) { return a.exponent < b.exponent; });
  return result;
}

}  // namespace

bool irreducible_over(const std::vector<std::uint8_t>& coefficients, int p, int e) {
  if (coefficients.size() < 2 || coefficients.back() == 0) return false;
  nmod_poly_t f;
  nmod_poly_init(f, static_cast<mp_limb_t>(p));
  for (std::size_t i = 0; i < coefficients.size(); ++i) nmod_poly_set_coeff_ui(f, i, coefficients[i]);
  const bool over_fp = nmod_poly_is_irreducible(f) != 0;
  nmod_poly_clear(f);
  return over_fp && std::gcd(static_cast<int>(coefficients.size()) - 1, e) == 1;
}

std::optional<SparseTPoly> divide_exactly(const SparseTPoly& a, const SparseTPoly& b, int p) {
  if (b.empty()) throw std::invalid_argument("division by zero");
  nmod_poly_t x, y, quotient, remainder;
  for (auto* f : {x, y, quotient, remainder}) nmod_poly_init(f, static_cast<mp_limb_t>(p));
  for (const TTerm& t : a) nmod_poly_set_coeff_ui(x, t.exponent, t.coefficient);
  for (const TTerm& t : b) nmod_poly_set_coeff_ui(y, t.exponent, t.coefficient);
  nmod_poly_divrem(quotient, remainder, x, y);
  std::optional<SparseTPoly> result;
  if (nmod_poly_is_zero(remainder)) {
    result.emplace();
    for (slong i = 0; i <= nmod_poly_degree(quotient); ++i)
      if (const ulong c = nmod_poly_get_coeff_ui(quotient, i); c != 0)
        result->push_back({static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(c)});
  }
  for (auto* f : {x, y, quotient, remainder}) nmod_poly_clear(f);
  return result;
}

XPolynomial characteristic_polynomial_by_elimination(const std::vector<std::vector<SparseTPoly>>& matrix, int p) {
  const std::size_t n = matrix.size();
  for (const auto& row : matrix)
    if (row.size() != n) throw std::invalid_argument("matrix must be square");
  if (n == 0) return {SparseTPoly{{0, 1}}};
  BivariateContext ctx(p);
  std::vector<std::vector<Bivariate>> a(n, std::vector<Bivariate>(n, Bivariate(ctx)));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      for (const TTerm& t : matrix[i][j]) a[i][j].add_term(static_cast<std::uint64_t>(p - t.coefficient), 0, t.exponent);
      if (i == j) a[i][j].add_term(1, 1, 0);
    }
  // Fraction-free elimination (Bareiss): the pivots are the leading principal minors of
  // X I - M, monic in X and so never zero; every division is exact.
  Bivariate previous(ctx), product(ctx);
  nmod_mpoly_one(previous.get(), ctx.get());
  for (std::size_t k = 0; k + 1 < n; ++k) {
    for (std::size_t i = k + 1; i < n; ++i)
      for (std::size_t j = k + 1; j < n; ++j) {
        nmod_mpoly_mul(a[i][j].get(), a[i][j].get(), a[k][k].get(), ctx.get());
        nmod_mpoly_mul(product.get(), a[i][k].get(), a[k][j].get(), ctx.get());
        nmod_mpoly_sub(a[i][j].get(), a[i][j].get(), product.get(), ctx.get());
        if (!nmod_mpoly_divides(a[i][j].get(), a[i][j].get(), previous.get(), ctx.get()))
          throw std::logic_error("inexact division in the elimination");
      }
    previous = a[k][k];
  }
  return to_x_polynomial(a[n - 1][n - 1].get(), ctx.get());
}

namespace {

// nmod_mpoly_factor of f, factors monic in X.
std::vector<XFactor> flint_factors(const XPolynomial& f, int p) {
  BivariateContext ctx(p);
  const Bivariate poly = from_x_polynomial(ctx, f);
  nmod_mpoly_factor_t factors;
  nmod_mpoly_factor_init(factors, ctx.get());
  if (!nmod_mpoly_factor(factors, poly.get(), ctx.get())) {
    nmod_mpoly_factor_clear(factors, ctx.get());
    throw std::runtime_error("FLINT could not factor the polynomial");
  }
  std::vector<XFactor> result;
  for (slong i = 0; i < factors->num; ++i)
    result.push_back({to_x_polynomial(factors->poly + i, ctx.get()),
                      static_cast<int>(fmpz_get_si(factors->exp + i))});
  nmod_mpoly_factor_clear(factors, ctx.get());
  return result;
}

// By the elementary symmetric functions of the roots, e_1 (minus the coefficient of
// X^(m-1)) first, down to e_m; each from its highest T-power down, a lower exponent or at
// the same exponent a smaller coefficient first. Both factors have degree m.
bool roots_before(const XPolynomial& a, const XPolynomial& b, int p) {
  const std::size_t m = a.size() - 1;
  for (std::size_t j = 1; j <= m; ++j) {
    const SparseTPoly &x = a[m - j], &y = b[m - j];
    const auto value = [&](std::uint8_t c) { return j % 2 && c ? p - c : c; };
    for (std::size_t k = 0; k < std::min(x.size(), y.size()); ++k) {
      const TTerm &s = x[x.size() - 1 - k], &t = y[y.size() - 1 - k];
      if (s.exponent != t.exponent) return s.exponent < t.exponent;
      if (s.coefficient != t.coefficient) return value(s.coefficient) < value(t.coefficient);
    }
    if (x.size() != y.size()) return x.size() < y.size();
  }
  return false;
}

std::vector<XFactor> ordered(std::vector<XFactor> result, int p) {
  // By degree in X, then by the T-degree of the constant term, then by the roots.
  const auto constant_degree = [](const XFactor& f) {
    return f.factor.front().empty() ? 0 : static_cast<std::uint64_t>(f.factor.front().back().exponent) + 1;
  };
  std::sort(result.begin(), result.end(), [&](const XFactor& a, const XFactor& b) {
    if (a.factor.size() != b.factor.size()) return a.factor.size() < b.factor.size();
    if (constant_degree(a) != constant_degree(b)) return constant_degree(a) < constant_degree(b);
    return roots_before(a.factor, b.factor, p);
  });
  return result;
}

}  // namespace

std::vector<XFactor> factor_monic_by_flint(const XPolynomial& f, int p) { return ordered(flint_factors(f, p), p); }

std::vector<XFactor> factor_monic(const XPolynomial& f, int p) {
  if (f.size() <= 1) return {};
  // X^a split off first (level T's U_T has a kernel), then the rest by lifting; where that
  // declines, FLINT's factorisation as before.
  std::size_t a = 0;
  while (f[a].empty()) ++a;
  std::vector<XFactor> result;
  if (a > 0) result.push_back({XPolynomial{{}, {{0, 1}}}, static_cast<int>(a)});
  const XPolynomial rest(f.begin() + static_cast<std::ptrdiff_t>(a), f.end());
  if (rest.size() > 1) {
    if (auto factors = factor_by_lifting(rest, p)) {
      for (XFactor& g : *factors) result.push_back(std::move(g));
    } else {
      for (XFactor& g : flint_factors(rest, p)) result.push_back(std::move(g));
    }
  }
  return ordered(std::move(result), p);
}

}  // namespace vgen
