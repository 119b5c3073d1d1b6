#include "math/modular_polynomial/modular_polynomial.h"

#include <flint/nmod_mat.h>
#include <flint/nmod_poly.h>
#include <flint/nmod_poly_factor.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <numeric>
#include <random>
#include <tuple>

#include "math/forms/form_computation.h"
#include "math/hecke/hecke_operator.h"
#include "math/products/nmod_poly_value.h"
#include "math/products/polynomial_factoring.h"
#include "math/products/series_arithmetic.h"
#include "math/transform/number_theoretic_transform.h"
#include "math/transform/word_prime_field.h"
#include "series/prime_power.h"

namespace vgen {
namespace {

NmodPoly from_sparse(const SparseTPoly& c, int p) {
  NmodPoly result(static_cast<mp_limb_t>(p));
  for (const TTerm& t : c) nmod_poly_set_coeff_ui(result.get(), t.exponent, t.coefficient);
  return result;
}

SparseTPoly to_sparse(const NmodPoly& c) {
  SparseTPoly result;
  for (slong e = 0; e <= c.degree(); ++e) {
    const ulong v = nmod_poly_get_coeff_ui(c.get(), e);
    if (v != 0) result.push_back({static_cast<std::uint32_t>(e), static_cast<std::uint8_t>(v)});
  }
  return result;
}

// A power series in S over F_p[T] truncated to its length (S^0 .. S^(length-1)): exact
// below the truncation under every ring operation. With a modulus R the coefficients are
// taken mod R, i.e. T is a root of R.
struct Arithmetic {
  mp_limb_t p;
  const NmodPoly* modulus = nullptr;
  slong truncation = 0;  // when positive, T is taken modulo T^truncation instead
};

using TSeries = std::vector<NmodPoly>;

TSeries zeros(std::size_t length, mp_limb_t p) { return TSeries(length, NmodPoly(p)); }

slong top_degree(const TSeries& a) {
  slong d = -1;
  for (const NmodPoly& c : a) d = std::max(d, c.degree());
  return d;
}

void reduce(NmodPoly& c, const Arithmetic& ar) {
  if (ar.truncation > 0 && c.get()->length > ar.truncation) nmod_poly_truncate(c.get(), ar.truncation);
  if (ar.modulus && c.degree() >= ar.modulus->degree()) nmod_poly_rem(c.get(), c.get(), ar.modulus->get());
}

// a b truncated to `length` terms, by Kronecker substitution S = T^D. D need only exceed
// the T-degree of each term S^k, k < length, of the product, deg a_i + deg b_j over
// i + j = k: the T-degrees grow with the power of S, so that is about half of the sum of
// the largest degrees, and the packed product half as long.
TSeries multiply(const TSeries& a, const TSeries& b, std::size_t length, const Arithmetic& ar) {
  TSeries result = zeros(length, ar.p);
  const std::size_t la = std::min(a.size(), length), lb = std::min(b.size(), length);
  slong d = 0;
  for (std::size_t i = 0; i < la; ++i) {
    const slong di = a[i].degree();
    if (di < 0) continue;
    for (std::size_t j = 0; j < lb && i + j < length; ++j) d = std::max(d, di + b[j].degree() + 1);
  }
  if (d == 0) return result;
  // The coefficient arrays are copied directly: packing and unpacking term by term cost
  // as much as the product itself.
  const auto pack = [&](const TSeries& f, std::size_t terms) {
    NmodPoly packed(ar.p);
    const std::size_t used = std::min(terms, f.size());
    // A term of high T-degree may reach into the next ones' places: added, not copied.
    slong size = 0;
    for (std::size_t k = 0; k < used; ++k) size = std::max(size, static_cast<slong>(k) * d + f[k].get()->length);
    nmod_poly_fit_length(packed.get(), size);
    mp_ptr to = packed.get()->coeffs;
    std::fill(to, to + size, mp_limb_t{0});
    for (std::size_t k = 0; k < used; ++k)
      _nmod_vec_add(to + static_cast<slong>(k) * d, to + static_cast<slong>(k) * d, f[k].get()->coeffs,
                    f[k].get()->length, f[k].get()->mod);
    packed.get()->length = size;
    _nmod_poly_normalise(packed.get());
    return packed;
  };
  const NmodPoly x = pack(a, length), y = pack(b, length);
  NmodPoly product(ar.p);
  nmod_poly_mullow(product.get(), x.get(), y.get(), static_cast<slong>(length) * d);
  const slong top = product.get()->length;
  for (std::size_t k = 0; k < length && static_cast<slong>(k) * d < top; ++k) {
    const slong from = static_cast<slong>(k) * d, count = std::min(d, top - from);
    nmod_poly_struct* c = result[k].get();
    nmod_poly_fit_length(c, count);
    std::copy(product.get()->coeffs + from, product.get()->coeffs + from + count, c->coeffs);
    c->length = count;
    _nmod_poly_normalise(c);
    reduce(result[k], ar);
  }
  return result;
}

void add_to(TSeries& a, const TSeries& b) {
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) nmod_poly_add(a[k].get(), a[k].get(), b[k].get());
}

void subtract_from(TSeries& a, const TSeries& b) {
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) nmod_poly_sub(a[k].get(), a[k].get(), b[k].get());
}

// a += c S^shift b, truncated to a's length.
void add_scaled(TSeries& a, const TSeries& b, const NmodPoly& c, std::size_t shift, const Arithmetic& ar) {
  if (c.zero()) return;
  NmodPoly t(ar.p);
  for (std::size_t k = 0; k + shift < a.size() && k < b.size(); ++k) {
    if (b[k].zero()) continue;
    nmod_poly_mul(t.get(), b[k].get(), c.get());
    reduce(t, ar);
    nmod_poly_add(a[k + shift].get(), a[k + shift].get(), t.get());
  }
}

// 1/a for a with a unit constant term in F_p, by Newton's iteration x <- x (2 - a x).
TSeries inverse(const TSeries& a, std::size_t length, const Arithmetic& ar) {
  if (a.empty() || a[0].degree() != 0) throw std::logic_error("inverse of a series without a unit constant term");
  TSeries x = zeros(length, ar.p);
  const ulong c0 = nmod_poly_get_coeff_ui(a[0].get(), 0);
  nmod_poly_set_coeff_ui(x[0].get(), 0, n_invmod(c0, ar.p));
  for (std::size_t have = 1; have < length;) {
    const std::size_t next = std::min(2 * have, length);
    TSeries x_next(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(next));
    TSeries e = multiply(a, x_next, next, ar);  // a x = 1 + O(S^have)
    nmod_poly_zero(e[0].get());                // e = a x - 1
    const TSeries correction = multiply(x_next, e, next, ar);
    subtract_from(x_next, correction);
    for (std::size_t k = 0; k < next; ++k) x[k] = x_next[k];
    have = next;
  }
  return x;
}

TSeries from_sparse_series(const SparsePolynomial& f, std::size_t length, const Arithmetic& ar) {
  TSeries result = zeros(length, ar.p);
  for (const SparseTerm& t : f) {
    if (t.exponent >= length) break;
    result[t.exponent] = from_sparse(t.coefficient, static_cast<int>(ar.p));
    reduce(result[t.exponent], ar);
  }
  return result;
}

// An element of B or a polynomial in s (or Y) over the truncated series: the coefficient
// of s^i at index i, each a TSeries of one length.
using SPoly = std::vector<TSeries>;

// a b as polynomials in s, each coefficient truncated to `length` powers of S, the first
// `keep` coefficients in s, by one Kronecker substitution: T^t S^k s^i at
// (k W + i) D + t, W the s-width of the product, D above the T-degree of every product
// term below S^length (the degrees grow with the power of S, so D is taken per power).
// One product in place of na nb products of series.
// The transform of a factor that enters many products (w, and the two fixed factors of
// the remainder), kept for the stride and transform length it was made for.
struct KeptTransform {
  slong stride = -1;
  std::size_t length = 0;
  std::vector<std::uint32_t> values;  // times R / n (Montgomery), so a product needs no scaling
};

// Every coefficient of a product over F_p, a sum of at most `terms` products of two
// coefficients, lies below P = 15 2^27 + 1 as an integer, so one number-theoretic
// transform gives it exactly.
bool fits_one_prime(slong terms, mp_limb_t p, std::size_t transform_length) {
  return transform_length <= (std::size_t{1} << 27) &&
         static_cast<long double>(terms) * static_cast<long double>(p - 1) * static_cast<long double>(p - 1) <
             static_cast<long double>(word_prime::kPrime);
}

// From this size of B on the characteristic polynomial comes from the sequence of one
// coordinate (its products whole, by transforms); below, the Krylov matrix and its
// elimination, many small products of series, is the faster (q = 3, N = T^2 + 1: 0.10 s
// against 0.15 s; q = 2, N = T^4 + T + 1: 2.8 s against 1.8 s).
constexpr std::size_t kSequenceFrom = 16;

// Below this many terms of a product FLINT's (Kronecker substitution into GMP's
// products) is the faster.
constexpr slong kTransformFrom = slong{1} << 16;

