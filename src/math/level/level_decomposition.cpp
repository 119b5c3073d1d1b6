#include "math/level/level_decomposition.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "math/forms/form_computation.h"
#include "math/hecke/hecke_matrix.h"
#include "math/level/level_forms.h"
#include "math/products/block_triangular.h"
#include "math/products/characteristic_polynomial.h"
#include "math/products/series_arithmetic.h"

namespace vgen {
namespace {

HeckePrime prime_t(int q, int p) { return HeckePrime{q, p, {0, 1}}; }

SparsePolynomial form_through(FormKind kind, int q, int p, std::uint64_t last, unsigned jobs) {
  SeriesInfo request = form_info(kind, q, p);
  request.precision = last;
  return compute_form_polynomial(request, jobs);
}

// The S-series of g^a h^b as hecke_matrix.h forms it: (-1)^b S^t g^a h~^b, u^m in front, from
// g^a and h~^b.
SparsePolynomial level_one_monomial(const SparsePolynomial& g_a, const SparsePolynomial& h_b, const Monomial& x, int q,
                                    int p, std::uint64_t last) {
  const std::uint64_t t = static_cast<std::uint64_t>(x.b / (q - 1));
  if (t > last) return {};
  SparsePolynomial f = multiply_truncated(g_a, h_b, p, last - t);
  for (SparseTerm& term : f) {
    term.exponent += t;
    if (x.b % 2 == 1) term.coefficient = scale(term.coefficient, -1, p);
  }
  return f;
}

XPolynomial x_power(std::size_t n) {
  XPolynomial x(n + 1);
  x[n] = SparseTPoly{{0, 1}};
  return x;
}

using Rows = std::vector<std::vector<SparseTPoly>>;

bool is_unit(const SparseTPoly& c) { return c.size() == 1 && c[0].exponent == 0; }

long inverse_mod(long a, int p) {
  for (long x = 1; x < p; ++x)
    if (a * x % p == 1) return x;
  throw std::logic_error("no inverse mod p");
}

std::size_t first_nonzero(const std::vector<SparseTPoly>& v) {
  std::size_t i = 0;
  while (i < v.size() && v[i].empty()) ++i;
  return i;
}

// v minus the multiples of the echelon rows that clear their pivots, in ascending pivot order
// (a row is zero before its pivot, so a later subtraction leaves the earlier pivots cleared).
void reduce(std::vector<SparseTPoly>& v, const std::vector<std::pair<std::size_t, std::vector<SparseTPoly>>>& echelon,
            int p) {
  for (const auto& [pivot, row] : echelon) {
    if (v[pivot].empty()) continue;
    const SparseTPoly factor = scale(v[pivot], -inverse_mod(row[pivot][0].coefficient, p), p);
    for (std::size_t i = pivot; i < v.size(); ++i)
      if (!row[i].empty()) v[i] = add(v[i], multiply(factor, row[i], p), p);
  }
}

}  // namespace

std::optional<Rows> quotient_by_old(const Rows& rows, const Rows& old, int p) {
  const std::size_t n = rows.size();
  std::vector<std::pair<std::size_t, std::vector<SparseTPoly>>> echelon;
  // Greedily: a row whose reduction leads with a unit (after division by its pivot, where that
  // divides it) joins the echelon form; the others wait for the rows that clear their entries.
  std::vector<std::vector<SparseTPoly>> pending(old.begin(), old.end());
  while (!pending.empty()) {
    bool placed = false;
    for (std::size_t r = 0; r < pending.size() && !placed; ++r) {
      std::vector<SparseTPoly> v = pending[r];
      reduce(v, echelon, p);
      const std::size_t at = first_nonzero(v);
      if (at == n) return std::nullopt;  // dependent
      if (!is_unit(v[at])) {
        // Saturate: f(Tz) - f is divisible by [1] (Delta_T for f = g); its quotient may lead with a unit.
        const SparseTPoly c = v[at];
        bool divides = true;
        for (SparseTPoly& entry : v) {
          if (entry.empty()) continue;
          auto quotient = divide_exactly(entry, c, p);
          if (!quotient) {
            divides = false;
            break;
          }
          entry = std::move(*quotient);
        }
        if (!divides) continue;
      }
      echelon.insert(std::upper_bound(echelon.begin(), echelon.end(), at,
                                      [](std::size_t a, const auto& e) { return a < e.first; }),
                     {at, std::move(v)});
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(r));
      placed = true;
    }
    if (!placed) return std::nullopt;
  }
  std::vector<bool> pivot(n, false);
  for (const auto& e : echelon) pivot[e.first] = true;
  // The image of each old vector lies in the old span.
  for (const auto& e : echelon) {
    std::vector<SparseTPoly> image(n);
    for (std::size_t j = 0; j < n; ++j)
      if (!e.second[j].empty())
        for (std::size_t i = 0; i < n; ++i)
          if (!rows[j][i].empty()) image[i] = add(image[i], multiply(e.second[j], rows[j][i], p), p);
    reduce(image, echelon, p);
    if (first_nonzero(image) != n) throw std::logic_error("U_T does not map the old forms into their span");
  }
  Rows quotient;
  for (std::size_t j = 0; j < n; ++j) {
    if (pivot[j]) continue;
    std::vector<SparseTPoly> v = rows[j];
    reduce(v, echelon, p);
    std::vector<SparseTPoly> row;
    for (std::size_t i = 0; i < n; ++i)
      if (!pivot[i]) row.push_back(std::move(v[i]));
    quotient.push_back(std::move(row));
  }
  return quotient;
}

