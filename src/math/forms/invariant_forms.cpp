#include "math/forms/invariant_forms.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "math/forms/forms.h"
#include "math/forms/forms_sparse.h"
#include "math/forms/forms_transform.h"
#include "math/products/partial_products.h"
#include "math/products/series_arithmetic.h"
#include "util/parallel_for.h"
#include "series/product_degrees.h"

namespace vgen {

SparsePolynomial shift_up(const SparsePolynomial& f, std::uint64_t shift, std::uint64_t last) {
  SparsePolynomial result;
  if (shift > last) return result;
  for (const SparseTerm& t : f) {
    if (t.exponent > last - shift) break;
    result.push_back({t.exponent + shift, t.coefficient});
  }
  return result;
}

SparsePolynomial shift_down(const SparsePolynomial& f, std::uint64_t shift) {
  SparsePolynomial result;
  result.reserve(f.size());
  for (const SparseTerm& t : f) {
    if (t.exponent < shift)
      throw std::logic_error("a term at S^" + std::to_string(t.exponent) + " below the shift S^" +
                             std::to_string(shift));
    result.push_back({t.exponent - shift, t.coefficient});
  }
  return result;
}

namespace {

std::optional<GradedSeries> q_minus_1_power_by_terms(const SparsePolynomial& u, int q, int p, std::uint64_t last,
                                                     std::uint64_t rows, unsigned jobs);

// f S^-shift from a graded f (its rows below S^shift zero), in the sparse layout; the
// terms moved, not copied.
SparsePolynomial sparse_shifted_down(const GradedSeries& f, std::uint64_t shift, unsigned jobs) {
  for (std::uint64_t n = 0; n < shift && n <= f.last(); ++n)
    if (!f.row_is_zero(n))
      throw std::logic_error("a term at S^" + std::to_string(n) + " below the shift S^" + std::to_string(shift));
  SparsePolynomial result = to_sparse(f, jobs);
  for (SparseTerm& t : result) t.exponent -= shift;
  return result;
}

// into += f S^shift, both graded alike (shift = 0 mod q-1, so that the powers of a row
// land in the row shift further up, at the same step).
void add_shifted(GradedSeries& into, const GradedSeries& f, std::uint64_t shift) {
  const std::uint64_t step = static_cast<std::uint64_t>(f.q() - 1);
  const auto p = static_cast<unsigned>(f.p());
  for (std::uint64_t n = 0; n <= f.last() && n + shift <= into.last(); ++n) {
    const std::size_t width = f.width(n);
    if (width == 0 || f.row_is_zero(n)) continue;
    const std::uint64_t from = f.power(n, 0), to = into.power(n + shift, 0);
    const std::size_t at = static_cast<std::size_t>((to - from) / step);
    if (to < from || (to - from) % step != 0 || at + width > into.width(n + shift))
      throw std::logic_error("a row of S^" + std::to_string(n) + " does not fit S^" + std::to_string(n + shift));
    const std::uint8_t* source = f.row(n);
    std::uint8_t* target = into.row(n + shift) + at;
    for (std::size_t k = 0; k < width; ++k) target[k] = static_cast<std::uint8_t>((target[k] + source[k]) % p);
  }
}

// S^(q^2-1) S j = -(G V) Frob(B) (S j = -g^(q+1)/Delta~, Delta being -S Delta~) by the four
// products in the graded layout (bracket basis) from start to end, given G = S^(q-1) g graded
// to S^(last+q^2-1) (its rows beyond S^(last+q-1) zero): only U and V = U^(q-1) are
// converted, and the result is left graded.
GradedSeries lifted_j_graded(const GradedSeries& big_g, const SparsePolynomial& u, int q, int p,
                                   std::uint64_t last, unsigned jobs) {
  const TransformBufferScope keep_grids;
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  const std::uint64_t top = last + qq * qq - 1;
  const std::uint64_t b_last = top / qq, a_last = b_last / qq, i_last = a_last / qq;
  const GradedSeries i = i_last < transform_switch_over(q)
                             ? to_graded(inverse_product(u, q, p, i_last, jobs), q, p, i_last, jobs, kFormsBasis)
                             : inverse_product_transform(u, q, p, i_last, jobs);
  const GradedSeries a = multiply_transform(to_graded(u, q, p, a_last, jobs, kFormsBasis), i, 1, a_last, jobs);
  const GradedSeries b = multiply_transform(big_g, a, 1, b_last, jobs);  // S^(q-1) g Frob(A)
  // The last product reads G V only to S^(last+q-1) (Frob(B) starts at S^(q(q-1))), where,
  // G starting at S^(q-1), V to S^last suffices: C = G (V mod S^(last+1)), formed to S^top
  // as the last product's first factor must be, is G V there.
  std::optional<GradedSeries> by_terms = q_minus_1_power_by_terms(u, q, p, last, top, jobs);
  const GradedSeries v = by_terms ? std::move(*by_terms)
                                  : to_graded(q_minus_1_power(u, q, p, last, jobs), q, p, top, jobs, kFormsBasis);
  const GradedSeries c = multiply_transform(big_g, v, 0, top, jobs);
  GradedSeries lifted = multiply_transform(c, b, 1, top, jobs);
  const std::uint8_t modulus = static_cast<std::uint8_t>(p);
  parallel_for(static_cast<std::size_t>(top + 1), jobs, 256, [&](std::size_t begin, std::size_t end, unsigned) {
    for (std::size_t n = begin; n < end; ++n) {
      std::uint8_t* row = lifted.row(n);
      for (std::size_t k = 0; k < lifted.width(n); ++k)
        row[k] = static_cast<std::uint8_t>(row[k] == 0 ? 0 : modulus - row[k]);
    }
  });
  return lifted;
}

// S j from g in the sparse layout; nullopt where G has no bracket form (then the products
// go one by one, each in its own basis).
std::optional<SparsePolynomial> j_times_s_graded(const SparsePolynomial& g, const SparsePolynomial& u, int q, int p,
                                                 std::uint64_t last, unsigned jobs) {
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  const std::uint64_t lift = qq - 1;
  GradedSeries big_g;
  try {
    big_g = to_graded(shift_up(g, lift, last + lift), q, p, last + qq * qq - 1, jobs, kFormsBasis);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  return sparse_shifted_down(lifted_j_graded(big_g, u, q, p, last, jobs), qq * qq - 1, jobs);
}


}  // namespace

namespace {

// g^(q+1)/Delta~ modulo S^(last+1) by the four products one by one, each in its own basis.
SparsePolynomial j_quotient_by_products(const SparsePolynomial& g, const SparsePolynomial& u, int q, int p,
                                        std::uint64_t last, unsigned jobs) {
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  const std::uint64_t lift = qq - 1;            // G = S^(q-1) g
  const std::uint64_t top = last + qq * qq - 1;  // the outer product is S^(q^2-1) S j
  const std::uint64_t b_last = top / qq, a_last = b_last / qq, i_last = a_last / qq;
  const SparsePolynomial big_g = shift_up(g, lift, last + lift);
  const SparsePolynomial i = inverse_product(u, q, p, i_last, jobs);
  const SparsePolynomial a = multiply_twisted(u, i, 1, q, p, a_last, jobs);       // U Frob(I)
  const SparsePolynomial b = multiply_twisted(big_g, a, 1, q, p, b_last, jobs);   // S^(q-1) g Frob(A)
  const SparsePolynomial v = q_minus_1_power(u, q, p, last, jobs);
  // G V is needed only to S^(last+q-1): Frob(B) starts at S^(q(q-1)).
  const SparsePolynomial c = multiply_twisted(big_g, v, 0, q, p, last + lift, jobs);  // S^(q-1) g V
  return shift_down(multiply_twisted(c, b, 1, q, p, top, jobs), qq * qq - 1);
}

}  // namespace

SparsePolynomial j_times_s_transform(const SparsePolynomial& g, const SparsePolynomial& u, int q, int p,
                                     std::uint64_t last, unsigned jobs) {
  if (j_graded_path(q, last))
    if (std::optional<SparsePolynomial> s_j = j_times_s_graded(g, u, q, p, last, jobs)) return std::move(*s_j);
  // S j = -g^(q+1)/Delta~, Delta being -S Delta~.
  return multiply_by_coefficient(j_quotient_by_products(g, u, q, p, last, jobs), {{0, static_cast<std::uint8_t>(p - 1)}}, p);
}

std::optional<ComputedSeries> j_times_s_transform(const GradedSeries& big_g, const SparsePolynomial& u, int q, int p,
                                                 std::uint64_t last, unsigned jobs) {
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  if (!j_graded_path(q, last) || big_g.basis() != kFormsBasis || big_g.q() != q || big_g.p() != p ||
      big_g.last() != last + qq * qq - 1)
    return std::nullopt;
  return ComputedSeries(lifted_j_graded(big_g, u, q, p, last, jobs), qq * qq - 1);
}

namespace {

std::uint64_t t_terms(const SparsePolynomial& f) {
  std::uint64_t count = 0;
  for (const SparseTerm& t : f) count += t.coefficient.size();
  return count;
}

// a * Frob^twist(b) modulo S^(last+1) by the cheaper route: the sparse product costs about
// 0.28 ns per pair of T-terms, the transform product about 28 ns per point of its graded
// triangle in powers of [1], (last+1)^2 / (2q(q-1)) points (h~'s last product for q = 3
// at S^19683: 0.9 s for 3.2e7 points). Measured on the terms of g for q = 3 at S^19683,
// one core: degree 3, 8586 x 676027 T-terms, 1.64 s sparse; degree 4, 774279 x 93714
// T-terms, 14.4 s sparse. For q = 2, where U is dense, the products R_(d-1) R_d take 0.05 s
// each by transforms at S^2048 against about 1 s sparse.
bool sparse_is_cheaper(const SparsePolynomial& a, const SparsePolynomial& b, int q, std::uint64_t last) {
  const double pairs = static_cast<double>(t_terms(a)) * static_cast<double>(t_terms(b));
  const double points = static_cast<double>(last + 1) * static_cast<double>(last + 1) / (2.0 * q * (q - 1));
  return pairs * 0.28 < points * 28;
}

SparsePolynomial cheaper_product(const SparsePolynomial& a, const SparsePolynomial& b, int twist, int q, int p,
                                 std::uint64_t last, unsigned jobs) {
  if (sparse_is_cheaper(a, b, q, last)) return multiply_twisted_sparse(a, b, twist, q, p, last, jobs);
  return multiply_twisted(a, b, twist, q, p, last, jobs);
}

// R_d modulo S^(twisted_last+1) for d = -1 .. degrees-1 (r[d+1]), from the top down:
// R_d = 1 once U_k = 1 there for every k > d, and R_(d-1) = U_d R_d, sparse factors. Only
// from R_lowest up where lowest >= 0 (those below are left 1, and not formed).
std::vector<SparsePolynomial> partial_quotients(int q, int p, int degrees, std::uint64_t twisted_last, unsigned jobs,
                                                int lowest = -1) {
  const int factors = std::max(degrees, 1);
  std::vector<SparsePolynomial> r(static_cast<std::size_t>(factors) + 1, one_series());
  SparsePolynomial above = one_series();
  for (int d = partial_products_needed(q, twisted_last); d >= 0; --d) {
    if (d < factors) r[static_cast<std::size_t>(d + 1)] = above;
    if (d <= lowest) return r;
    if (d > 0) above = multiply_truncated(above, partial_factor_up_to(q, d, twisted_last), p, twisted_last, jobs);
  }
  r[0] = above;
  return r;
}

// The factors of K's term of degree d before its shift, to S^k: x = P_d Frob^2(P_(d-1))
// and y = R_(d-1) R_d (to S^(k/q)); `before` is P_(d-1) and becomes P_d.
struct TermFactors {
  SparsePolynomial x, y;
};

TermFactors term_factors(const std::vector<SparsePolynomial>& r, SparsePolynomial& before, int d, int q, int p,
                         std::uint64_t k, unsigned jobs) {
  // P_d = P_(d-1) U_d, sparse factors (each P_d only as far as its own term needs).
  SparsePolynomial p_d = d == 0 ? before : multiply_truncated(before, partial_factor_up_to(q, d, k), p, k, jobs);
  TermFactors f;
  f.x = multiply_truncated(p_d, frobenius(before, q, 2, k), p, k);
  f.y = cheaper_product(r[static_cast<std::size_t>(d)], r[static_cast<std::size_t>(d + 1)], 0, q, p,
                        k / static_cast<std::uint64_t>(q), jobs);
  before = std::move(p_d);
  return f;
}

// Calls term(factors, shift, k) for K's term of each degree d: its factors, to S^k = the
// top S^(last+q-2) less its shift S^shift = S^(e_d).
template <typename Term>
void k_terms(int q, int p, std::uint64_t last, unsigned jobs, const Term& term) {
  const std::uint64_t top = last + static_cast<std::uint64_t>(q) - 2;
  const int degrees = eisenstein_degrees(q, last);
  const std::vector<SparsePolynomial> r = partial_quotients(q, p, degrees, top / static_cast<std::uint64_t>(q), jobs);
  SparsePolynomial before = one_series();  // P_(d-1)
  for (int d = 0; d < degrees; ++d) {
    const std::uint64_t shift = eisenstein_shift(q, d);
    term(term_factors(r, before, d, q, p, top - shift, jobs), shift, top - shift);
  }
}

[[noreturn]] void throw_outside_grading(std::uint64_t n) {
  throw std::logic_error("a value of the product at S^" + std::to_string(n) + " leaves the grading");
}

// The non-zero values of each row of a graded series: (place, value) pairs.
struct RowTerms {
  std::vector<std::uint32_t> place;
  std::vector<std::uint8_t> value;
};

std::vector<RowTerms> nonzero_terms(const GradedSeries& f) {
  std::vector<RowTerms> rows(f.last() + 1);
  for (std::uint64_t n = 0; n <= f.last(); ++n) {
    const std::uint8_t* r = f.row(n);
    for (std::size_t k = 0; k < f.width(n); ++k)
      if (r[k] != 0) {
        rows[n].place.push_back(static_cast<std::uint32_t>(k));
        rows[n].value.push_back(r[k]);
      }
  }
  return rows;
}

// into += S^shift a Frob^twist(b) (twist 0 or 1) for a and b graded in the bracket basis
// (shift = 0 mod q-1), its rows up to S^up_to, pair by pair of non-zero values, the rows of
// into shared out among up to `jobs` threads: for an a of a few dozen values against a b of
// hundreds of thousands (K's terms of low degree) about a nine-hundredth of the transform
// product's work, and no sparse product in T to convert. In x = [1], Frob(x^j) = x^(qj):
// the values of a row of Frob(b) land q places apart. std::logic_error where a value would
// leave the grading of into.
void add_product_by_terms(GradedSeries& into, const GradedSeries& a, const GradedSeries& b, int twist,
                          std::uint64_t shift, std::uint64_t up_to, unsigned jobs) {
  const int q = into.q(), p = into.p();
  const std::int64_t factor = twist == 0 ? 1 : q, step = q - 1;
  const std::vector<RowTerms> a_terms = nonzero_terms(a), b_terms = nonzero_terms(b);
  std::vector<std::uint64_t> a_rows;  // the non-zero rows of a
  for (std::uint64_t n = 0; n < a_terms.size(); ++n)
    if (!a_terms[n].place.empty()) a_rows.push_back(n);
  std::uint8_t product[256][256];  // c1 c2 mod p, for c1, c2 < p
  for (int c1 = 0; c1 < p; ++c1)
    for (int c2 = 0; c2 < p; ++c2) product[c1][c2] = static_cast<std::uint8_t>(c1 * c2 % p);
  const std::uint8_t modulus = static_cast<std::uint8_t>(p);
  const std::uint64_t first = shift, last = std::min(up_to, into.last());
  if (first > last) return;
  parallel_for(static_cast<std::size_t>(last - first + 1), jobs, 64, [&](std::size_t begin, std::size_t end, unsigned) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint64_t n = first + i, m = n - shift;  // m = n1 + factor n2
      const std::int64_t width = static_cast<std::int64_t>(into.width(n));
      std::uint8_t* target = into.row(n);
      for (const std::uint64_t n1 : a_rows) {
        if (n1 > m) break;
        if ((m - n1) % static_cast<std::uint64_t>(factor) != 0) continue;
        const std::uint64_t n2 = (m - n1) / static_cast<std::uint64_t>(factor);
        if (n2 > b.last() || b_terms[n2].place.empty()) continue;
        const RowTerms& from_b = b_terms[n2];
        const RowTerms& from_a = a_terms[n1];
        // x^j1 x^(factor j2), j1 = power(n1, k1), j2 = power(n2, 0) - (q-1) k2, is at place
        // base + factor k2 of row n, increasing with k2.
        const std::int64_t top = static_cast<std::int64_t>(into.power(n, 0));
        const std::int64_t b_top = static_cast<std::int64_t>(b.power(n2, 0));
        for (std::size_t t = 0; t < from_a.place.size(); ++t) {
          const std::int64_t j1 = static_cast<std::int64_t>(a.power(n1, from_a.place[t]));
          const std::int64_t offset = top - j1 - factor * b_top;
          if (offset % step != 0) throw_outside_grading(n);
          const std::int64_t base = offset / step;
          if (base + factor * from_b.place.front() < 0 || base + factor * from_b.place.back() >= width)
            throw_outside_grading(n);
          const std::uint8_t* times = product[from_a.value[t]];
          const std::uint32_t* places = from_b.place.data();
          const std::uint8_t* values = from_b.value.data();
          std::uint8_t* at = target + base;
          if (factor == 1) {
            for (std::size_t s = 0, count = from_b.place.size(); s < count; ++s) {
              std::uint8_t& v = at[places[s]];
              const std::uint8_t sum = static_cast<std::uint8_t>(v + times[values[s]]);
              v = sum >= modulus ? static_cast<std::uint8_t>(sum - modulus) : sum;
            }
            continue;
          }
          for (std::size_t s = 0, count = from_b.place.size(); s < count; ++s) {
            std::uint8_t& v = at[factor * places[s]];
            const std::uint8_t sum = static_cast<std::uint8_t>(v + times[values[s]]);
            v = sum >= modulus ? static_cast<std::uint8_t>(sum - modulus) : sum;
          }
        }
      }
    }
  });
}

std::size_t nonzero_values(const GradedSeries& f) {
  std::size_t count = 0;
  for (std::uint64_t n = 0; n <= f.last(); ++n) {
    const std::uint8_t* r = f.row(n);
    for (std::size_t k = 0; k < f.width(n); ++k) count += r[k] != 0;
  }
  return count;
}

// Whether a Frob(b) modulo S^(last+1) is cheaper pair by pair of non-zero values
// (add_product_by_terms: about 1.2 ns a pair, measured on K's terms for q = 3 at
// S^19683, one core: 3132 x 231165 values in 0.91 s, 237792 x 29958 in 7.7 s) than by
// the transform product (28 ns a point of its graded triangle, as sparse_is_cheaper).
bool by_terms_is_cheaper(const GradedSeries& a, const GradedSeries& b, int q, std::uint64_t last) {
  const double pairs = static_cast<double>(nonzero_values(a)) * static_cast<double>(nonzero_values(b));
  const double points = static_cast<double>(last + 1) * static_cast<double>(last + 1) / (2.0 * q * (q - 1));
  return pairs * 1.2 < points * 28;
}

// U^(q-1) modulo S^(last+1) in the graded layout (bracket basis) to S^rows (its rows beyond
// S^last zero), by q-2 products with U pair by pair of non-zero values: U is so lacunary
// (for q = 3 at S^19691 6951 values of 3.3e7, and U^2 661013) that this beats the sparse
// products in T and their conversion (q_minus_1_power). One core, the machine shared,
// user seconds, old / by terms: q = 3 at S^19683 0.47 / 0.14, q = 4 at S^16384 0.036 /
// 0.040, q = 5 at S^15625 0.51 / 0.29, q = 7 at S^24000 0.55 / 0.30, but q = 9 at S^59049
// 0.38 / 0.56 (seven products, the later ones of a denser power by a U of 30 values). So
// nullopt for q = 2 (U itself) and from q = 8 on, or where a product would be cheaper by
// transforms (by_terms_is_cheaper).
std::optional<GradedSeries> q_minus_1_power_by_terms(const SparsePolynomial& u, int q, int p, std::uint64_t last,
                                                     std::uint64_t rows, unsigned jobs) {
  if (q < 3 || q > 7 || rows < last) return std::nullopt;
  const GradedSeries u_graded = to_graded(u, q, p, last, jobs, kFormsBasis);
  GradedSeries power;  // U^e, e >= 2
  for (int e = 2; e < q; ++e) {
    const GradedSeries& before = e == 2 ? u_graded : power;
    if (!by_terms_is_cheaper(before, u_graded, q, last)) return std::nullopt;
    GradedSeries next(q, p, e + 1 == q ? rows : last, kFormsBasis);
    add_product_by_terms(next, before, u_graded, 0, 0, last, jobs);
    power = std::move(next);
  }
  return power;
}

// Whether f is the polynomial 1 (a partial factor U_d or quotient R_d that is trivial).
bool is_one(const SparsePolynomial& f) {
  return f.size() == 1 && f[0].exponent == 0 && f[0].coefficient == SparseTPoly{{0, 1}};
}

// Whether sum = Frob(U^-2) K is cheaper term by term, each term's twisted factor
// 1/(P_(d-1) P_d) formed from the partial inverses 1/P_d = U^-1 R_d (two products a term, at
// a q-th of its length), than as K times Frob(U^-2) (one product a term, then U^-2 and the
// product at full length). A product costs about the square of its length, so the first
// wins while the degrees beyond the first, each (k_d/q)^2, sum to less than the last
// product and the square: for q = 3 at every size (5 degrees at S^19683), for q = 2 below
// S^3954. Measured for q = 2 (one core, medians of 5, seconds, before / after): S^750 0.098 /
// 0.068, S^1000 0.140 / 0.129, S^1500 0.281 / 0.201, S^2700 1.35 / 1.05 (of 3).
bool partial_inverses_are_cheaper(int q, std::uint64_t last) {
  const double qq = q, top = static_cast<double>(last) + qq - 2, twisted = top / qq;
  double extra = 0;
  for (int d = 1; d < eisenstein_degrees(q, last); ++d) {
    const double length = (top - static_cast<double>(eisenstein_shift(q, d))) / qq;
    extra += length * length;
  }
  return extra < top * top + twisted * twisted * 2 / 3;
}

// S^(q-2) sum (sum = Frob(U^-2) K, its rows to S^(last+q-2)) with K and the last two
// products in the graded layout (bracket basis): each R_d converted once, the y = R_(d-1) R_d
// of K's terms formed there (by transforms where the sparse product is dearer), each term
// added there as it comes out, pair by pair of non-zero values where that is cheaper, and
// K, U^-1 and U^-2 are never converted back. nullopt where a factor has no bracket form.
// The grids are kept from product to product (their capacities round up, so that the
// last product's serves the terms'), which saves faulting in fresh pages for each.
std::optional<GradedSeries> shifted_sum_graded(int q, int p, std::uint64_t last, unsigned jobs) {
  const TransformBufferScope keep_grids;
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  const std::uint64_t lift = qq - 2, top = last + lift, twisted_last = top / qq;
  try {
    GradedSeries k_graded(q, p, top, kFormsBasis);
    const int degrees = eisenstein_degrees(q, last);
    const bool by_partial_inverses = partial_inverses_are_cheaper(q, last);
    // That route reads R_(degrees-1) alone.
    const std::vector<SparsePolynomial> r =
        partial_quotients(q, p, degrees, twisted_last, jobs, by_partial_inverses ? degrees - 1 : -1);
    std::vector<std::optional<GradedSeries>> r_graded(r.size());
    const auto graded_r = [&](std::size_t i) -> const GradedSeries& {
      if (!r_graded[i]) r_graded[i] = to_graded(r[i], q, p, twisted_last, jobs, kFormsBasis);
      return *r_graded[i];
    };
    const SparsePolynomial u = product_function_up_to(q, twisted_last);
    const GradedSeries inverse =
        twisted_last < transform_switch_over(q)
            ? to_graded(inverse_product(u, q, p, twisted_last, jobs), q, p, twisted_last, jobs, kFormsBasis)
            : inverse_product_transform(u, q, p, twisted_last, jobs);
    // There, 1/P_(d-1) for d = 0 .. degrees (partial_inverse[d]) to S^twisted_last, from the
    // top down: 1/P_(degrees-1) = U^-1 R_(degrees-1), then 1/P_(d-1) = U_d / P_d, each U_d a
    // sparse factor (for q = 3 at S^19683 U_1 .. U_4 hold 3, 24, 563 and 29958 values, and
    // R_4 = 1); unset where P_(d-1) = 1.
    std::vector<std::optional<GradedSeries>> partial_inverse(static_cast<std::size_t>(degrees) + 1);
    if (by_partial_inverses) {
      int ones = 0;  // U_0 .. U_(ones-1) are 1, and so P_(d-1) for d <= ones
      while (ones < degrees && is_one(partial_factor_up_to(q, ones, twisted_last))) ++ones;
      const std::size_t top_degree = static_cast<std::size_t>(degrees);
      if (degrees > ones)
        partial_inverse[top_degree] = is_one(r[top_degree])
                                          ? inverse
                                          : multiply_transform(inverse, graded_r(top_degree), 0, twisted_last, jobs);
      for (int d = degrees - 1; d > ones; --d) {
        const std::size_t at = static_cast<std::size_t>(d);
        const GradedSeries factor =
            to_graded(partial_factor_up_to(q, d, twisted_last), q, p, twisted_last, jobs, kFormsBasis);
        const GradedSeries& above = *partial_inverse[at + 1];
        if (by_terms_is_cheaper(factor, above, q, twisted_last)) {
          partial_inverse[at] = GradedSeries(q, p, twisted_last, kFormsBasis);
          add_product_by_terms(*partial_inverse[at], factor, above, 0, 0, twisted_last, jobs);
        } else {
          partial_inverse[at] = multiply_transform(above, factor, 0, twisted_last, jobs);
        }
      }
    }
    SparsePolynomial before = one_series();  // P_(d-1)
    for (int d = 0; d < degrees; ++d) {
      const std::size_t at = static_cast<std::size_t>(d);
      const std::uint64_t shift = eisenstein_shift(q, d), k = top - shift, y_last = k / qq;
      // x = P_d Frob^2(P_(d-1)) as term_factors forms it, first only to its last term (all a
      // product by terms reads), to S^k where it goes by transforms.
      SparsePolynomial p_d = d == 0 ? before : multiply_truncated(before, partial_factor_up_to(q, d, k), p, k, jobs);
      const SparsePolynomial x_terms = multiply_truncated(p_d, frobenius(before, q, 2, k), p, k);
      before = std::move(p_d);
      const std::uint64_t x_last = x_terms.empty() ? 0 : std::min(k, x_terms.back().exponent);
      const GradedSeries x = to_graded(x_terms, q, p, x_last, jobs, kFormsBasis);
      // The twisted factor: z = 1/(P_(d-1) P_d) (U^-2 R_(d-1) R_d), or y = R_(d-1) R_d, whose
      // terms are summed to K first.
      GradedSeries y;
      const GradedSeries* twisted = &y;
      if (by_partial_inverses) {
        const std::optional<GradedSeries>&a = partial_inverse[at + 1], &b = partial_inverse[at];
        if (a && b) {
          y = multiply_transform(*a, *b, 0, y_last, jobs);
        } else if (a || b) {
          twisted = a ? &*a : &*b;
        } else {
          y = to_graded(one_series(), q, p, y_last, jobs, kFormsBasis);
        }
      } else if (y_last < twisted_product_switch_over() || sparse_is_cheaper(r[at], r[at + 1], q, y_last)) {
        y = to_graded(multiply_twisted_sparse(r[at], r[at + 1], 0, q, p, y_last, jobs), q, p, y_last, jobs,
                      kFormsBasis);
      } else {
        y = multiply_transform(graded_r(at), graded_r(at + 1), 0, y_last, jobs);
      }
      r_graded[at].reset();  // R_(d-1) is not needed again
      if (k < twisted_product_switch_over() || by_terms_is_cheaper(x, *twisted, q, k)) {
        add_product_by_terms(k_graded, x, *twisted, 1, shift + lift, top, jobs);
      } else if (x_last == k) {
        add_shifted(k_graded, multiply_transform(x, *twisted, 1, k, jobs), shift + lift);
      } else {
        add_shifted(k_graded,
                    multiply_transform(to_graded(x_terms, q, p, k, jobs, kFormsBasis), *twisted, 1, k, jobs),
                    shift + lift);
      }
      partial_inverse[at].reset();  // 1/P_(d-1) is not needed again (twisted is never it: P_d = 1 where 1/P_d is unset)
    }
    if (by_partial_inverses) return k_graded;
    const GradedSeries inverse_square = multiply_transform(inverse, inverse, 0, twisted_last, jobs);
    return multiply_transform(k_graded, inverse_square, 1, top, jobs);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// G = S^(q-1) g = S^(q-1) - [1] S (S^(q-2) sum) from the graded S^(q-2) sum (bracket
// basis), to S^rows (rows beyond S^(sum's last + 1) zero), the rows shared out among up to
// `jobs` threads. In powers of x = [1] the
// product by -x S moves each value to the next power of the next row, one place each:
// the one merge per coefficient of eisenstein_from_sum, without its T-terms.
// std::logic_error where a value would leave the grading (a broken identity).
GradedSeries lifted_from_sum(const GradedSeries& shifted_sum, std::uint64_t rows, unsigned jobs) {
  const int q = shifted_sum.q(), p = shifted_sum.p();
  const std::uint64_t step = static_cast<std::uint64_t>(q - 1);
  GradedSeries big_g = GradedSeries::unset(q, p, rows, GradedBasis::Bracket);  // every row written below
  // Row n+1 from row n, the rows shared out among the threads.
  parallel_for(static_cast<std::size_t>(rows + 1), jobs, 256, [&](std::size_t begin, std::size_t end, unsigned) {
    for (std::size_t m = begin; m < end; ++m) {
      std::uint8_t* target = big_g.row(m);
      std::fill(target, target + big_g.width(m), std::uint8_t{0});
      if (m == 0 || m - 1 > shifted_sum.last()) continue;
      const std::uint64_t n = m - 1;
      const std::size_t width = shifted_sum.width(n);
      if (width == 0 || shifted_sum.row_is_zero(n)) continue;
      // x^j of row n goes to x^(j+1) of row n+1: place k goes to k + at there; the grading
      // of G leaves no room for a non-zero value at a place outside row n+1.
      const std::int64_t from = static_cast<std::int64_t>(shifted_sum.power(n, 0)) + 1;
      const std::int64_t to = static_cast<std::int64_t>(big_g.power(m, 0));
      const std::int64_t width_to = static_cast<std::int64_t>(big_g.width(m));
      const std::int64_t at = (to - from) / static_cast<std::int64_t>(step);
      if ((to - from) % static_cast<std::int64_t>(step) != 0) throw_outside_grading(n);
      const std::uint8_t* source = shifted_sum.row(n);
      for (std::size_t k = 0; k < width; ++k) {
        if (source[k] == 0) continue;
        const std::int64_t place = at + static_cast<std::int64_t>(k);
        if (place < 0 || place >= width_to) throw_outside_grading(n);
        target[place] = static_cast<std::uint8_t>(p - source[k]);
      }
    }
  });
  // The 1 of g at S^(q-1): row q-1 holds x^0 alone.
  std::uint8_t& one = big_g.row(step)[0];
  one = static_cast<std::uint8_t>((one + 1) % p);
  return big_g;
}

}  // namespace

std::optional<GradedSeries> lifted_eisenstein_g(int q, int p, std::uint64_t last, std::uint64_t rows, unsigned jobs) {
  if (rows < last + static_cast<std::uint64_t>(q) - 1)
    throw std::invalid_argument("lifted_eisenstein_g: rows below S^(last+q-1)");
  if (!eisenstein_g_graded_path(q, last)) return std::nullopt;
  std::optional<GradedSeries> sum = shifted_sum_graded(q, p, last, jobs);
  if (!sum) return std::nullopt;
  return lifted_from_sum(*sum, rows, jobs);
}

bool j_graded_path(int q, std::uint64_t last) {
  // Every product by transforms once the shortest does (multiply_twisted's switch-over).
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  return (last + qq * qq - 1) / (qq * qq) >= twisted_product_switch_over();
}

bool eisenstein_g_graded_path(int q, std::uint64_t last) {
  // The graded layout once U^-2 and the last product go by transforms.
  return (last + static_cast<std::uint64_t>(q) - 2) / static_cast<std::uint64_t>(q) >= twisted_product_switch_over();
}

SparsePolynomial eisenstein_g_transform(int q, int p, std::uint64_t last, unsigned jobs) {
  const std::uint64_t qq = static_cast<std::uint64_t>(q);
  const std::uint64_t lift = qq - 2;  // S^(q-2) K is graded
  const std::uint64_t top = last + lift;
  const std::uint64_t twisted_last = top / qq;  // of R_(d-1) R_d and of U^-2
  if (auto big_g = lifted_eisenstein_g(q, p, last, last + qq - 1, jobs)) return sparse_shifted_down(*big_g, qq - 1, jobs);
  SparsePolynomial k_sum;
  k_terms(q, p, last, jobs, [&](const TermFactors& f, std::uint64_t shift, std::uint64_t k) {
    k_sum = add_series(k_sum, shift_up(cheaper_product(f.x, f.y, 1, q, p, k, jobs), shift + lift, top), p);
  });
  const SparsePolynomial inverse = inverse_product(product_function_up_to(q, twisted_last), q, p, twisted_last, jobs);
  const SparsePolynomial inverse_square = multiply_twisted(inverse, inverse, 0, q, p, twisted_last, jobs);
  const SparsePolynomial sum = shift_down(multiply_twisted(k_sum, inverse_square, 1, q, p, top, jobs), lift);
  return eisenstein_from_sum(sum, q, p, last);
}

}  // namespace vgen