SPoly multiply_s(const SPoly& a, const SPoly& b, std::size_t keep, std::size_t length, const Arithmetic& ar,
                 KeptTransform* kept = nullptr) {
  const std::size_t w = a.size() + b.size() - 1;
  keep = std::min(keep, w);
  SPoly result(keep, zeros(length, ar.p));
  const auto degrees = [&](const SPoly& f) {
    std::vector<slong> d(length, -1);
    for (const TSeries& c : f)
      for (std::size_t k = 0; k < length && k < c.size(); ++k) d[k] = std::max(d[k], c[k].degree());
    return d;
  };
  const std::vector<slong> da = degrees(a), db = degrees(b);
  slong d = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (da[i] < 0) continue;
    for (std::size_t j = 0; i + j < length; ++j)
      if (db[j] >= 0) d = std::max(d, da[i] + db[j] + 1);
  }
  if (d == 0) return result;
  const auto pack = [&](const SPoly& f) {
    NmodPoly packed(ar.p);
    slong size = 0;
    for (std::size_t i = 0; i < f.size(); ++i)
      for (std::size_t k = 0; k < length && k < f[i].size(); ++k)
        if (!f[i][k].zero())
          size = std::max(size, static_cast<slong>(k * w + i) * d + f[i][k].get()->length);
    if (size == 0) return packed;
    nmod_poly_fit_length(packed.get(), size);
    mp_ptr to = packed.get()->coeffs;
    std::fill(to, to + size, mp_limb_t{0});
    // A term of high T-degree may reach into the next places (its product terms lie beyond
    // S^length): added, not copied.
    for (std::size_t i = 0; i < f.size(); ++i)
      for (std::size_t k = 0; k < length && k < f[i].size(); ++k) {
        const nmod_poly_struct* c = f[i][k].get();
        if (c->length == 0) continue;
        mp_ptr at = to + static_cast<slong>(k * w + i) * d;
        _nmod_vec_add(at, at, c->coeffs, c->length, c->mod);
      }
    packed.get()->length = size;
    _nmod_poly_normalise(packed.get());
    return packed;
  };
  // Strides rounded up, so that the kept transform of a fixed factor serves many products.
  d = (d + 15) / 16 * 16;
  const NmodPoly x = pack(a), y = pack(b);
  if (x.zero() || y.zero()) return result;
  NmodPoly product(ar.p);
  const slong wanted = static_cast<slong>(length * w) * d;
  const slong whole = x.get()->length + y.get()->length - 1, full = std::min(wanted, whole);
  const std::size_t n = TransformTables::length_above(static_cast<std::uint64_t>(whole) - 1);
  if (whole >= kTransformFrom && fits_one_prime(std::min(x.get()->length, y.get()->length), ar.p, n)) {
    // By transforms of a length above the whole product (no term wraps around), b's kept
    // when it is the fixed factor.
    const auto tables = TransformTables::shared(n);
    const auto load = [&](const NmodPoly& f, std::vector<std::uint32_t>& to) {
      to.assign(n, 0);
      const slong count = std::min<slong>(f.get()->length, static_cast<slong>(n));
      for (slong i = 0; i < count; ++i) to[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(f.get()->coeffs[i]);
      tables->forward(to.data(), n);
    };
    KeptTransform fresh;
    KeptTransform& other = kept ? *kept : fresh;
    if (other.stride != d || other.length != n) {
      load(y, other.values);
      // v R / n, so that multiply_montgomery(x, v R / n) = x v / n and the inverse
      // transform, n times the inverse, gives the product itself.
      const std::uint32_t scale = word_prime::to_montgomery(
          word_prime::to_montgomery(word_prime::inverse(static_cast<std::uint32_t>(n % word_prime::kPrime))));
      for (std::uint32_t& v : other.values) v = word_prime::multiply_montgomery(v, scale);
      other.stride = d, other.length = n;
    }
    std::vector<std::uint32_t> values;
    load(x, values);
    for (std::size_t i = 0; i < n; ++i) values[i] = word_prime::multiply_montgomery(values[i], other.values[i]);
    tables->inverse(values.data(), n);
    nmod_poly_fit_length(product.get(), full);
    for (slong i = 0; i < full; ++i) product.get()->coeffs[i] = values[static_cast<std::size_t>(i)] % ar.p;
    product.get()->length = full;
    _nmod_poly_normalise(product.get());
  } else {
    nmod_poly_mullow(product.get(), x.get(), y.get(), wanted);
  }
  const slong top = product.get()->length;
  for (std::size_t k = 0; k < length; ++k)
    for (std::size_t i = 0; i < keep; ++i) {
      const slong from = static_cast<slong>(k * w + i) * d;
      if (from >= top) continue;
      const slong count = std::min(d, top - from);
      nmod_poly_struct* c = result[i][k].get();
      nmod_poly_fit_length(c, count);
      std::copy(product.get()->coeffs + from, product.get()->coeffs + from + count, c->coeffs);
      c->length = count;
      _nmod_poly_normalise(c);
      reduce(result[i][k], ar);
    }
  return result;
}

// 1/a modulo s^terms for a with the constant coefficient 1, by Newton's iteration.
SPoly inverse_s(const SPoly& a, std::size_t terms, std::size_t length, const Arithmetic& ar) {
  SPoly x(1, zeros(length, ar.p));
  nmod_poly_set_coeff_ui(x[0][0].get(), 0, 1);
  for (std::size_t have = 1; have < terms;) {
    const std::size_t next = std::min(2 * have, terms);
    SPoly e = multiply_s(SPoly(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(next, a.size()))), x, next,
                         length, ar);  // a x = 1 + O(s^have)
    e.resize(next, zeros(length, ar.p));
    nmod_poly_zero(e[0][0].get());
    const SPoly correction = multiply_s(x, e, next, length, ar);
    x.resize(next, zeros(length, ar.p));
    for (std::size_t i = 0; i < correction.size(); ++i) subtract_from(x[i], correction[i]);
    have = next;
  }
  return x;
}

// Multiplication by a fixed w in B = L[s] / (s^n - S_a G(s)), L the series in S, the
// elements by their coordinates on 1, s, ..., s^(n-1): the product as polynomials in s,
// then its remainder by M = s^n - S_a G(s) with the quotient from the reversed M:
// rev(M) = 1 - S_a y G~(y) has the constant term 1, so its inverse modulo y^(n-1) is
// exact, and c = quot M + rem gives rem = c_low + (S_a G quot)_low. Three products, each
// with a fixed factor whose transform is kept.
class TranslateAlgebra {
 public:
  TranslateAlgebra(const SPoly& w, const TSeries& s_a, const std::vector<NmodPoly>& g, std::size_t n,
                   std::size_t length, const Arithmetic& ar)
      : n_(n), length_(length), ar_(ar), w_(w), sg_(n, zeros(length, ar.p)) {
    for (std::size_t i = 0; i < n && i < g.size(); ++i) add_scaled(sg_[i], s_a, g[i], 0, ar);
    if (n < 2) return;
    SPoly reversed(n - 1, zeros(length, ar.p));  // 1 - sum_i S_a g_i y^(n-i), below y^(n-1)
    nmod_poly_set_coeff_ui(reversed[0][0].get(), 0, 1);
    for (std::size_t i = 2; i < n; ++i) subtract_from(reversed[n - i], sg_[i]);
    reversed_inverse_ = inverse_s(reversed, n - 1, length, ar);
  }

  std::size_t n() const { return n_; }
  const SPoly& sg() const { return sg_; }
  std::size_t length() const { return length_; }
  const Arithmetic& arithmetic() const { return ar_; }

  // w v.
  SPoly times_w(const SPoly& v) { return times(v, w_, kept_w_); }

  // v f for a fixed f whose transform `kept` holds.
  SPoly times(const SPoly& v, const SPoly& f, KeptTransform& kept) {
    SPoly c = multiply_s(v, f, 2 * n_ - 1, length_, ar_, &kept);
    if (c.size() <= n_) {
      c.resize(n_, zeros(length_, ar_.p));
      return c;
    }
    c.resize(2 * n_ - 1, zeros(length_, ar_.p));
    const SPoly high(c.rbegin(), c.rbegin() + static_cast<std::ptrdiff_t>(n_ - 1));  // reversed
    SPoly quot = multiply_s(high, reversed_inverse_, n_ - 1, length_, ar_, &kept_inverse_);
    quot.resize(n_ - 1, zeros(length_, ar_.p));
    std::reverse(quot.begin(), quot.end());
    const SPoly back = multiply_s(quot, sg_, n_, length_, ar_, &kept_sg_);
    c.resize(n_);
    for (std::size_t i = 0; i < back.size(); ++i) add_to(c[i], back[i]);
    return c;
  }

 private:
  std::size_t n_, length_;
  const Arithmetic& ar_;
  SPoly w_;
  SPoly sg_;               // S_a G(s), n coefficients
  SPoly reversed_inverse_;  // 1/rev(M) modulo y^(n-1)
  KeptTransform kept_w_, kept_inverse_, kept_sg_;
};

// sum_r a_(i,r) b_(j,r) for the wanted pairs (i, j) of lists a_i, b_j of series, each
// truncated to `length`: the T-degrees of S^k packed at one stride, every series
// transformed once, the sums taken pointwise, one inverse transform per pair. The lists
// are gone through one index r at a time, so only the sums and one series of each list
// are held as transforms.
std::vector<TSeries> inner_products(const std::vector<SPoly>& lefts, const std::vector<SPoly>& rights,
                                    const std::vector<std::pair<std::size_t, std::size_t>>& pairs, std::size_t length,
                                    const Arithmetic& ar) {
  const auto profile = [&](const std::vector<SPoly>& lists) {
    std::vector<slong> d(length, -1);
    for (const SPoly& list : lists)
      for (const TSeries& c : list)
        for (std::size_t k = 0; k < length && k < c.size(); ++k) d[k] = std::max(d[k], c[k].degree());
    return d;
  };
  const std::vector<slong> da = profile(lefts), db = profile(rights);
  slong stride = 1;
  for (std::size_t i = 0; i < length; ++i)
    for (std::size_t j = 0; i + j < length; ++j)
      if (da[i] >= 0 && db[j] >= 0) stride = std::max(stride, da[i] + db[j] + 1);
  slong longest = 1;  // a packed series, a high term reaching past its place included
  for (const auto* lists : {&lefts, &rights})
    for (const SPoly& list : *lists)
      for (const TSeries& c : list)
        for (std::size_t k = 0; k < length && k < c.size(); ++k)
          if (!c[k].zero()) longest = std::max(longest, static_cast<slong>(k) * stride + c[k].get()->length);
  std::size_t width = 0;
  for (const SPoly& list : lefts) width = std::max(width, list.size());
  const std::size_t n = TransformTables::length_above(static_cast<std::uint64_t>(2 * longest));
  // A sum adds `width` products, each coefficient of which adds at most `longest` terms.
  if (2 * longest < kTransformFrom || !fits_one_prime(longest * static_cast<slong>(width), ar.p, n)) {
    // Short series (or too long for the prime): products one by one.
    std::vector<TSeries> result;
    for (const auto& [i, j] : pairs) {
      TSeries sum = zeros(length, ar.p);
      for (std::size_t r = 0; r < lefts[i].size() && r < rights[j].size(); ++r)
        if (top_degree(lefts[i][r]) >= 0 && top_degree(rights[j][r]) >= 0)
          add_to(sum, multiply(lefts[i][r], rights[j][r], length, ar));
      result.push_back(std::move(sum));
    }
    return result;
  }
  const auto tables = TransformTables::shared(n);
  const std::uint32_t scale = word_prime::to_montgomery(
      word_prime::to_montgomery(word_prime::inverse(static_cast<std::uint32_t>(n % word_prime::kPrime))));
  const auto transform = [&](const TSeries& c, std::vector<std::uint32_t>& v) {
    v.assign(n, 0);
    for (std::size_t k = 0; k < length && k < c.size(); ++k) {
      const nmod_poly_struct* x = c[k].get();
      for (slong t = 0; t < x->length; ++t) {
        std::uint32_t& at = v[k * static_cast<std::size_t>(stride) + static_cast<std::size_t>(t)];
        at = static_cast<std::uint32_t>((at + x->coeffs[t]) % ar.p);
      }
    }
    tables->forward(v.data(), n);
  };
  std::vector<std::vector<std::uint32_t>> sums(pairs.size(), std::vector<std::uint32_t>(n, 0));
  std::vector<std::vector<std::uint32_t>> a(lefts.size()), b(rights.size());
  for (std::size_t r = 0; r < width; ++r) {
    for (std::size_t i = 0; i < lefts.size(); ++i) {
      if (r < lefts[i].size()) transform(lefts[i][r], a[i]);
      else a[i].assign(n, 0);
    }
    for (std::size_t j = 0; j < rights.size(); ++j) {
      if (r < rights[j].size()) transform(rights[j][r], b[j]);
      else b[j].assign(n, 0);
      for (std::uint32_t& v : b[j]) v = word_prime::multiply_montgomery(v, scale);
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const std::vector<std::uint32_t>& x = a[pairs[k].first];
      const std::vector<std::uint32_t>& y = b[pairs[k].second];
      std::vector<std::uint32_t>& acc = sums[k];
      for (std::size_t e = 0; e < n; ++e) acc[e] = word_prime::add(acc[e], word_prime::multiply_montgomery(x[e], y[e]));
    }
  }
  std::vector<TSeries> result;
  for (std::vector<std::uint32_t>& acc : sums) {
    tables->inverse(acc.data(), n);
    TSeries c = zeros(length, ar.p);
    for (std::size_t k = 0; k < length && static_cast<std::size_t>(stride) * k < n; ++k) {
      nmod_poly_struct* x = c[k].get();
      const std::size_t from = static_cast<std::size_t>(stride) * k;
      const slong count = static_cast<slong>(std::min<std::size_t>(static_cast<std::size_t>(stride), n - from));
      nmod_poly_fit_length(x, count);
      for (slong t = 0; t < count; ++t) x->coeffs[t] = acc[from + static_cast<std::size_t>(t)] % ar.p;
      x->length = count;
      _nmod_poly_normalise(x);
      reduce(c[k], ar);
    }
    result.push_back(std::move(c));
    acc = std::vector<std::uint32_t>();
  }
  return result;
}