std::uint64_t level_decomposition_input_needed(int q, const LevelOperator& op, int k, int m, std::uint64_t check) {
  const int type = level_type(q, m);
  std::uint64_t need = level_matrix_input_needed(q, op, k, type, check);
  if (op.atkin) {
    need = std::max(need, hecke_matrix_input_needed(prime_t(q, 0), k, type, check));
    // The old forms' coordinates: through the level-T bound and the check.
    need = std::max(need, level_identifying_precision(q, type, level_basis(q, k, type)) + check);
  }
  return need;
}

LevelInputs level_inputs(int q, std::uint64_t last, unsigned jobs, int largest_weight) {
  const int p = field_characteristic(q);
  LevelInputs in;
  in.g = form_through(FormKind::G, q, p, last, jobs);
  in.h_tilde = form_through(FormKind::H, q, p, last, jobs);
  const SparsePolynomial e = form_through(FormKind::E, q, p, last, jobs);
  in.generators = {q, p, delta_t_from(in.g, q, p, last), delta_w_from(in.g, q, p, last), e_t_from(e, q, p, last), last};
  if (largest_weight >= 0 && q > 2)
    in.powers = level_powers(in.generators, largest_weight / (q - 1), largest_weight / (q - 1), largest_weight / 2, last, jobs);
  return in;
}

