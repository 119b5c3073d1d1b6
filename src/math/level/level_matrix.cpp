#include "math/level/level_matrix.h"

#include <flint/nmod_poly.h>
#include <flint/nmod_poly_mat.h>

#include <stdexcept>

#include "math/level/atkin_operator.h"
#include "math/products/block_triangular.h"
#include "math/products/series_arithmetic.h"
#include "util/parallel_for.h"

namespace vgen {
namespace {

SparsePolynomial one() { return SparsePolynomial{SparseTerm{0, SparseTPoly{{0, 1}}}}; }

SparsePolynomial shifted(SparsePolynomial f, std::uint64_t by, std::uint64_t last) {
  SparsePolynomial result;
  for (SparseTerm& t : f)
    if (t.exponent + by <= last) result.push_back({t.exponent + by, std::move(t.coefficient)});
  return result;
}

// The S-power of u^c over u^m.
std::uint64_t s_shift(int q, int m, int c) { return static_cast<std::uint64_t>((c - m) / (q - 1)); }

std::uint64_t leading_s_power(int q, int m, const LevelMonomial& x) {
  return (order_at_infinity(q, x) - static_cast<std::uint64_t>(m)) / static_cast<std::uint64_t>(q - 1);
}

}  // namespace

std::vector<SparsePolynomial> series_powers(const SparsePolynomial& f, int top, int p, std::uint64_t last) {
  std::vector<SparsePolynomial> powers{one()};
  for (int i = 1; i <= top; ++i) powers.push_back(multiply_truncated(powers.back(), f, p, last));
  return powers;
}

std::optional<std::string> level_space_refusal(int q) {
  if (q % 2 == 0)
    return "for even q the structure of the forms for Gamma_0(T) is not proven (Dalal and Kumar, Theorem 4.4, "
           "assume q odd); the count of the dimension by the valence bound would cover even q too, but the matrices "
           "on M_{k,m}(Gamma_0(T)) and their old and new parts are tested for odd q only, so only odd q is taken";
  return std::nullopt;
}

int level_type(int q, int m) { return q == 2 ? 0 : ((m % (q - 1)) + (q - 1)) % (q - 1); }

std::vector<LevelMonomial> level_basis(int q, int k, int m) {
  std::vector<LevelMonomial> low, high;
  if (k < 0 || q == 2) return {};
  const int type = level_type(q, m);
  for (int c = type; 2 * c <= k; c += q - 1) {
    if ((k - 2 * c) % (q - 1) != 0) continue;
    const int n = (k - 2 * c) / (q - 1);
    low.push_back({0, n, c});
    if (n >= 1) high.push_back({n, 0, c});
  }
  // Orders c ascending, then k - c ascending: the second family by descending c.
  for (auto it = high.rbegin(); it != high.rend(); ++it) low.push_back(*it);
  return low;
}

std::uint64_t order_at_infinity(int q, const LevelMonomial& x) {
  return static_cast<std::uint64_t>(x.c) + static_cast<std::uint64_t>(q - 1) * static_cast<std::uint64_t>(x.a);
}

std::uint64_t level_dimension_formula(int q, int k, int m) {
  // (k - 2m)/(q-1) + 1 when k = 2m mod (q-1) and k >= 2m (m the type in 0..q-2), else 0:
  // floor(K/2) + 1 monomials Delta_W^b E_T^c and floor((K-1)/2) + 1 monomials Delta_T^a E_T^c, K = (k - 2m)/(q-1).
  if (q == 2 || k < 0) return 0;
  const int type = level_type(q, m);
  if (k < 2 * type || (k - 2 * type) % (q - 1) != 0) return 0;
  return static_cast<std::uint64_t>((k - 2 * type) / (q - 1)) + 1;
}

std::uint64_t level_dimension_bound(int q, int k, int m) {
  if (q == 2 || k < 0) return 0;
  const int type = level_type(q, m), step = q - 1;
  if (((k - 2 * type) % step + step) % step != 0 || k < type) return 0;
  // The orders type, type + (q-1), .. up to k.
  return static_cast<std::uint64_t>((k - type) / step) + 1;
}

std::uint64_t level_identifying_precision(int q, int m, const std::vector<LevelMonomial>& basis) {
  return basis.empty() ? 0 : leading_s_power(q, level_type(q, m), basis.back());
}

std::uint64_t level_matrix_input_needed(int q, const LevelOperator& op, int k, int m, std::uint64_t check) {
  const int type = level_type(q, m);
  const std::uint64_t out = level_identifying_precision(q, type, level_basis(q, k, type)) + check;
  return op.atkin ? atkin_input_needed(q, type, out) : hecke_input_needed(q, op.prime.degree(), type, out);
}

std::vector<SparsePolynomial> level_basis_series(const LevelGenerators& gens, const std::vector<LevelMonomial>& basis,
                                                 int m, std::uint64_t last) {
  int top_a = 0, top_b = 0, top_c = 0;
  for (const LevelMonomial& x : basis) top_a = std::max(top_a, x.a), top_b = std::max(top_b, x.b), top_c = std::max(top_c, x.c);
  return level_basis_series(level_powers(gens, top_a, top_b, top_c, last), basis, gens.q, gens.p, m, last);
}

LevelPowers level_powers(const LevelGenerators& gens, int top_a, int top_b, int top_c, std::uint64_t last, unsigned jobs) {
  LevelPowers powers;
  powers.last = std::min(last, gens.last);
  const std::pair<const SparsePolynomial*, int> chains[] = {{&gens.delta_t, top_a}, {&gens.delta_w, top_b}, {&gens.e_t, top_c}};
  std::vector<SparsePolynomial>* into[] = {&powers.delta_t, &powers.delta_w, &powers.e_t};
  parallel_for(3, jobs, 1, [&](std::size_t begin, std::size_t end, unsigned) {
    for (std::size_t i = begin; i < end; ++i) *into[i] = series_powers(*chains[i].first, chains[i].second, gens.p, powers.last);
  });
  return powers;
}

bool level_powers_reach(const LevelPowers& powers, int q, int k, std::uint64_t last) {
  if (last > powers.last || q == 2) return false;
  const auto top = [](const std::vector<SparsePolynomial>& v) { return static_cast<int>(v.size()) - 1; };
  return top(powers.delta_t) >= k / (q - 1) && top(powers.delta_w) >= k / (q - 1) && top(powers.e_t) >= k / 2;
}

std::vector<SparsePolynomial> level_basis_series(const LevelPowers& powers, const std::vector<LevelMonomial>& basis,
                                                 int q, int p, int m, std::uint64_t last) {
  const int type = level_type(q, m);
  const auto& dt = powers.delta_t;
  const auto& dw = powers.delta_w;
  const auto& et = powers.e_t;
  std::vector<SparsePolynomial> forms;
  for (const LevelMonomial& x : basis) {
    const std::uint64_t shift = s_shift(q, type, x.c);
    if (shift > last) {
      forms.emplace_back();
      continue;
    }
    // Delta_T^a Delta_W^b, one of them 1 in the basis (any monomial is allowed).
    const SparsePolynomial first = x.a > 0 && x.b > 0 ? multiply_truncated(dt[x.a], dw[x.b], p, last - shift)
                                   : x.a > 0           ? dt[x.a]
                                                       : dw[x.b];
    forms.push_back(shifted(multiply_truncated(first, et[x.c], p, last - shift), shift, last));
  }
  return forms;
}

std::optional<std::vector<SparseTPoly>> level_coordinates(SparsePolynomial rest, const std::vector<SparsePolynomial>& forms,
                                                          const std::vector<LevelMonomial>& basis, int q, int p, int m,
                                                          std::uint64_t verified) {
  const int type = level_type(q, m);
  rest = truncate(rest, verified);
  std::vector<SparseTPoly> row;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    // Leading coefficient 1 at S^(leading power): no division.
    SparseTPoly c = coefficient_at(rest, leading_s_power(q, type, basis[i]));
    if (!c.empty())
      rest = add_series(rest, multiply_by_coefficient(truncate(forms[i], verified), scale(c, -1, p), p), p);
    row.push_back(std::move(c));
  }
  if (!rest.empty()) return std::nullopt;
  return row;
}

