#include "math/products/characteristic_polynomial.h"

#include <flint/nmod_poly.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "math/products/nmod_poly_value.h"
#include "math/products/zech_field.h"
#include "util/parallel_for.h"

namespace vgen {
namespace {

constexpr std::uint64_t largest_field = std::uint64_t{1} << 24;
constexpr std::uint64_t largest_fast_field = std::uint64_t{1} << 18;

using Element = ZechField::Element;

// x^(s k): the k-th power of x^s.
Element power_of_x(const ZechField& field, std::uint64_t s, std::uint64_t k) {
  const std::uint64_t n = field.unit_count();
  return field.generator_power((s % n) * (k % n));
}

// det(X I - A) over the field, coefficients of X^0 .. X^n; A (n x n, row-major) is
// overwritten by a Hessenberg form similar to it.
std::vector<Element> field_characteristic_polynomial(const ZechField& field, std::vector<Element>& a, std::size_t n) {
  const Element zero = field.zero();
  auto at = [&](std::size_t i, std::size_t j) -> Element& { return a[i * n + j]; };
  for (std::size_t j = 0; j + 2 < n; ++j) {
    std::size_t pivot = j + 1;
    while (pivot < n && at(pivot, j) == zero) ++pivot;
    if (pivot == n) continue;
    if (pivot != j + 1) {
      for (std::size_t k = 0; k < n; ++k) std::swap(at(pivot, k), at(j + 1, k));
      for (std::size_t k = 0; k < n; ++k) std::swap(at(k, pivot), at(k, j + 1));
    }
    const Element inverse = field.inverse(at(j + 1, j));
    for (std::size_t i = j + 2; i < n; ++i) {
      if (at(i, j) == zero) continue;
      const Element u = field.multiply(at(i, j), inverse), minus_u = field.negate(u);
      // row i -= u row (j+1), then column (j+1) += u column i: a similarity.
      for (std::size_t k = j; k < n; ++k) at(i, k) = field.add(at(i, k), field.multiply(minus_u, at(j + 1, k)));
      for (std::size_t k = 0; k < n; ++k) at(k, j + 1) = field.add(at(k, j + 1), field.multiply(u, at(k, i)));
    }
  }
  // p_m = (X - h_mm) p_(m-1) - sum_i h_(m-i,m) h_(m,m-1) .. h_(m-i+1,m-i) p_(m-i-1).
  std::vector<std::vector<Element>> chain(n + 1);
  chain[0] = {0};
  for (std::size_t m = 1; m <= n; ++m) {
    std::vector<Element>& pm = chain[m];
    const std::vector<Element>& previous = chain[m - 1];
    pm.assign(m + 1, zero);
    const Element minus_diagonal = field.negate(at(m - 1, m - 1));
    for (std::size_t k = 0; k < m; ++k) {
      pm[k + 1] = field.add(pm[k + 1], previous[k]);
      pm[k] = field.add(pm[k], field.multiply(minus_diagonal, previous[k]));
    }
    Element t = 0;
    for (std::size_t i = 1; i < m; ++i) {
      t = field.multiply(t, at(m - i, m - i - 1));
      if (t == zero) break;
      const Element c = field.negate(field.multiply(t, at(m - i - 1, m - 1)));
      if (c == zero) continue;
      const std::vector<Element>& lower = chain[m - i - 1];
      for (std::size_t k = 0; k < lower.size(); ++k) pm[k] = field.add(pm[k], field.multiply(c, lower[k]));
    }
  }
  return chain[n];
}

// The characteristic polynomial of M at T = x^s.
std::vector<Element> characteristic_polynomial_at(const ZechField& field, const PolynomialMatrix& matrix,
                                                  std::uint64_t s) {
  const std::size_t n = matrix.size();
  std::vector<Element> a(n * n, field.zero());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      Element value = field.zero();
      for (const TTerm& t : matrix[i][j])
        value = field.add(value, field.multiply(field.prime_field_element(t.coefficient), power_of_x(field, s, t.exponent)));
      a[i * n + j] = value;
    }
  return field_characteristic_polynomial(field, a, n);
}


// Residues of the n coefficients modulo one modulus.
struct Residues {
  NmodPoly modulus;
  std::vector<NmodPoly> values;
};

// From c_k(alpha), alpha = x^s of degree `degree` over F_p: the minimal polynomial of
// alpha and the residues of the c_k modulo it, by solving sum_i r_i alpha^i = c_k(alpha)
// over F_p in the coordinates 1, x, .., x^(e-1).
Residues residues_at(const ZechField& field, std::uint64_t s, int degree, const std::vector<Element>& values) {
  const auto p = static_cast<std::uint32_t>(field.characteristic());
  const auto e = static_cast<std::size_t>(field.degree()), d = static_cast<std::size_t>(degree);
  const std::size_t columns = d + 1 + values.size();
  std::vector<std::vector<std::uint32_t>> rows(e, std::vector<std::uint32_t>(columns));
  auto put = [&](std::size_t column, Element element) {
    std::uint32_t c = field.code(element);
    for (std::size_t r = 0; r < e; ++r, c /= p) rows[r][column] = c % p;
  };
  for (std::size_t i = 0; i <= d; ++i) put(i, power_of_x(field, s, i));
  for (std::size_t k = 0; k < values.size(); ++k) put(d + 1 + k, values[k]);
  auto inverse = [&](std::uint32_t a) {
    std::uint32_t r = 1;
    for (std::uint32_t i = 0; i + 2 < p; ++i) r = r * a % p;  // a^(p-2)
    return r;
  };
  for (std::size_t c = 0; c < d; ++c) {
    std::size_t pivot = c;
    while (pivot < e && rows[pivot][c] == 0) ++pivot;
    if (pivot == e) throw std::logic_error("the powers of a point are dependent below its degree");
    std::swap(rows[pivot], rows[c]);
    const std::uint32_t scale_by = inverse(rows[c][c]);
    for (std::uint32_t& x : rows[c]) x = x * scale_by % p;
    for (std::size_t r = 0; r < e; ++r) {
      if (r == c || rows[r][c] == 0) continue;
      const std::uint32_t factor = rows[r][c];
      for (std::size_t k = c; k < columns; ++k) rows[r][k] = (rows[r][k] + (p - factor) * rows[c][k]) % p;
    }
  }
  const auto modulus_p = static_cast<mp_limb_t>(p);
  Residues result{NmodPoly(modulus_p), {}};
  // alpha^d = sum_i y_i alpha^i: the minimal polynomial is T^d - sum_i y_i T^i.
  nmod_poly_set_coeff_ui(result.modulus.get(), d, 1);
  for (std::size_t i = 0; i < d; ++i) nmod_poly_set_coeff_ui(result.modulus.get(), i, (p - rows[i][d]) % p);
  for (std::size_t k = 0; k < values.size(); ++k) {
    NmodPoly r(modulus_p);
    for (std::size_t i = 0; i < d; ++i) nmod_poly_set_coeff_ui(r.get(), i, rows[i][d + 1 + k]);
    result.values.push_back(std::move(r));
  }
  return result;
}

// x = a (mod m_a), x = b (mod m_b) for coprime moduli, into `a`.
void combine(Residues& a, const Residues& b) {
  const mp_limb_t p = a.modulus.get()->mod.n;
  NmodPoly inverse(p), difference(p);
  if (!nmod_poly_invmod(inverse.get(), a.modulus.get(), b.modulus.get()))
    throw std::logic_error("interpolation moduli are not coprime");
  for (std::size_t k = 0; k < a.values.size(); ++k) {
    nmod_poly_sub(difference.get(), b.values[k].get(), a.values[k].get());
    nmod_poly_rem(difference.get(), difference.get(), b.modulus.get());
    nmod_poly_mulmod(difference.get(), difference.get(), inverse.get(), b.modulus.get());
    nmod_poly_mul(difference.get(), difference.get(), a.modulus.get());
    nmod_poly_add(a.values[k].get(), a.values[k].get(), difference.get());
  }
  nmod_poly_mul(a.modulus.get(), a.modulus.get(), b.modulus.get());
}

struct Orbit {
  std::uint64_t s;  // alpha = x^s
  int degree;       // its degree over F_p: the size of {s p^i mod N}
};

// The Frobenius orbits of the non-zero elements x^s, largest first (then by s).
std::vector<Orbit> orbits_of(const ZechField& field) {
  const std::uint64_t n = field.unit_count(), p = static_cast<std::uint64_t>(field.characteristic());
  std::vector<char> seen(n, 0);
  std::vector<Orbit> orbits;
  for (std::uint64_t s = 0; s < n; ++s) {
    if (seen[s]) continue;
    int degree = 0;
    std::uint64_t t = s;
    do {
      seen[t] = 1;
      t = t * p % n;
      ++degree;
    } while (t != s);
    orbits.push_back({s, degree});
  }
  std::stable_sort(orbits.begin(), orbits.end(), [](const Orbit& a, const Orbit& b) { return a.degree > b.degree; });
  return orbits;
}

// f(x^s) for f over F_p.
Element evaluate(const ZechField& field, const SparseTPoly& f, std::uint64_t s) {
  Element value = field.zero();
  for (const TTerm& t : f)
    value = field.add(value, field.multiply(field.prime_field_element(t.coefficient), power_of_x(field, s, t.exponent)));
  return value;
}

}  // namespace