// h_k = l(w^k), k < count, l the coordinate of s^(n-1), by baby steps and giant steps:
// with x_i = w^i (i < m) and y_j = w^(mj), h_(i+mj) = l(x_i y_j) = sum_r x_(i,r) z_(j,r),
// z_(j,r) = l(s^r y_j) = sum_t l(s^(r+t)) y_(j,t), a product with the fixed polynomial
// sum_e l(s^e) s^e. About 2 sqrt(count) products in B in place of count, and count n
// products of series, taken pointwise on transforms.
SPoly coordinate_sequence(TranslateAlgebra& algebra, std::size_t count) {
  const std::size_t n = algebra.n(), length = algebra.length();
  const Arithmetic& ar = algebra.arithmetic();
  SPoly one(n, zeros(length, ar.p));
  nmod_poly_set_coeff_ui(one[0][0].get(), 0, 1);
  std::size_t m = 1;
  while (m * m < count) ++m;
  const std::size_t giants = (count + m - 1) / m;
  std::vector<SPoly> baby = {one};
  for (std::size_t i = 1; i < m; ++i) baby.push_back(algebra.times_w(baby.back()));
  const SPoly big = algebra.times_w(baby.back());  // w^m
  // l(s^e), e < 2n - 1: s^e on 1 .. s^(n-1) by s^(e+1) = s s^e, s^n = S_a G(s).
  SPoly ell(2 * n - 1, zeros(length, ar.p));
  {
    SPoly u = one;
    for (std::size_t e = 0; e < 2 * n - 1; ++e) {
      ell[e] = u[n - 1];
      const TSeries top = u[n - 1];
      for (std::size_t i = n - 1; i > 0; --i) u[i] = std::move(u[i - 1]);
      u[0] = zeros(length, ar.p);
      if (top_degree(top) < 0) continue;
      for (std::size_t i = 0; i < n; ++i) add_to(u[i], multiply(top, algebra.sg()[i], length, ar));
    }
  }
  KeptTransform kept_big, kept_ell;
  std::vector<SPoly> z;
  SPoly y = one;
  for (std::size_t j = 0; j < giants; ++j) {
    if (j > 0) y = algebra.times(y, big, kept_big);
    const SPoly reversed(y.rbegin(), y.rend());
    SPoly product = multiply_s(reversed, ell, 2 * n - 1, length, ar, &kept_ell);
    product.resize(2 * n - 1, zeros(length, ar.p));
    z.emplace_back(product.begin() + static_cast<std::ptrdiff_t>(n - 1), product.end());
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < giants; ++j)
      if (i + m * j < count) pairs.push_back({i, j});
  std::vector<TSeries> sums = inner_products(baby, z, pairs, length, ar);
  SPoly h(count);
  for (std::size_t k = 0; k < pairs.size(); ++k) h[pairs[k].first + m * pairs[k].second] = std::move(sums[k]);
  return h;
}

// The characteristic polynomial det(X I - A) = sum_i c_i X^(n-i) (c_0 = 1) of the matrix
// A of multiplication by w on 1, s, ..., s^(n-1), from the Krylov vectors v_k = A^k e_0,
// the coordinates of w^k: with W = (v_0 .. v_(n-1)), W x = v_n gives
// w^n = sum_i x_i w^i, so c_(n-i) = -x_i. As w = -s (1 + O(s)) and s^n lies in S B, W is
// lower triangular modulo S with the diagonal (-1)^k: every pivot of the elimination stays
// a unit of F_p[T][[S]] (the rows above keep zeros modulo S right of the diagonal), so the
// division-free exactness of truncated series carries over; about 4 n^3 / 3 products where
// Berkowitz's algorithm takes n^4 / 4, and no product of more than two matrix entries.
std::vector<TSeries> characteristic_by_elimination(const std::vector<std::vector<TSeries>>& a, std::size_t length,
                                                const Arithmetic& ar) {
  const std::size_t n = a.size();
  // m[i] = (row i of W | v_n[i]), built column by column.
  std::vector<std::vector<TSeries>> m(n, std::vector<TSeries>(n + 1));
  std::vector<TSeries> v(n, zeros(length, ar.p));
  nmod_poly_set_coeff_ui(v[0][0].get(), 0, 1);
  for (std::size_t k = 0; k <= n; ++k) {
    for (std::size_t i = 0; i < n; ++i) m[i][k] = v[i];
    if (k == n) break;
    std::vector<TSeries> next(n, zeros(length, ar.p));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        if (top_degree(v[j]) >= 0) add_to(next[i], multiply(a[i][j], v[j], length, ar));
    v = std::move(next);
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (m[k][k][0].degree() != 0) throw std::logic_error("a pivot of the Krylov matrix is not a unit");
    const TSeries pivot = inverse(m[k][k], length, ar);
    for (std::size_t col = k + 1; col <= n; ++col) m[k][col] = multiply(m[k][col], pivot, length, ar);
    for (std::size_t i = k + 1; i < n; ++i) {
      if (top_degree(m[i][k]) < 0) continue;
      for (std::size_t col = k + 1; col <= n; ++col)
        if (top_degree(m[k][col]) >= 0) subtract_from(m[i][col], multiply(m[i][k], m[k][col], length, ar));
    }
  }
  std::vector<TSeries> x(n);
  for (std::size_t k = n; k-- > 0;) {
    x[k] = m[k][n];
    for (std::size_t col = k + 1; col < n; ++col)
      if (top_degree(m[k][col]) >= 0) subtract_from(x[k], multiply(m[k][col], x[col], length, ar));
  }
  std::vector<TSeries> c(n + 1);
  c[0] = zeros(length, ar.p);
  nmod_poly_set_coeff_ui(c[0][0].get(), 0, 1);
  for (std::size_t i = 0; i < n; ++i) {
    c[n - i] = std::move(x[i]);
    for (NmodPoly& e : c[n - i]) nmod_poly_neg(e.get(), e.get());
  }
  return c;
}

// The characteristic polynomial sum_i c_i X^(n-i) (c_0 = 1) of multiplication by w in B,
// from the sequence h_k = l(w^k), k < 2n, l the coordinate of s^(n-1): by Cayley-Hamilton
// sum_i c_i h_(k+n-i) = 0 for k < n, i.e. D(Y) h(Y) has no terms Y^n .. Y^(2n-1) for
// D = sum_i c_i Y^i. Modulo S, w is nilpotent (w = -s (1 + O(s)), s^n in S B), so D = 1,
// h_k = 0 for k >= n and h_(n-1) = (-1)^(n-1): the system is triangular with unit
// diagonal modulo S, its solution unique, and D is lifted one power of S at a time,
// each time solving that triangular system for the next coefficients (divisions by the
// unit h_(n-1) only). The sequence costs 2n products in B (3 products of polynomials in
// s each) where the Krylov matrix and its elimination took about 4 n^3 / 3 products of
// series.
std::vector<TSeries> characteristic_coefficients(TranslateAlgebra& algebra) {
  const std::size_t n = algebra.n(), length = algebra.length();
  const Arithmetic& ar = algebra.arithmetic();
  const SPoly h = coordinate_sequence(algebra, 2 * n);
  const NmodPoly& unit = h[n - 1][0];
  if (unit.degree() != 0) throw std::logic_error("the sequence of 1/j has no unit at s^(n-1)");
  const mp_limb_t unit_inverse = n_invmod(nmod_poly_get_coeff_ui(unit.get(), 0), ar.p);
  for (std::size_t k = n; k < 2 * n; ++k)
    if (!h[k][0].zero()) throw std::logic_error("the sequence of 1/j does not vanish modulo S");
  std::vector<TSeries> c(n + 1, zeros(length, ar.p));
  nmod_poly_set_coeff_ui(c[0][0].get(), 0, 1);
  NmodPoly t(ar.p);
  for (std::size_t m = 0; m < length; ++m) {
    // e_k = [S^m Y^(n+k)] D h with the coefficients of S^m of c_1 .. c_n still zero.
    std::vector<NmodPoly> e(n, NmodPoly(ar.p));
    if (m > 0) {
      const SPoly product = multiply_s(c, h, 2 * n, m + 1, ar);
      for (std::size_t k = 0; k < n && n + k < product.size(); ++k) e[k] = product[n + k][m];
    } else {
      for (std::size_t k = 0; k < n; ++k) e[k] = h[n + k][0];
    }
    // sum_(i > k) delta_i h_(n+k-i)(0) = -e_k, from k = n - 1 down.
    std::vector<NmodPoly> delta(n + 1, NmodPoly(ar.p));
    for (std::size_t k = n; k-- > 0;) {
      NmodPoly sum = e[k];
      for (std::size_t i = k + 2; i <= n; ++i) {
        if (delta[i].zero() || h[n + k - i][0].zero()) continue;
        nmod_poly_mul(t.get(), delta[i].get(), h[n + k - i][0].get());
        reduce(t, ar);
        nmod_poly_add(sum.get(), sum.get(), t.get());
      }
      nmod_poly_scalar_mul_nmod(sum.get(), sum.get(), n_negmod(unit_inverse, ar.p));
      delta[k + 1] = std::move(sum);
    }
    for (std::size_t i = 1; i <= n; ++i) c[i][m] = std::move(delta[i]);
  }
  return c;
}