LevelDecomposition level_decomposition(const LevelInputs& in, const LevelOperator& op, int k, int m,
                                       std::uint64_t check, const DecompositionOptions& options) {
  const unsigned jobs = options.jobs;
  const bool factor = options.factor;
  const int q = in.generators.q, p = in.generators.p, type = level_type(q, m);
  LevelDecomposition s;
  s.p = p;
  if (const auto why = level_space_refusal(q)) throw std::invalid_argument(*why);
  // The basis series through what the matrix needs, from the shared powers where they reach;
  // their truncations serve the old forms' coordinates.
  const auto basis = level_basis(q, k, type);
  const std::uint64_t last_in = basis.empty() ? 0 : level_matrix_input_needed(q, op, k, type, check);
  if (in.generators.last < last_in) throw std::invalid_argument("the generators are not exact far enough for the matrix");
  const auto forms = level_powers_reach(in.powers, q, k, last_in)
                         ? level_basis_series(in.powers, basis, q, p, type, last_in)
                         : level_basis_series(in.generators, basis, type, last_in);
  s.matrix = level_matrix(in.generators, forms, op, k, type, check);
  s.dimension_formula = level_dimension_formula(q, k, type);
  s.dimension_bound = level_dimension_bound(q, k, type);
  if (s.dimension_bound != s.matrix.basis.size())
    throw std::logic_error("the basis of M_{" + std::to_string(k) + "," + std::to_string(type) + "}(Gamma_0(T)) has " +
                           std::to_string(s.matrix.basis.size()) + " monomials, but the valence bound allows " +
                           std::to_string(s.dimension_bound) + " orders at infinity");
  if (!op.atkin || options.whole) s.charpoly = level_characteristic_polynomial(s.matrix, q, type, p, jobs);
  if (!op.atkin) {
    if (factor) s.factors = factor_monic(s.charpoly, p);
    return s;
  }
  OldForms old;
  const HeckeMatrix one = hecke_matrix(in.g, in.h_tilde, prime_t(q, p), k, type, check);
  old.level_one_dimension = one.basis.size();
  old.level_one_charpoly = characteristic_polynomial(one.rows, p, jobs);
  old.charpoly = multiply_x_polynomials(x_power(old.level_one_dimension), old.level_one_charpoly, p);
  // The old forms f(z), f(Tz) in the level-T basis, compared through the same power.
  const std::uint64_t verified = s.matrix.verified_through;
  if (!s.matrix.basis.empty()) {
    int top_g = 0, top_h = 0;
    for (const Monomial& x : one.basis) top_g = std::max(top_g, x.a), top_h = std::max(top_h, x.b);
    const auto g_powers = series_powers(in.g, top_g, p, verified), h_powers = series_powers(in.h_tilde, top_h, p, verified);
    std::vector<std::vector<SparseTPoly>> coordinates;
    for (const Monomial& x : one.basis) {
      const SparsePolynomial f = level_one_monomial(g_powers[x.a], h_powers[x.b], x, q, p, verified);
      for (const SparsePolynomial& form : {f, at_tz(f, static_cast<std::uint64_t>(type), q, p, verified)}) {
        auto row = level_coordinates(form, forms, s.matrix.basis, q, p, type, verified);
        if (!row) throw std::logic_error("an old form is not a combination of the basis of level T");
        coordinates.push_back(std::move(*row));
      }
    }
    const auto quotient = quotient_by_old(s.matrix.rows, coordinates, p);
    if (quotient) {
      // Independent with unit pivots: the rank is 2 d1 without a rank computation.
      old.rank = coordinates.size();
      old.by_quotient = true;
      old.new_charpoly = characteristic_polynomial_by_blocks(*quotient, p, jobs);
      if (options.whole) {
        if (multiply_x_polynomials(old.charpoly, *old.new_charpoly, p) != s.charpoly)
          throw std::logic_error("the characteristic polynomial of U_T is not the old part times the new part");
      } else {
        s.charpoly = multiply_x_polynomials(old.charpoly, *old.new_charpoly, p);
      }
    } else {
      old.rank = rank_over_function_field(coordinates, p);
      if (!options.whole) s.charpoly = level_characteristic_polynomial(s.matrix, q, type, p, jobs);
    }
  } else if (!options.whole) {
    s.charpoly = level_characteristic_polynomial(s.matrix, q, type, p, jobs);
  }
  if (k == 0 && old.rank == 1) {
    // The constants: f(Tz) = f = 1, one old form, and U_T 1 = q = 0.
    old.charpoly = x_power(1);
  }
  if (!old.by_quotient) old.new_charpoly = divide_monic(s.charpoly, old.charpoly, p);
  if (factor) s.factors = factor_monic(s.charpoly, p);
  if (old.new_charpoly && factor) s.new_factors = factor_monic(*old.new_charpoly, p);
  s.old = std::move(old);
  return s;
}

}  // namespace vgen