LevelMatrix level_matrix(const LevelGenerators& gens, const LevelOperator& op, int k, int m, std::uint64_t check) {
  const int q = gens.q, type = level_type(q, m);
  if (const auto why = level_space_refusal(q)) throw std::invalid_argument(*why);
  const auto basis = level_basis(q, k, type);
  if (basis.empty()) return LevelMatrix{};
  const std::uint64_t last_in = level_matrix_input_needed(q, op, k, type, check);
  if (gens.last < last_in) throw std::invalid_argument("the generators are not exact far enough for the matrix");
  return level_matrix(gens, level_basis_series(gens, basis, type, last_in), op, k, type, check);
}

LevelMatrix level_matrix(const LevelGenerators& gens, const std::vector<SparsePolynomial>& forms, const LevelOperator& op,
                         int k, int m, std::uint64_t check) {
  const int q = gens.q, p = gens.p, type = level_type(q, m);
  if (const auto why = level_space_refusal(q)) throw std::invalid_argument(*why);
  LevelMatrix result;
  result.basis = level_basis(q, k, type);
  if (forms.size() != result.basis.size()) throw std::invalid_argument("one series per basis monomial");
  if (result.basis.empty()) return result;
  result.identified_through = level_identifying_precision(q, type, result.basis);
  result.verified_through = result.identified_through + check;
  for (std::size_t i = 0; i < forms.size(); ++i)
    if (forms[i].empty() || forms[i].front().exponent != leading_s_power(q, type, result.basis[i]) ||
        forms[i].front().coefficient != SparseTPoly{{0, 1}})
      throw std::logic_error("a basis series of level T does not start at its order at infinity with coefficient 1");
  for (const SparsePolynomial& f : forms) {
    SparsePolynomial image = op.atkin ? apply_atkin(f, q, p, type, result.verified_through)
                                      : apply_hecke(f, op.prime, k, type, result.verified_through);
    auto row = level_coordinates(std::move(image), forms, result.basis, q, p, type, result.verified_through);
    if (!row) throw std::logic_error(std::string("an image of ") + (op.atkin ? "U_T" : "T_P") +
                                     " is not a combination of the basis of level T");
    result.rows.push_back(std::move(*row));
  }
  return result;
}