std::uint64_t norm_of(int q, const std::vector<std::uint8_t>& level) {
  std::uint64_t norm = 1;
  for (std::size_t i = 1; i < level.size(); ++i) norm *= static_cast<std::uint64_t>(q);
  return norm;
}

// F_P(s)^(q-1), a polynomial in s of degree Q - 1 with constant term 1 (lowest first).
std::vector<NmodPoly> g_polynomial(const HeckePrime& prime, std::uint64_t norm) {
  const int q = prime.q, p = prime.p, d = prime.degree();
  const auto l = carlitz_module_coefficients(prime);
  std::vector<SparseTPoly> f((norm - 1) / static_cast<std::uint64_t>(q - 1) + 1);
  std::uint64_t qi = 1;
  for (int i = 0; i <= d; ++i, qi *= static_cast<std::uint64_t>(q))
    f[(norm - qi) / static_cast<std::uint64_t>(q - 1)] = l[static_cast<std::size_t>(i)];
  std::vector<SparseTPoly> g = {SparseTPoly{{0, 1}}};
  for (int k = 0; k < q - 1; ++k) {
    std::vector<SparseTPoly> next(g.size() + f.size() - 1);
    for (std::size_t i = 0; i < g.size(); ++i)
      for (std::size_t j = 0; j < f.size(); ++j)
        if (!g[i].empty() && !f[j].empty()) next[i + j] = add(next[i + j], multiply(g[i], f[j], p), p);
    g = std::move(next);
  }
  std::vector<NmodPoly> result;
  for (const SparseTPoly& c : g) result.push_back(from_sparse(c, p));
  return result;
}

// S j = -1 + ... through S^last.
SparsePolynomial s_times_j(int q, int p, std::uint64_t last, unsigned jobs) {
  SeriesInfo request;
  request.kind = FormKind::J, request.q = q, request.p = p, request.power_offset = -1;
  request.precision = last - 1;
  return compute_form_polynomial(request, jobs);
}

HeckePrime prime_of(int q, const std::vector<std::uint8_t>& level) {
  HeckePrime prime;
  prime.q = q, prime.p = prime_power_characteristic(static_cast<std::uint64_t>(q));
  prime.coefficients = level;
  return prime;
}

}  // namespace

std::uint64_t ModularPolynomial::height() const {
  std::uint64_t h = 0;
  for (const auto& row : a)
    for (const SparseTPoly& c : row)
      if (!c.empty()) h = std::max<std::uint64_t>(h, c.back().exponent);
  return h;
}