std::uint64_t characteristic_degree_bound(const PolynomialMatrix& matrix) {
  const std::size_t n = matrix.size();
  if (n == 0) return 0;
  // The largest weight of a permutation: the assignment problem (Hungarian method, in
  // costs top - w >= 0), forbidden entries costing more than any permutation of allowed ones.
  std::vector<std::vector<std::int64_t>> w(n, std::vector<std::int64_t>(n, -1));
  std::int64_t top = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (!matrix[i][j].empty()) w[i][j] = matrix[i][j].back().exponent;
      if (i == j) w[i][j] = std::max<std::int64_t>(w[i][j], 0);
      top = std::max(top, w[i][j]);
    }
  const std::int64_t forbidden = (static_cast<std::int64_t>(n) + 1) * (top + 1);
  auto cost = [&](std::size_t i, std::size_t j) { return w[i - 1][j - 1] < 0 ? forbidden : top - w[i - 1][j - 1]; };
  const std::int64_t infinity = std::numeric_limits<std::int64_t>::max() / 4;
  std::vector<std::int64_t> u(n + 1), v(n + 1);
  std::vector<std::size_t> row_of(n + 1), way(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    row_of[0] = i;
    std::size_t j0 = 0;
    std::vector<std::int64_t> least(n + 1, infinity);
    std::vector<char> used(n + 1, 0);
    do {
      used[j0] = 1;
      const std::size_t i0 = row_of[j0];
      std::int64_t delta = infinity;
      std::size_t j1 = 0;
      for (std::size_t j = 1; j <= n; ++j) {
        if (used[j]) continue;
        const std::int64_t reduced = cost(i0, j) - u[i0] - v[j];
        if (reduced < least[j]) least[j] = reduced, way[j] = j0;
        if (least[j] < delta) delta = least[j], j1 = j;
      }
      for (std::size_t j = 0; j <= n; ++j) {
        if (used[j]) u[row_of[j]] += delta, v[j] -= delta;
        else least[j] -= delta;
      }
      j0 = j1;
    } while (row_of[j0] != 0);
    do {
      const std::size_t j1 = way[j0];
      row_of[j0] = row_of[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  std::uint64_t bound = 0;
  for (std::size_t j = 1; j <= n; ++j) {
    const std::int64_t weight = w[row_of[j] - 1][j - 1];
    if (weight < 0) throw std::logic_error("the assignment took a zero entry");
    bound += static_cast<std::uint64_t>(weight);
  }
  return bound;
}

XPolynomial characteristic_polynomial(const PolynomialMatrix& matrix, int p, unsigned jobs) {
  const std::size_t n = matrix.size();
  for (const auto& row : matrix)
    if (row.size() != n) throw std::invalid_argument("matrix must be square");
  if (n == 0) return {SparseTPoly{{0, 1}}};
  const std::uint64_t bound = characteristic_degree_bound(matrix);
  // The points: D + 1 of them, counted with their conjugates, and one orbit more for the
  // comparison; the non-zero elements number p^e - 1 and an orbit at most e.
  int e = 1;
  std::uint64_t size = static_cast<std::uint64_t>(p);
  while (size - 1 < bound + 1 + static_cast<std::uint64_t>(e)) {
    size *= static_cast<std::uint64_t>(p);
    ++e;
    if (size > largest_field)
      throw std::length_error("the characteristic polynomial's T-degree bound " + std::to_string(bound) +
                              " needs a field of more than 2^24 elements");
  }
  // A larger field serves more points per run (an orbit of degree e stands for e of them): grow
  // it while its Zech table stays within a core's second-level cache and building the field
  // costs little against the runs it saves (each about n^3 steps).
  const std::uint64_t runs_work = (bound + 1) / static_cast<std::uint64_t>(e) * n * n * n;
  while (size * static_cast<std::uint64_t>(p) <= largest_fast_field && 16 * size * static_cast<std::uint64_t>(p) <= runs_work) {
    size *= static_cast<std::uint64_t>(p);
    ++e;
  }
  const ZechField field(p, e);
  const std::vector<Orbit> all = orbits_of(field);
  std::vector<Orbit> used;
  std::uint64_t points = 0;
  for (const Orbit& o : all) {
    if (points > bound) break;
    used.push_back(o);
    points += static_cast<std::uint64_t>(o.degree);
  }
  const Orbit spare = all[used.size()];
  std::vector<Residues> level(used.size(), Residues{NmodPoly(static_cast<mp_limb_t>(p)), {}});
  parallel_for(used.size(), jobs, 8, [&](std::size_t begin, std::size_t end, unsigned) {
    for (std::size_t i = begin; i < end; ++i) {
      std::vector<Element> values = characteristic_polynomial_at(field, matrix, used[i].s);
      values.pop_back();  // X^n: 1
      level[i] = residues_at(field, used[i].s, used[i].degree, values);
    }
  });
  while (level.size() > 1) {
    const std::size_t pairs = level.size() / 2;
    parallel_for(pairs, jobs, 1, [&](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t i = begin; i < end; ++i) combine(level[2 * i], level[2 * i + 1]);
    });
    std::vector<Residues> next;
    for (std::size_t i = 0; i < level.size(); i += 2) next.push_back(std::move(level[i]));
    level = std::move(next);
  }
  XPolynomial result(n + 1);
  result[n] = {{0, 1}};
  for (std::size_t k = 0; k < n; ++k) {
    const nmod_poly_struct* c = level[0].values[k].get();
    if (nmod_poly_degree(c) > static_cast<slong>(bound))
      throw std::logic_error("a coefficient of the characteristic polynomial exceeds its degree bound");
    for (slong i = 0; i <= nmod_poly_degree(c); ++i)
      if (const ulong x = nmod_poly_get_coeff_ui(c, i); x != 0)
        result[k].push_back({static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(x)});
  }
  const std::vector<Element> check = characteristic_polynomial_at(field, matrix, spare.s);
  for (std::size_t k = 0; k <= n; ++k)
    if (evaluate(field, result[k], spare.s) != check[k])
      throw std::logic_error("the interpolated characteristic polynomial differs at a further point");
  return result;
}

}  // namespace vgen