XPolynomial level_characteristic_polynomial(const LevelMatrix& matrix, int q, int m, int p, unsigned jobs) {
  const std::size_t n = matrix.rows.size();
  const int type = level_type(q, m);
  const auto step = static_cast<std::uint64_t>(q - 1), uq = static_cast<std::uint64_t>(q);
  std::vector<std::uint64_t> order;
  for (const LevelMonomial& x : matrix.basis) order.push_back(order_at_infinity(q, x));
  bool graded = q > 2 && order.size() == n;
  for (std::size_t j = 0; j < n && graded; ++j)
    for (std::size_t i = 0; i < n && graded; ++i) {
      const SparseTPoly& entry = matrix.rows[j][i];
      if (entry.empty()) continue;
      const std::uint64_t top = uq * order[i];
      graded = entry.size() == 1 && top >= order[j] && (top - order[j]) % step == 0 &&
               entry[0].exponent == (top - order[j]) / step && (order[i] - static_cast<std::uint64_t>(type)) % step == 0;
    }
  if (!graded) return characteristic_polynomial_by_blocks(matrix.rows, p, jobs);
  PolynomialMatrix c(n, std::vector<SparseTPoly>(n));
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i)
      if (!matrix.rows[j][i].empty())
        c[j][i] = {TTerm{static_cast<std::uint32_t>((order[i] - static_cast<std::uint64_t>(type)) / step),
                         matrix.rows[j][i][0].coefficient}};
  XPolynomial chi = characteristic_polynomial_by_blocks(c, p, jobs);
  for (std::size_t j = 0; j <= n; ++j) {
    chi[n - j] = substitute_power(chi[n - j], step);
    for (TTerm& t : chi[n - j]) t.exponent += static_cast<std::uint32_t>(j * static_cast<std::size_t>(type));
  }
  return chi;
}

std::size_t rank_over_function_field(const std::vector<std::vector<SparseTPoly>>& rows, int p) {
  if (rows.empty() || rows.front().empty()) return 0;
  nmod_poly_mat_t a;
  nmod_poly_mat_init(a, static_cast<slong>(rows.size()), static_cast<slong>(rows.front().size()), static_cast<mp_limb_t>(p));
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j)
      for (const TTerm& t : rows[i][j])
        nmod_poly_set_coeff_ui(nmod_poly_mat_entry(a, static_cast<slong>(i), static_cast<slong>(j)), t.exponent, t.coefficient);
  const slong rank = nmod_poly_mat_rank(a);
  nmod_poly_mat_clear(a);
  return static_cast<std::size_t>(rank);
}

std::optional<XPolynomial> divide_monic(const XPolynomial& a, const XPolynomial& b, int p) {
  if (b.empty() || b.size() > a.size()) return std::nullopt;
  XPolynomial rest = a, quotient(a.size() - b.size() + 1);
  for (std::size_t i = quotient.size(); i-- > 0;) {
    const SparseTPoly c = rest[i + b.size() - 1];
    quotient[i] = c;
    if (c.empty()) continue;
    for (std::size_t j = 0; j < b.size(); ++j) rest[i + j] = add(rest[i + j], scale(multiply(c, b[j], p), -1, p), p);
  }
  for (const SparseTPoly& c : rest)
    if (!c.empty()) return std::nullopt;
  return quotient;
}

}  // namespace vgen