namespace {

using Level = std::vector<std::uint8_t>;  // over F_p, lowest coefficient first, monic

NmodPoly level_poly(const Level& n, int p) {
  NmodPoly f(static_cast<mp_limb_t>(p));
  for (std::size_t i = 0; i < n.size(); ++i) nmod_poly_set_coeff_ui(f.get(), static_cast<slong>(i), n[i]);
  return f;
}

Level to_level(const NmodPoly& f) {
  Level n(static_cast<std::size_t>(f.degree() + 1));
  for (slong i = 0; i <= f.degree(); ++i) n[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(nmod_poly_get_coeff_ui(f.get(), i));
  return n;
}

// The monic irreducible factors of N over F_p with their multiplicities.
std::vector<std::pair<Level, int>> prime_factors(const Level& n, int p) {
  NmodPoly f = level_poly(n, p);
  nmod_poly_factor_t factors;
  nmod_poly_factor_init(factors);
  nmod_poly_factor(factors, f.get());
  std::vector<std::pair<Level, int>> result;
  for (slong i = 0; i < factors->num; ++i) {
    NmodPoly x(static_cast<mp_limb_t>(p));
    nmod_poly_set(x.get(), factors->p + i);
    result.push_back({to_level(x), static_cast<int>(factors->exp[i])});
  }
  nmod_poly_factor_clear(factors);
  std::sort(result.begin(), result.end());
  return result;
}

Level level_product(const Level& a, const Level& b, int p) {
  NmodPoly x = level_poly(a, p), y = level_poly(b, p);
  nmod_poly_mul(x.get(), x.get(), y.get());
  return to_level(x);
}

Level level_quotient(const Level& a, const Level& b, int p) {
  NmodPoly x = level_poly(a, p), y = level_poly(b, p);
  nmod_poly_div(x.get(), x.get(), y.get());
  return to_level(x);
}

Level level_gcd(const Level& a, const Level& b, int p) {
  NmodPoly x = level_poly(a, p), y = level_poly(b, p), g(static_cast<mp_limb_t>(p));
  nmod_poly_gcd(g.get(), x.get(), y.get());
  nmod_poly_make_monic(g.get(), g.get());
  return to_level(g);
}

// Every monic divisor of N, 1 first.
std::vector<Level> divisors(const Level& n, int p) {
  std::vector<Level> result = {Level{1}};
  for (const auto& [factor, times] : prime_factors(n, p)) {
    const std::size_t before = result.size();
    Level power{1};
    for (int k = 1; k <= times; ++k) {
      power = level_product(power, factor, p);
      for (std::size_t i = 0; i < before; ++i) result.push_back(level_product(result[i], power, p));
    }
  }
  return result;
}

// A Laurent series S^val (c_0 + c_1 S + ...), known through S^(val + c.size() - 1); `one`
// stands for the exact 1 (the leading coefficient of a monic polynomial in X).
struct Laurent {
  TSeries c;
  long val = 0;
  bool one = false;
};

long known_through(const Laurent& x) { return x.val + static_cast<long>(x.c.size()) - 1; }

Laurent times(const Laurent& a, const Laurent& b, const Arithmetic& ar) {
  if (a.one) return b;
  if (b.one) return a;
  const std::size_t length = std::min(a.c.size(), b.c.size());
  return {multiply(a.c, b.c, length, ar), a.val + b.val, false};
}

// a + sign b, known as far as both are; the exact 1 taken as far as the other.
Laurent plus(const Laurent& a, const Laurent& b, bool subtract, const Arithmetic& ar) {
  const auto materialised = [&](const Laurent& x, const Laurent& other) {
    if (!x.one) return x;
    Laurent y{zeros(static_cast<std::size_t>(std::max(known_through(other) + 1, 1L)), ar.p), 0, false};
    nmod_poly_set_coeff_ui(y.c[0].get(), 0, 1);
    return y;
  };
  const Laurent x = materialised(a, b), y = materialised(b, a);
  const long low = std::min(x.val, y.val), high = std::min(known_through(x), known_through(y));
  Laurent r{zeros(high >= low ? static_cast<std::size_t>(high - low + 1) : 0, ar.p), low, false};
  for (std::size_t k = 0; k < x.c.size(); ++k) {
    const long at = x.val + static_cast<long>(k) - low;
    if (at < static_cast<long>(r.c.size())) nmod_poly_add(r.c[static_cast<std::size_t>(at)].get(), r.c[static_cast<std::size_t>(at)].get(), x.c[k].get());
  }
  for (std::size_t k = 0; k < y.c.size(); ++k) {
    const long at = y.val + static_cast<long>(k) - low;
    if (at >= static_cast<long>(r.c.size())) continue;
    nmod_poly_struct* t = r.c[static_cast<std::size_t>(at)].get();
    if (subtract) nmod_poly_sub(t, t, y.c[k].get());
    else nmod_poly_add(t, t, y.c[k].get());
  }
  return r;
}

using XPoly = std::vector<Laurent>;  // coefficient of X^i at index i, monic

XPoly product(const XPoly& f, const XPoly& g, const Arithmetic& ar) {
  XPoly r(f.size() + g.size() - 1);
  std::vector<bool> set(r.size(), false);
  for (std::size_t i = 0; i < f.size(); ++i)
    for (std::size_t j = 0; j < g.size(); ++j) {
      Laurent t = times(f[i], g[j], ar);
      r[i + j] = set[i + j] ? plus(r[i + j], t, false, ar) : t;
      set[i + j] = true;
    }
  return r;
}

// f / g for g monic dividing f.
XPoly quotient(XPoly f, const XPoly& g, const Arithmetic& ar) {
  const std::size_t dg = g.size() - 1;
  XPoly q(f.size() - dg);
  for (std::size_t k = q.size(); k-- > 0;) {
    q[k] = f[k + dg];
    for (std::size_t i = 0; i < dg; ++i) f[k + i] = plus(f[k + i], times(q[k], g[i], ar), true, ar);
  }
  return q;
}

struct BlockContext {
  int q, p;
  Arithmetic ar;
  std::size_t relative;       // K: every coefficient of a block known through K terms
  SparsePolynomial w_series;  // W = 1/(S j) = -1 + ..., long enough
  std::map<std::pair<Level, Level>, XPoly> primitive;
};

std::uint64_t norm_of_level(int q, const Level& n) { return norm_of(q, n); }

// prod over all b mod d of (X - j((a z + b)/d)): with S_a = S(a z) = S^|a| / G_a(S), the
// parameters s of the points solve s^|d| = S_a G_d(s); the characteristic polynomial of
// w = 1/j(s) in the algebra they span, as for a prime.
XPoly whole_block(BlockContext& x, const Level& a, const Level& d) {
  const Arithmetic& ar = x.ar;
  const std::size_t qa = static_cast<std::size_t>(norm_of_level(x.q, a)), qd = static_cast<std::size_t>(norm_of_level(x.q, d));
  const std::size_t length = qa + x.relative;
  TSeries s_a = zeros(length, ar.p);
  if (qa == 1) {
    if (length > 1) nmod_poly_set_coeff_ui(s_a[1].get(), 0, 1);
  } else {
    const std::vector<NmodPoly> g_a = g_polynomial(prime_of(x.q, a), qa);
    TSeries g_series = zeros(length, ar.p);
    for (std::size_t i = 0; i < g_a.size() && i < length; ++i) g_series[i] = g_a[i];
    const TSeries inverse_g = inverse(g_series, length, ar);
    for (std::size_t i = 0; i + qa < length; ++i) s_a[i + qa] = inverse_g[i];
  }
  std::vector<NmodPoly> g_d;
  if (qd == 1) {
    g_d.push_back(NmodPoly(ar.p));
    nmod_poly_set_coeff_ui(g_d[0].get(), 0, 1);
  } else {
    g_d = g_polynomial(prime_of(x.q, d), qd);
  }
  const std::size_t top = qd * ((length - 1) / qa + 1);
  std::vector<TSeries> reduced(top);
  for (auto& r : reduced) r = zeros(length, ar.p);
  for (const SparseTerm& t : x.w_series) {
    if (t.exponent + 1 >= top) break;
    reduced[t.exponent + 1][0] = from_sparse(t.coefficient, x.p);
  }
  for (std::size_t e = top; e-- > qd;) {
    if (top_degree(reduced[e]) < 0) continue;
    const TSeries c = multiply(reduced[e], s_a, length, ar);
    for (std::size_t i = 0; i < qd; ++i) add_scaled(reduced[e - qd + i], c, g_d[i], 0, ar);
  }
  std::vector<TSeries> c;
  if (qd >= kSequenceFrom) {
    const SPoly w(reduced.begin(), reduced.begin() + static_cast<std::ptrdiff_t>(qd));
    TranslateAlgebra algebra(w, s_a, g_d, qd, length, ar);
    c = characteristic_coefficients(algebra);
  } else {
    // The matrix of w on 1, s, ..., s^(|d|-1), column k the coordinates of w s^k.
    std::vector<std::vector<TSeries>> matrix(qd, std::vector<TSeries>(qd));
    std::vector<TSeries> column(reduced.begin(), reduced.begin() + static_cast<std::ptrdiff_t>(qd));
    for (std::size_t k = 0; k < qd; ++k) {
      for (std::size_t i = 0; i < qd; ++i) matrix[i][k] = column[i];
      if (k + 1 == qd) break;
      const TSeries overflow = multiply(column[qd - 1], s_a, length, ar);
      for (std::size_t i = qd - 1; i > 0; --i) column[i] = std::move(column[i - 1]);
      column[0] = zeros(length, ar.p);
      for (std::size_t i = 0; i < qd; ++i) add_scaled(column[i], overflow, g_d[i], 0, ar);
    }
    c = characteristic_by_elimination(matrix, length, ar);
  }
  // c_|d| = S^|a| times a unit: the norm of s is S_a.
  const TSeries& last = c[qd];
  for (std::size_t i = 0; i < qa; ++i)
    if (!last[i].zero()) throw std::logic_error("the norm of 1/j has a term below S^|a|");
  if (last[qa].degree() != 0) throw std::logic_error("the norm of 1/j is not S^|a| times a unit");
  const TSeries unit(last.begin() + static_cast<std::ptrdiff_t>(qa), last.end());
  const TSeries unit_inverse = inverse(unit, x.relative, ar);
  XPoly f(qd + 1);
  for (std::size_t i = 0; i < qd; ++i) f[i] = {multiply(c[i], unit_inverse, x.relative, ar), -static_cast<long>(qa), false};
  f[qd].one = true;
  return f;
}

// The same over the b with gcd(a, b, d) = 1: the b with gcd g are those of the block
// (a/g, d/g), divided out.
const XPoly& primitive_block(BlockContext& x, const Level& a, const Level& d) {
  const auto key = std::make_pair(a, d);
  if (auto found = x.primitive.find(key); found != x.primitive.end()) return found->second;
  XPoly f = whole_block(x, a, d);
  const Level g = level_gcd(a, d, x.p);
  for (const Level& h : divisors(g, x.p)) {
    if (h.size() == 1) continue;
    const XPoly& lower = primitive_block(x, level_quotient(a, h, x.p), level_quotient(d, h, x.p));
    f = quotient(f, lower, x.ar);
  }
  return x.primitive.emplace(key, std::move(f)).first->second;
}

}  // namespace

namespace {

// A polynomial in X and Y over F_p[T]: the coefficient of X^m Y^n at m (ny + 1) + n.
struct XYPoly {
  std::size_t nx = 0, ny = 0;  // the degrees it has room for
  std::vector<NmodPoly> c;
  XYPoly(std::size_t x, std::size_t y, mp_limb_t p) : nx(x), ny(y), c((x + 1) * (y + 1), NmodPoly(p)) {}
  NmodPoly& at(std::size_t m, std::size_t n) { return c[m * (ny + 1) + n]; }
  const NmodPoly& at(std::size_t m, std::size_t n) const { return c[m * (ny + 1) + n]; }
};

slong top_degree(const XYPoly& a) {
  slong d = -1;
  for (const NmodPoly& x : a.c) d = std::max(d, x.degree());
  return d;
}

std::size_t terms(const XYPoly& a) {
  return static_cast<std::size_t>(std::count_if(a.c.begin(), a.c.end(), [](const NmodPoly& x) { return !x.zero(); }));
}

// a b: term by term when a factor has few terms or fills less than half of its rectangle
// (a Frobenius image has only powers of X^q, Y^q), else by Kronecker substitution,
// X^m Y^n T^t at (m (ny + 1) + n) D + t. Packing a factor of few terms at the stride of
// the other's T-degree would make it as long as the other.
XYPoly times(const XYPoly& a, const XYPoly& b, mp_limb_t p) {
  XYPoly r(a.nx + b.nx, a.ny + b.ny, p);
  const slong da = top_degree(a), db = top_degree(b);
  if (da < 0 || db < 0) return r;
  const bool a_sparser = terms(a) * b.c.size() <= terms(b) * a.c.size();
  const XYPoly& sparse = a_sparser ? a : b;
  const XYPoly& other = a_sparser ? b : a;
  if (terms(sparse) <= 8 || 2 * terms(sparse) < sparse.c.size()) {
    NmodPoly t(p);
    for (std::size_t m = 0; m <= sparse.nx; ++m)
      for (std::size_t n = 0; n <= sparse.ny; ++n) {
        if (sparse.at(m, n).zero()) continue;
        for (std::size_t i = 0; i <= other.nx; ++i)
          for (std::size_t k = 0; k <= other.ny; ++k) {
            if (other.at(i, k).zero()) continue;
            nmod_poly_mul(t.get(), sparse.at(m, n).get(), other.at(i, k).get());
            nmod_poly_add(r.at(m + i, n + k).get(), r.at(m + i, n + k).get(), t.get());
          }
      }
    return r;
  }
  const slong d = da + db + 1;
  const auto pack = [&](const XYPoly& f) {
    NmodPoly packed(p);
    const slong size = static_cast<slong>(r.c.size()) * d;
    nmod_poly_fit_length(packed.get(), size);
    std::fill(packed.get()->coeffs, packed.get()->coeffs + size, mp_limb_t{0});
    for (std::size_t m = 0; m <= f.nx; ++m)
      for (std::size_t n = 0; n <= f.ny; ++n) {
        const nmod_poly_struct* x = f.at(m, n).get();
        std::copy(x->coeffs, x->coeffs + x->length, packed.get()->coeffs + static_cast<slong>(m * (r.ny + 1) + n) * d);
      }
    packed.get()->length = size;
    _nmod_poly_normalise(packed.get());
    return packed;
  };
  const NmodPoly x = pack(a), y = pack(b);
  NmodPoly product(p);
  nmod_poly_mul(product.get(), x.get(), y.get());
  const slong top = product.get()->length;
  for (std::size_t k = 0; k < r.c.size() && static_cast<slong>(k) * d < top; ++k) {
    const slong from = static_cast<slong>(k) * d, count = std::min(d, top - from);
    nmod_poly_struct* c = r.c[k].get();
    nmod_poly_fit_length(c, count);
    std::copy(product.get()->coeffs + from, product.get()->coeffs + from + count, c->coeffs);
    c->length = count;
    _nmod_poly_normalise(c);
  }
  return r;
}

// a + sign b.
XYPoly plus(const XYPoly& a, const XYPoly& b, bool subtract, mp_limb_t p) {
  XYPoly r(std::max(a.nx, b.nx), std::max(a.ny, b.ny), p);
  for (std::size_t m = 0; m <= a.nx; ++m)
    for (std::size_t n = 0; n <= a.ny; ++n) r.at(m, n) = a.at(m, n);
  for (std::size_t m = 0; m <= b.nx; ++m)
    for (std::size_t n = 0; n <= b.ny; ++n) {
      nmod_poly_struct* x = r.at(m, n).get();
      if (subtract) nmod_poly_sub(x, x, b.at(m, n).get());
      else nmod_poly_add(x, x, b.at(m, n).get());
    }
  return r;
}

// a^q, q a power of p: the coefficients lie in F_p, so c(T)^q = c(T^q).
XYPoly frobenius(const XYPoly& a, std::size_t q, mp_limb_t p) {
  XYPoly r(a.nx * q, a.ny * q, p);
  for (std::size_t m = 0; m <= a.nx; ++m)
    for (std::size_t n = 0; n <= a.ny; ++n) nmod_poly_inflate(r.at(m * q, n * q).get(), a.at(m, n).get(), q);
  return r;
}

// sum of c X^m Y^n over the given terms.
XYPoly xy_poly(std::initializer_list<std::tuple<std::size_t, std::size_t, NmodPoly>> terms, mp_limb_t p) {
  std::size_t nx = 0, ny = 0;
  for (const auto& [m, n, c] : terms) nx = std::max(nx, m), ny = std::max(ny, n);
  XYPoly r(nx, ny, p);
  for (const auto& [m, n, c] : terms) nmod_poly_add(r.at(m, n).get(), r.at(m, n).get(), c.get());
  return r;
}

NmodPoly t_power(std::uint64_t e, mp_limb_t p, mp_limb_t coefficient = 1) {
  NmodPoly r(p);
  nmod_poly_set_coeff_ui(r.get(), static_cast<slong>(e), coefficient);
  return r;
}

// Phi_T from the T-isogenies of a Drinfeld module of rank 2. For phi_T = T + tau + D tau^2
// (g = 1, so j = 1/D), the kernels of the q + 1 isogenies tau - y are the y with
// f(y) = y^(q+1) + j y + j T = 0, and the isogenous module is
// psi_T = T + g' tau + D^q tau^2, g' = (T - T^q + y) / y^q, so that with t0 = T - T^q
//   j' = g'^(q+1) / D^q = j^q (t0 + y)^(q+1) / y^(q(q+1)).
// Modulo f, y^(q(q+1)) = (-j)^q (y^q + T^q) and (t0 + y)^(q+1) = (t0^q + y^q)(t0 + y), so
// X - j' = -j^q g(y) / y^(q(q+1)) with g = c y^q + d y + e, c = X + t0, d = t0^q - j,
// e = t0^(q+1) + X T^q - j T (g reduced by f). At a root of f, y^q = -j - j T / y, so
// y g(y) = d y^2 + (e - j c) y - j T c =: d (y - r1)(y - r2), and as prod y = (-1)^(q+1) j T,
//   Phi_T(X, j) = prod (X - j') = d^(q+1) f(r1) f(r2) / (j T^(q^2+q+1)).
// With s = d (r1 + r2) = j c - e, r = d r1 r2 = -j T c and L_n = d^n (r1^n + r2^n)
// (L_0 = 2, L_1 = s, L_n = s L_(n-1) - r d L_(n-2); for odd p in closed form below),
// r1^q + r2^q = (r1 + r2)^q gives
//   d^(q+1) f(r1) f(r2) = r^(q+1) + j r s^q + j T L_(q+1) + j^2 d^q (r + T s + T^2 d).
// Only products in F_p[T][X, Y]; the two divisions are exact and checked.
ModularPolynomial phi_t_from_isogenies(int q, int p) {
  const mp_limb_t pp = static_cast<mp_limb_t>(p), minus = pp - 1;
  const std::size_t qq = static_cast<std::size_t>(q);
  const auto constant = [&](mp_limb_t c) { return t_power(0, pp, c); };
  NmodPoly t0 = t_power(1, pp);
  nmod_poly_sub(t0.get(), t0.get(), t_power(qq, pp).get());
  NmodPoly t0_q(pp), t0_q1(pp);
  nmod_poly_inflate(t0_q.get(), t0.get(), qq);
  nmod_poly_mul(t0_q1.get(), t0_q.get(), t0.get());
  NmodPoly minus_t0_q1(pp), minus_t(pp), minus_tq(pp), minus_t_t0(pp);
  nmod_poly_neg(minus_t0_q1.get(), t0_q1.get());
  nmod_poly_neg(minus_t.get(), t_power(1, pp).get());
  nmod_poly_neg(minus_tq.get(), t_power(qq, pp).get());
  nmod_poly_mul(minus_t_t0.get(), minus_t.get(), t0.get());
  // j is Y.
  const XYPoly s = xy_poly({{1, 1, constant(1)}, {0, 1, t0}, {0, 0, minus_t0_q1}, {1, 0, minus_tq}, {0, 1, t_power(1, pp)}}, pp);
  const XYPoly r = xy_poly({{1, 1, minus_t}, {0, 1, minus_t_t0}}, pp);
  const XYPoly d = xy_poly({{0, 0, t0_q}, {0, 1, constant(minus)}}, pp);
  const XYPoly j = xy_poly({{0, 1, constant(1)}}, pp), jt = xy_poly({{0, 1, t_power(1, pp)}}, pp);
  const XYPoly rd = times(r, d, pp);
  XYPoly now(0, 0, pp);  // L_(q+1)
  if (p == 2) {
    XYPoly before = xy_poly({{0, 0, constant(0)}}, pp);
    now = s;
    for (std::size_t n = 2; n <= qq + 1; ++n) {
      XYPoly next = plus(times(s, now, pp), times(rd, before, pp), true, pp);
      before = std::move(now);
      now = std::move(next);
    }
  } else {
    // r1, r2 = (sigma +- delta) / 2 with delta^q = delta Delta^((q-1)/2) and 2^q = 2 give
    // r1^(q+1) + r2^(q+1) = (sigma^(q+1) + Delta^((q+1)/2)) / 2, and d^2 Delta = s^2 - 4 r d:
    // L_(q+1) = (s^(q+1) + (s^2 - 4 r d)^((q+1)/2)) / 2, by squaring, not q steps.
    const XYPoly four_rd = times(xy_poly({{0, 0, constant(4 % pp)}}, pp), rd, pp);
    const XYPoly delta = plus(times(s, s, pp), four_rd, true, pp);
    XYPoly power = xy_poly({{0, 0, constant(1)}}, pp);
    const std::size_t e = (qq + 1) / 2;
    for (std::size_t bit = std::size_t{1} << 20; bit > 0; bit >>= 1) {
      if (power.nx > 0 || power.ny > 0) power = times(power, power, pp);
      if (e & bit) power = power.nx == 0 && power.ny == 0 ? delta : times(power, delta, pp);
    }
    now = plus(times(frobenius(s, qq, pp), s, pp), power, false, pp);
    const mp_limb_t half = n_invmod(2, pp);
    for (NmodPoly& c : now.c) nmod_poly_scalar_mul_nmod(c.get(), c.get(), half);
  }
  const XYPoly t = xy_poly({{0, 0, t_power(1, pp)}}, pp), t2 = xy_poly({{0, 0, t_power(2, pp)}}, pp);
  const XYPoly inner = plus(plus(r, times(t, s, pp), false, pp), times(t2, d, pp), false, pp);
  XYPoly num = times(frobenius(r, qq, pp), r, pp);
  num = plus(num, times(times(j, r, pp), frobenius(s, qq, pp), pp), false, pp);
  num = plus(num, times(jt, now, pp), false, pp);
  num = plus(num, times(frobenius(d, qq, pp), times(times(j, j, pp), inner, pp), pp), false, pp);
  const std::size_t psi = qq + 1, shift = qq * qq + qq + 1;
  ModularPolynomial phi;
  phi.q = q, phi.p = p, phi.level = {0, 1}, phi.psi = psi;
  phi.a.assign(psi + 1, std::vector<SparseTPoly>(psi + 1));
  for (std::size_t m = 0; m <= num.nx; ++m)
    for (std::size_t n = 0; n <= num.ny; ++n) {
      const NmodPoly& c = num.at(m, n);
      if (c.zero()) continue;
      if (n == 0 || m > psi || n - 1 > psi) throw std::logic_error("Phi_T from the isogenies has a term out of place");
      for (slong e = 0; e < static_cast<slong>(shift); ++e)
        if (nmod_poly_get_coeff_ui(c.get(), e) != 0) throw std::logic_error("Phi_T from the isogenies is not divisible by T^(q^2+q+1)");
      NmodPoly quotient(pp);
      nmod_poly_shift_right(quotient.get(), c.get(), static_cast<slong>(shift));
      phi.a[m][n - 1] = to_sparse(quotient);
    }
  return phi;
}

}  // namespace

std::uint64_t level_psi(int q, const std::vector<std::uint8_t>& level) {
  const int p = prime_power_characteristic(static_cast<std::uint64_t>(q));
  std::uint64_t psi = 1;
  for (const auto& [factor, times] : prime_factors(level, p)) {
    const std::uint64_t norm = norm_of(q, factor);
    std::uint64_t power = 1;
    for (int k = 1; k < times; ++k) power *= norm;
    psi *= power * (norm + 1);
  }
  return psi;
}

std::uint64_t height_bound(int q, const std::vector<std::uint8_t>& level) {
  const int p = prime_power_characteristic(static_cast<std::uint64_t>(q));
  const long double qq = q;
  const long double degree = static_cast<long double>(level.size() - 1);
  long double lambda = 0;
  for (const auto& [factor, times] : prime_factors(level, p)) {
    const long double norm = static_cast<long double>(norm_of(q, factor));
    const long double power = std::pow(norm, static_cast<long double>(times));
    lambda += (power - 1) / (power / norm * (norm * norm - 1)) * static_cast<long double>(factor.size() - 1);
  }
  const long double b = 4 + (5 * qq * qq * qq - qq * qq - qq + 1) / (qq * (qq + 1) * (qq - 1) * (qq - 1));
  const long double bound = (qq * qq - 1) / 2 * static_cast<long double>(level_psi(q, level)) * (degree - 2 * lambda + b);
  return static_cast<std::uint64_t>(std::floor(bound + 1e-9L));
}

std::optional<std::string> level_problem(int q, const std::vector<std::uint8_t>& level) {
  if (level.size() < 2) return std::string("N must have degree 1 or more");
  if (level.back() != 1) return std::string("N must be monic");
  const int p = prime_power_characteristic(static_cast<std::uint64_t>(q));
  int e = 0;
  for (int r = q; r > 1; r /= p) ++e;
  for (const auto& [factor, times] : prime_factors(level, p))
    if (!irreducible_over(factor, p, e))
      return std::string("N has a prime factor over F_p that splits over F_" + std::to_string(q) +
                         ", into primes with coefficients outside F_p, which the series do not hold");
  const long double norm = std::pow(static_cast<long double>(q), static_cast<long double>(level.size() - 1));
  if (norm > static_cast<long double>(most_level_norm))
    return "|N| = " + std::to_string(q) + "^" + std::to_string(level.size() - 1) + " is above " +
           std::to_string(most_level_norm) +
           ": the characteristic polynomial in the algebra of rank |N| costs products there of |N| (|N| + 3) "
           "series terms whose T-degrees grow like q |N| per power of S (measured: |N| = 27 takes 25 s, "
           "|N| = 49 more than 6 GB)";
  return std::nullopt;
}

ModularPolynomial modular_polynomial(int q, const std::vector<std::uint8_t>& level, unsigned jobs) {
  if (auto why = level_problem(q, level)) throw ModularLevelError(*why);
  if (level.size() != 2) return modular_polynomial_from_expansions(q, level, jobs);
  // N = T + c: the automorphism T -> T + c of A carries the T-isogenies to the N-isogenies
  // and fixes j, so Phi_N(X, Y)(T) = Phi_T(X, Y)(T + c).
  ModularPolynomial phi = phi_t_from_isogenies(q, prime_power_characteristic(static_cast<std::uint64_t>(q)));
  phi.level = level;
  if (level[0] != 0)
    for (auto& row : phi.a)
      for (SparseTPoly& c : row) {
        if (c.empty()) continue;
        NmodPoly x = from_sparse(c, phi.p);
        nmod_poly_taylor_shift(x.get(), x.get(), level[0]);
        c = to_sparse(x);
      }
  return phi;
}

namespace {
ModularPolynomial expansion_route(int q, const std::vector<std::uint8_t>& level, unsigned jobs, const NmodPoly* modulus);
}  // namespace

ModularPolynomial modular_polynomial_from_expansions(int q, const std::vector<std::uint8_t>& level, unsigned jobs) {
  return expansion_route(q, level, jobs, nullptr);
}

ModularPolynomial modular_polynomial_piece(int q, const std::vector<std::uint8_t>& level, const SparseTPoly& modulus,
                                           unsigned jobs) {
  const int p = prime_power_characteristic(static_cast<std::uint64_t>(q));
  if (modulus.empty() || modulus.back().exponent == 0 || modulus.back().coefficient != 1)
    throw std::invalid_argument("the modulus of a piece must be monic of degree 1 or more");
  const NmodPoly r = from_sparse(modulus, p);
  return expansion_route(q, level, jobs, &r);
}

namespace {

ModularPolynomial expansion_route(int q, const std::vector<std::uint8_t>& level, unsigned jobs, const NmodPoly* modulus) {
  if (auto why = level_problem(q, level)) throw ModularLevelError(*why);
  const int p = prime_power_characteristic(static_cast<std::uint64_t>(q));
  // Every coefficient of Phi_N has T-degree at most the proven height bound H, so without
  // a modulus the arithmetic runs modulo T^(H+1), a ring homomorphism of F_p[T] that keeps
  // every coefficient whole and cuts the T-degrees of the series, which grow with the power
  // of S well past H.
  const Arithmetic ar{static_cast<mp_limb_t>(p), modulus,
                      modulus ? 0 : static_cast<slong>(height_bound(q, level) + 1)};
  const std::uint64_t psi = level_psi(q, level), norm = norm_of(q, level);
  const std::size_t width = static_cast<std::size_t>(psi) + 1;
  const std::vector<Level> ds = divisors(level, p);
  // Phi_N(X, j) = prod over d | N of the primitive block (N/d, d). Each coefficient is
  // known as far as the truncation allows (tracked, never assumed); the relative precision
  // grows until every coefficient of X^m is known through S^0. A block (a, d) is known
  // through S^(K - 1 - |a|) from its pole S^-|a|, so the product needs K > sum over d of
  // |N/d|, and the divisions by the lower blocks of a square cost a little more: start
  // there, and grow by a quarter, since the cost rises steeply with K (q = 2, N = T^3: one
  // round at K = 17 takes a fifth of the rounds at 13 and 26).
  std::size_t start = psi + 1;
  if (ds.size() > 2) {
    std::size_t sum = 0;
    bool squarefree = true;
    for (const Level& d : ds) sum += static_cast<std::size_t>(norm / norm_of(q, d));
    for (const auto& [factor, times] : prime_factors(level, p)) squarefree = squarefree && times == 1;
    start = std::max(start, sum + (squarefree ? 2 : 3));
  }
  for (std::size_t relative = start;; relative += std::max<std::size_t>(2, relative / 4)) {
    if (relative > 64 * (psi + 1)) throw std::logic_error("the coefficients of Phi_N stay unknown at S^0");
    std::size_t top = 0;
    for (const Level& d : ds) {
      const std::size_t qa = static_cast<std::size_t>(norm / norm_of(q, d)), qd = static_cast<std::size_t>(norm_of(q, d));
      top = std::max(top, qd * ((qa + relative - 1) / qa + 1));
    }
    const SparsePolynomial sj = s_times_j(q, p, std::max<std::uint64_t>(top + 2, psi + 2), jobs);
    const SparsePolynomial minus_sj = multiply_by_coefficient(sj, {{0, static_cast<std::uint8_t>(p - 1)}}, p);
    const SparsePolynomial one{SparseTerm{0, SparseTPoly{{0, 1}}}};
    BlockContext context{q, p, ar, relative,
                         multiply_by_coefficient(divide_truncated(one, minus_sj, p, top + 1), {{0, static_cast<std::uint8_t>(p - 1)}}, p),
                         {}};
    XPoly phi_x = {Laurent{TSeries(), 0, true}};
    for (const Level& d : ds) phi_x = product(phi_x, primitive_block(context, level_quotient(level, d, p), d), ar);
    if (phi_x.size() != width) throw std::logic_error("the blocks do not have psi roots");
    bool known = true;
    for (std::size_t m = 0; m + 1 < width; ++m) known = known && known_through(phi_x[m]) >= 0;
    if (!known) continue;

    // Powers (S j)^n through S^psi.
    const TSeries sj_series = from_sparse_series(sj, width, ar);
    std::vector<TSeries> powers(width);
    powers[0] = zeros(width, ar.p);
    nmod_poly_set_coeff_ui(powers[0][0].get(), 0, 1);
    for (std::size_t n = 1; n < width; ++n) powers[n] = multiply(powers[n - 1], sj_series, width, ar);

    ModularPolynomial phi;
    phi.q = q, phi.p = p, phi.level = level, phi.psi = psi;
    phi.a.assign(width, std::vector<SparseTPoly>(width));
    phi.a[width - 1][0] = {{0, 1}};
    for (std::size_t m = 0; m + 1 < width; ++m) {
      // The coefficient of X^m from S^-psi through S^0 (index t + psi); nothing below S^-psi.
      const Laurent& a_m = phi_x[m];
      TSeries r = zeros(width, ar.p);
      for (std::size_t k = 0; k < a_m.c.size(); ++k) {
        const long t = a_m.val + static_cast<long>(k);
        if (t > 0) break;
        if (t < -static_cast<long>(psi)) {
          if (!a_m.c[k].zero()) throw std::logic_error("a coefficient of Phi_N has a pole beyond S^-psi");
          continue;
        }
        r[static_cast<std::size_t>(t + static_cast<long>(psi))] = a_m.c[k];
      }
      for (std::size_t n = width; n-- > 0;) {
        NmodPoly coefficient = r[static_cast<std::size_t>(psi) - n];
        reduce(coefficient, ar);
        if (coefficient.zero()) continue;
        if (n % 2 == 1) nmod_poly_neg(coefficient.get(), coefficient.get());
        for (std::size_t k = 0; k <= n; ++k) {
          NmodPoly t(ar.p);
          nmod_poly_mul(t.get(), coefficient.get(), powers[n][k].get());
          reduce(t, ar);
          nmod_poly_sub(r[static_cast<std::size_t>(psi) - n + k].get(), r[static_cast<std::size_t>(psi) - n + k].get(),
                        t.get());
        }
        phi.a[m][n] = to_sparse(coefficient);
      }
    }
    return phi;
  }
}

}  // namespace

ModularPolynomial combine_modular_pieces(const std::vector<ModularPiece>& pieces) {
  if (pieces.empty()) throw std::invalid_argument("no pieces to combine");
  const ModularPolynomial& first = pieces.front().phi;
  const mp_limb_t p = static_cast<mp_limb_t>(first.p);
  std::uint64_t degree = 0;
  for (const ModularPiece& piece : pieces) {
    if (piece.phi.q != first.q || piece.phi.level != first.level || piece.phi.a.size() != first.a.size())
      throw std::invalid_argument("the pieces are of different levels");
    if (piece.modulus.empty()) throw std::invalid_argument("a piece without its modulus");
    degree += piece.modulus.back().exponent;
  }
  const std::uint64_t bound = height_bound(first.q, first.level);
  if (degree <= bound)
    throw std::invalid_argument("the moduli have degree " + std::to_string(degree) + " in all, which does not exceed the height bound " +
                                std::to_string(bound) + ": more pieces are needed");
  // Chinese remainders, one modulus after the other: c <- c + M ((r - c) M^-1 mod R), M <- M R.
  ModularPolynomial phi = first;
  const std::size_t width = first.a.size();
  std::vector<NmodPoly> c;
  for (const auto& row : first.a)
    for (const SparseTPoly& x : row) c.push_back(from_sparse(x, first.p));
  NmodPoly m = from_sparse(pieces.front().modulus, first.p);
  NmodPoly inverse_m(p), g(p), t(p), diff(p);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const NmodPoly r = from_sparse(pieces[i].modulus, first.p);
    nmod_poly_rem(t.get(), m.get(), r.get());
    nmod_poly_gcd(g.get(), t.get(), r.get());
    if (g.degree() != 0) throw std::invalid_argument("the moduli of the pieces are not coprime");
    nmod_poly_invmod(inverse_m.get(), t.get(), r.get());
    for (std::size_t k = 0; k < c.size(); ++k) {
      const NmodPoly x = from_sparse(pieces[i].phi.a[k / width][k % width], first.p);
      nmod_poly_rem(t.get(), c[k].get(), r.get());
      nmod_poly_sub(diff.get(), x.get(), t.get());
      nmod_poly_mulmod(diff.get(), diff.get(), inverse_m.get(), r.get());
      nmod_poly_mul(t.get(), diff.get(), m.get());
      nmod_poly_add(c[k].get(), c[k].get(), t.get());
    }
    nmod_poly_mul(m.get(), m.get(), r.get());
  }
  for (std::size_t k = 0; k < c.size(); ++k) phi.a[k / width][k % width] = to_sparse(c[k]);
  return phi;
}

namespace {

std::string degree_text(std::uint64_t value) { return std::to_string(value); }

[[noreturn]] void fail(const std::string& check, const std::string& why) {
  throw ModularCheckFailure("the computed Phi_N fails its check \"" + check + "\": " + why);
}

// The degree k of the field F_(p^k) of the check's point: the least with p^k >= 2^64.
slong check_field_degree(int p) {
  slong k = 1;
  for (long double reach = p; reach < 18446744073709551616.0L; reach *= p) ++k;
  return k;
}

// The minimal polynomial R over F_p of a random alpha of F_(p^k) = F_p[x]/(R0): the check
// then works in F_p[T]/(R), i.e. at T = alpha. Each monic irreducible R of degree k has
// exactly k roots in F_(p^k), so R is uniform among them, as if drawn directly, and the
// point uniform among the generators of the field: the randomness is in the point, the
// fixed R0 only names the field. Drawing R directly costs about k irreducibility tests
// (1.5 ms for p = 2); this is k + 1 products modulo R0 and one nullspace of a k x (k + 1)
// matrix (the coordinates of alpha^0 .. alpha^k; of dimension 1 exactly when alpha lies
// in no smaller field, else alpha is drawn again, with probability below p^(k/2 - k)).
NmodPoly random_point_modulus(int p, std::uint64_t seed) {
  const mp_limb_t pp = static_cast<mp_limb_t>(p);
  const slong k = check_field_degree(p);
  flint_rand_t state;
  flint_randinit(state);
  flint_randseed(state, seed | 1, seed >> 1 | 1);
  NmodPoly field = from_sparse(check_field_modulus(p), p);
  if (field.degree() != k) nmod_poly_randtest_monic_irreducible(field.get(), state, k + 1);
  NmodPoly alpha(pp), power(pp), result(pp);
  nmod_mat_t powers, kernel;
  nmod_mat_init(powers, k, k + 1, pp);
  nmod_mat_init(kernel, k + 1, k + 1, pp);
  for (;;) {
    nmod_poly_randtest(alpha.get(), state, k);
    nmod_poly_one(power.get());
    for (slong i = 0; i <= k; ++i) {
      for (slong r = 0; r < k; ++r) nmod_mat_entry(powers, r, i) = nmod_poly_get_coeff_ui(power.get(), r);
      nmod_poly_mulmod(power.get(), power.get(), alpha.get(), field.get());
    }
    if (nmod_mat_nullspace(kernel, powers) != 1) continue;
    nmod_poly_zero(result.get());
    for (slong i = 0; i <= k; ++i) nmod_poly_set_coeff_ui(result.get(), i, nmod_mat_entry(kernel, i, 0));
    nmod_poly_make_monic(result.get(), result.get());
    break;
  }
  nmod_mat_clear(kernel);
  nmod_mat_clear(powers);
  flint_randclear(state);
  return result;
}

}  // namespace

SparseTPoly check_field_modulus(int p) {
  // Irreducible, found once by search among the trinomials x^k + a x^i + b (none exists
  // for p = 2, k = 64: there the pentanomial of the usual tables); the unit tests
  // confirm each with FLINT.
  switch (p) {
    case 2: return {{0, 1}, {1, 1}, {3, 1}, {4, 1}, {64, 1}};
    case 3: return {{0, 1}, {1, 2}, {41, 1}};
    case 5: return {{0, 2}, {4, 3}, {28, 1}};
    case 7: return {{0, 3}, {4, 1}, {23, 1}};
    case 11: return {{0, 3}, {5, 1}, {19, 1}};
    case 13: return {{0, 2}, {2, 7}, {18, 1}};
    default: return {};
  }
}

std::vector<ModularCheck> check_modular_polynomial(const ModularPolynomial& phi, std::uint64_t seed,
                                                   std::uint64_t beyond) {
  std::vector<ModularCheck> done;
  const std::size_t width = static_cast<std::size_t>(phi.psi) + 1;
  const int p = phi.p;
  if (phi.a.size() != width) fail("monic", "the table has the wrong size");
  for (std::size_t m = 0; m < width; ++m)
    for (std::size_t n = 0; n < width; ++n)
      if (phi.a[m][n] != phi.a[n][m])
        fail("symmetric", "a(" + std::to_string(m) + "," + std::to_string(n) + ") differs from a(" + std::to_string(n) +
                              "," + std::to_string(m) + ")");
  done.push_back({"symmetric", "a(m,n) = a(n,m) for all m, n"});
  const SparseTPoly one{{0, 1}};
  for (std::size_t n = 0; n < width; ++n)
    if (phi.a[width - 1][n] != (n == 0 ? one : SparseTPoly{}))
      fail("monic", "the coefficient of X^" + std::to_string(phi.psi) + " is not 1");
  done.push_back({"monic", "in X, of degree psi = " + std::to_string(phi.psi)});
  const std::uint64_t h = phi.height(), bound = height_bound(phi.q, phi.level);
  if (h > bound) fail("height", degree_text(h) + " above the bound " + degree_text(bound));
  done.push_back({"height", degree_text(h) + " <= " + degree_text(bound) + " (Breuer, Pazuki, Ran, Theorem 1.1)"});

  // Kronecker, for N = P prime: Phi_P = (X^Q - Y)(X - Y^Q) = X^(Q+1) - X^Q Y^Q - X Y + Y^(Q+1) mod P.
  const std::size_t big_q = static_cast<std::size_t>(norm_of(phi.q, phi.level));
  const auto factors = prime_factors(phi.level, p);
  const bool prime = factors.size() == 1 && factors[0].second == 1;
  const NmodPoly level = from_sparse(prime_polynomial(prime_of(phi.q, phi.level)), p);
  for (std::size_t m = 0; m < width && prime; ++m)
    for (std::size_t n = 0; n < width; ++n) {
      NmodPoly c = from_sparse(phi.a[m][n], p);
      nmod_poly_rem(c.get(), c.get(), level.get());
      const bool plus = (m == big_q + 1 && n == 0) || (m == 0 && n == big_q + 1);
      const bool minus = (m == big_q && n == big_q) || (m == 1 && n == 1);
      const ulong want = plus ? 1 : minus ? static_cast<ulong>(p - 1) : 0;
      if (c.degree() > 0 || nmod_poly_get_coeff_ui(c.get(), 0) != want)
        fail("Kronecker", "a(" + std::to_string(m) + "," + std::to_string(n) + ") mod N is not that of (X^|N| - Y)(X - Y^|N|)");
    }
  if (prime) done.push_back({"Kronecker", "Phi_N = (X^|N| - Y)(X - Y^|N|) mod N"});

  // Phi(j(z), j(Nz)) = 0 at T = alpha, a root of a random irreducible R of degree k:
  // with B = S j and A = S^Q j(Nz) = (S j)(S^Q / G) G, Q = |N|, both power series,
  //   S^((Q+1) psi) Phi(j, j(Nz)) = sum_m A^m S^(Q(psi-m)) sum_n a(m,n) B^n S^(psi-n),
  // taken through S^((Q+1) psi + beyond).
  const mp_limb_t pp = static_cast<mp_limb_t>(p);
  NmodPoly modulus = random_point_modulus(p, seed);
  const slong k = modulus.degree();
  const Arithmetic ar{pp, &modulus};
  const std::uint64_t psi = phi.psi;
  const std::size_t length = static_cast<std::size_t>((big_q + 1) * psi + beyond + 1);
  const std::vector<NmodPoly> g = g_polynomial(prime_of(phi.q, phi.level), big_q);
  const SparsePolynomial sj = s_times_j(phi.q, p, length, 1);
  const TSeries b = from_sparse_series(sj, length, ar);
  TSeries g_series = zeros(length, pp);
  for (std::size_t i = 0; i < g.size() && i < length; ++i) {
    g_series[i] = g[i];
    reduce(g_series[i], ar);
  }
  const TSeries g_inverse = inverse(g_series, length, ar);
  TSeries s_p = zeros(length, pp);  // S(Pz) = S^Q / G(S)
  for (std::size_t i = 0; i + big_q < length; ++i) s_p[i + big_q] = g_inverse[i];
  TSeries a = zeros(length, pp);  // (S j)(S(Pz)) by Horner
  for (std::size_t n = std::min((length - 1) / big_q + 1, b.size()); n-- > 0;) {
    a = multiply(a, s_p, length, ar);
    nmod_poly_add(a[0].get(), a[0].get(), b[n].get());
  }
  a = multiply(a, g_series, length, ar);
  std::vector<TSeries> b_powers(psi + 1);
  b_powers[0] = zeros(length, pp);
  nmod_poly_set_coeff_ui(b_powers[0][0].get(), 0, 1);
  for (std::size_t n = 1; n <= psi; ++n) b_powers[n] = multiply(b_powers[n - 1], b, length, ar);
  // The inner sums sum_n a(m,n) B^n S^(psi-n) by Kronecker substitution S = T^d,
  // d = 2 deg R - 1 (every coefficient is reduced, so a product term has T-degree < d):
  // each B^n S^(psi-n) packed once, each a(m,n) one product with it, the sum unpacked and
  // reduced once, in place of a product and a reduction per coefficient.
  const slong d = 2 * modulus.degree() - 1;
  std::vector<NmodPoly> packed(width, NmodPoly(pp));
  for (std::size_t n = 0; n < width; ++n) {
    nmod_poly_struct* x = packed[n].get();
    const std::size_t shift = static_cast<std::size_t>(psi) - n;
    nmod_poly_fit_length(x, static_cast<slong>(length) * d);
    std::fill(x->coeffs, x->coeffs + static_cast<slong>(length) * d, mp_limb_t{0});
    for (std::size_t k = 0; k + shift < length; ++k) {
      const nmod_poly_struct* c = b_powers[n][k].get();
      std::copy(c->coeffs, c->coeffs + c->length, x->coeffs + static_cast<slong>(k + shift) * d);
    }
    x->length = static_cast<slong>(length) * d;
    _nmod_poly_normalise(x);
  }
  TSeries total = zeros(length, pp);
  NmodPoly sum(pp), term(pp);
  for (std::size_t m = width; m-- > 0;) {
    total = multiply(total, a, length, ar);
    nmod_poly_zero(sum.get());
    for (std::size_t n = 0; n < width; ++n) {
      if (phi.a[m][n].empty()) continue;
      NmodPoly c = from_sparse(phi.a[m][n], p);
      reduce(c, ar);
      nmod_poly_mul(term.get(), c.get(), packed[n].get());
      nmod_poly_add(sum.get(), sum.get(), term.get());
    }
    const std::size_t shift = static_cast<std::size_t>(big_q * (psi - m));
    for (std::size_t k = 0; k + shift < length && static_cast<slong>(k) * d < sum.get()->length; ++k) {
      const slong from = static_cast<slong>(k) * d, count = std::min(d, sum.get()->length - from);
      NmodPoly c(pp);
      nmod_poly_fit_length(c.get(), count);
      std::copy(sum.get()->coeffs + from, sum.get()->coeffs + from + count, c.get()->coeffs);
      c.get()->length = count;
      _nmod_poly_normalise(c.get());
      reduce(c, ar);
      nmod_poly_add(total[k + shift].get(), total[k + shift].get(), c.get());
    }
  }
  for (std::size_t i = 0; i < length; ++i)
    if (!total[i].zero())
      fail("Phi(j, j(Nz)) = 0", "its coefficient of S^" + std::to_string(static_cast<long long>(i) -
                                                                   static_cast<long long>((big_q + 1) * psi)) +
                                    " is not zero");
  done.push_back({"Phi(j, j(Nz)) = 0", "through S^" + std::to_string(beyond) + " (the solution read S^-" +
                                           std::to_string(psi) + " .. S^0), at a random point of F_" +
                                           std::to_string(p) + "^" + std::to_string(k)});
  return done;
}

TFactorisation factor_coefficient(const SparseTPoly& c, int p) {
  TFactorisation result;
  if (c.empty()) return result;
  NmodPoly f = from_sparse(c, p);
  nmod_poly_factor_t factors;
  nmod_poly_factor_init(factors);
  result.unit = static_cast<std::uint8_t>(nmod_poly_factor(factors, f.get()));
  for (slong i = 0; i < factors->num; ++i) {
    NmodPoly x(static_cast<mp_limb_t>(p));
    nmod_poly_set(x.get(), factors->p + i);
    result.factors.push_back({to_sparse(x), static_cast<int>(factors->exp[i])});
  }
  nmod_poly_factor_clear(factors);
  std::stable_sort(result.factors.begin(), result.factors.end(), [](const auto& x, const auto& y) {
    return x.first.back().exponent < y.first.back().exponent;
  });
  return result;
}

}  // namespace vgen
