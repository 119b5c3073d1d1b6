#include "math/products/lifted_factoring.h"

#include "math/products/nmod_poly_value.h"

#include <flint/flint.h>
#include <flint/fq_nmod.h>
#include <flint/fq_nmod_poly.h>
#include <flint/fq_nmod_poly_factor.h>
#include <flint/nmod_mat.h>
#include <flint/nmod_poly.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vgen {
namespace {

using Poly = NmodPoly;

// A polynomial in X over F_p[T] or over F_p[T]/(M): coefficient of X^i at index i, the
// last one non-zero (empty for 0).
using XPoly = std::vector<Poly>;

void trim(XPoly& a) {
  while (!a.empty() && a.back().zero()) a.pop_back();
}

slong t_degree(const XPoly& a) {
  slong d = -1;
  for (const Poly& c : a) d = std::max(d, c.degree());
  return d;
}

// F_p[T]/(M) with M = pi^k; `inverse` is 1 / (M reversed) modulo T^(deg M + 1), for
// division by Newton's method.
struct Ring {
  Ring(mp_limb_t characteristic, const Poly& m) : p(characteristic), modulus(m), inverse(characteristic) {
    nmod_poly_reverse(inverse.get(), modulus.get(), modulus.get()->length);
    nmod_poly_inv_series(inverse.get(), inverse.get(), modulus.get()->length);
  }
  mp_limb_t p;
  Poly modulus, inverse;

  void reduce(Poly& a) const {
    if (a.degree() < modulus.degree()) return;
    if (a.get()->length > 2 * modulus.get()->length - 1) {
      nmod_poly_rem(a.get(), a.get(), modulus.get());
      return;
    }
    Poly quotient(p), remainder(p);
    nmod_poly_divrem_newton_n_preinv(quotient.get(), remainder.get(), a.get(), modulus.get(), inverse.get());
    a = std::move(remainder);
  }
};

// X mapped to T^stride: every coefficient must have fewer than `stride` terms.
Poly pack(const XPoly& a, slong stride, mp_limb_t p) {
  Poly out(p);
  if (a.empty()) return out;
  const slong length = static_cast<slong>(a.size()) * stride;
  nmod_poly_fit_length(out.get(), length);
  std::fill(out.get()->coeffs, out.get()->coeffs + length, mp_limb_t{0});
  for (std::size_t i = 0; i < a.size(); ++i) {
    const nmod_poly_struct* c = a[i].get();
    std::copy(c->coeffs, c->coeffs + c->length, out.get()->coeffs + static_cast<slong>(i) * stride);
  }
  _nmod_poly_set_length(out.get(), length);
  _nmod_poly_normalise(out.get());
  return out;
}

// The chunks of `stride` coefficients of `packed`, each reduced modulo `modulus` if given.
XPoly unpack(const Poly& packed, slong stride, mp_limb_t p, const Ring* ring) {
  XPoly out;
  const nmod_poly_struct* a = packed.get();
  for (slong start = 0; start < a->length; start += stride) {
    Poly c(p);
    const slong length = std::min(stride, a->length - start);
    nmod_poly_fit_length(c.get(), length);
    std::copy(a->coeffs + start, a->coeffs + start + length, c.get()->coeffs);
    _nmod_poly_set_length(c.get(), length);
    _nmod_poly_normalise(c.get());
    if (ring) ring->reduce(c);
    out.push_back(std::move(c));
  }
  trim(out);
  return out;
}

XPoly multiply(const XPoly& a, const XPoly& b, const Ring& ring) {
  if (a.empty() || b.empty()) return {};
  const slong stride = std::max<slong>(2 * ring.modulus.degree() - 1, 1);
  Poly product(ring.p);
  nmod_poly_mul(product.get(), pack(a, stride, ring.p).get(), pack(b, stride, ring.p).get());
  return unpack(product, stride, ring.p, &ring);
}

XPoly multiply_exactly(const XPoly& a, const XPoly& b, mp_limb_t p) {
  if (a.empty() || b.empty()) return {};
  const slong stride = t_degree(a) + t_degree(b) + 1;
  Poly product(p);
  nmod_poly_mul(product.get(), pack(a, stride, p).get(), pack(b, stride, p).get());
  return unpack(product, stride, p, nullptr);
}

XPoly combine(const XPoly& a, const XPoly& b, bool subtract, mp_limb_t p) {
  XPoly out;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    Poly c(p);
    if (i < a.size() && i < b.size()) {
      (subtract ? nmod_poly_sub : nmod_poly_add)(c.get(), a[i].get(), b[i].get());
    } else if (i < a.size()) {
      c = a[i];
    } else if (subtract) {
      nmod_poly_neg(c.get(), b[i].get());
    } else {
      c = b[i];
    }
    out.push_back(std::move(c));
  }
  trim(out);
  return out;
}

XPoly add(const XPoly& a, const XPoly& b, mp_limb_t p) { return combine(a, b, false, p); }
XPoly sub(const XPoly& a, const XPoly& b, mp_limb_t p) { return combine(a, b, true, p); }

XPoly truncated(XPoly a, std::size_t length) {
  if (a.size() > length) a.resize(length, a.front());
  trim(a);
  return a;
}

// The first `length` coefficients of a(1/X) X^(length - 1).
XPoly reversed(const XPoly& a, std::size_t length, mp_limb_t p) {
  XPoly out;
  for (std::size_t i = 0; i < length; ++i)
    out.push_back(length - 1 - i < a.size() ? a[length - 1 - i] : Poly(p));
  trim(out);
  return out;
}

XPoly one(mp_limb_t p) {
  XPoly out;
  out.emplace_back(p);
  nmod_poly_set_coeff_ui(out.back().get(), 0, 1);
  return out;
}

// 1 / b modulo X^length, b's constant term 1 (Newton: g <- g + g (1 - b g)).
XPoly inverse_series(const XPoly& b, std::size_t length, const Ring& ring) {
  XPoly g = one(ring.p);
  for (std::size_t k = 1; k < length;) {
    k = std::min(2 * k, length);
    const XPoly error = sub(one(ring.p), truncated(multiply(truncated(b, k), g, ring), k), ring.p);
    g = add(g, truncated(multiply(g, error, ring), k), ring.p);
  }
  return g;
}

// a = q b + r, deg r < deg b, b monic in X.
std::pair<XPoly, XPoly> divide(const XPoly& a, const XPoly& b, const Ring& ring) {
  if (a.size() < b.size()) return {XPoly{}, a};
  const std::size_t length = a.size() - b.size() + 1;
  const XPoly inverse = inverse_series(reversed(b, b.size(), ring.p), length, ring);
  XPoly q = reversed(truncated(multiply(reversed(a, a.size(), ring.p), inverse, ring), length), length, ring.p);
  XPoly r = truncated(sub(a, multiply(q, b, ring), ring.p), b.size() - 1);
  return {std::move(q), std::move(r)};
}

XPoly reduce(const XPoly& f, const Poly& modulus) {
  XPoly out;
  for (const Poly& c : f) {
    if (c.degree() < modulus.degree()) {
      out.push_back(c);
      continue;
    }
    out.emplace_back(modulus.get()->mod.n);
    nmod_poly_rem(out.back().get(), c.get(), modulus.get());
  }
  trim(out);
  return out;
}

// a / m (m divides every coefficient of a) or a m, coefficient by coefficient.
XPoly each_coefficient(const XPoly& a, const Poly& m, bool divide, mp_limb_t p) {
  XPoly out;
  for (const Poly& c : a) {
    out.emplace_back(p);
    (divide ? nmod_poly_div : nmod_poly_mul)(out.back().get(), c.get(), m.get());
  }
  trim(out);
  return out;
}

XPoly divided(const XPoly& a, const Poly& m, mp_limb_t p) { return each_coefficient(a, m, true, p); }
XPoly times(const XPoly& a, const Poly& m, mp_limb_t p) { return each_coefficient(a, m, false, p); }

// The rings of one lifting step from M = pi^k to pi^k' (k < k' <= 2k): `high` modulo
// pi^k', `low` modulo pi^(k' - k), and `old` = M.
struct Step {
  const Ring& high;
  const Ring& low;
  const Poly& old;
};

// One Hensel step (von zur Gathen and Gerhard, Algorithm 15.10): from f = g h and
// s g + t h = 1 modulo M to both modulo pi^k'. The errors f - g h and s g + t h - 1 are
// multiples of M, so the corrections are computed on their quotients by M, modulo
// pi^(k' - k) only.
void hensel_step(const XPoly& f, XPoly& g, XPoly& h, XPoly& s, XPoly& t, const Step& step) {
  const Ring& low = step.low;
  const mp_limb_t p = low.p;
  const XPoly e = divided(sub(f, multiply(g, h, step.high), p), step.old, p);
  const XPoly gl = reduce(g, low.modulus), hl = reduce(h, low.modulus), sl = reduce(s, low.modulus),
              tl = reduce(t, low.modulus);
  auto [q, r] = divide(multiply(sl, e, low), hl, low);
  XPoly g1 = add(g, times(add(multiply(tl, e, low), multiply(q, gl, low), p), step.old, p), p);
  XPoly h1 = add(h, times(r, step.old, p), p);
  const XPoly b = divided(sub(add(multiply(s, g1, step.high), multiply(t, h1, step.high), p), one(p), p), step.old, p);
  const XPoly g1l = reduce(g1, low.modulus);
  auto [c, d] = divide(multiply(sl, b, low), reduce(h1, low.modulus), low);
  s = sub(s, times(d, step.old, p), p);
  t = sub(t, times(add(multiply(tl, b, low), multiply(c, g1l, low), p), step.old, p), p);
  g = std::move(g1);
  h = std::move(h1);
}

struct Node {
  XPoly value;
  XPoly s, t;  // s left + t right = 1 at the present precision
  std::unique_ptr<Node> left, right;
  int leaf = -1;
};

class FiniteField {
 public:
  explicit FiniteField(const Poly& pi) { fq_nmod_ctx_init_modulus(ctx_, pi.get(), "t"); }
  ~FiniteField() { fq_nmod_ctx_clear(ctx_); }
  FiniteField(const FiniteField&) = delete;
  FiniteField& operator=(const FiniteField&) = delete;
  const fq_nmod_ctx_struct* get() const { return ctx_; }

 private:
  fq_nmod_ctx_t ctx_;
};

class FieldPoly {
 public:
  explicit FieldPoly(const FiniteField& field) : ctx_(field.get()) { fq_nmod_poly_init(value_, ctx_); }
  FieldPoly(const FiniteField& field, const XPoly& a) : FieldPoly(field) {
    for (std::size_t i = 0; i < a.size(); ++i) fq_nmod_poly_set_coeff(value_, static_cast<slong>(i), a[i].get(), ctx_);
  }
  ~FieldPoly() { fq_nmod_poly_clear(value_, ctx_); }
  FieldPoly(const FieldPoly&) = delete;
  FieldPoly& operator=(const FieldPoly&) = delete;
  fq_nmod_poly_struct* get() { return value_; }

 private:
  const fq_nmod_ctx_struct* ctx_;
  fq_nmod_poly_t value_;
};

// In FLINT 2.9 an element of F_(p^e) is an nmod_poly modulo the defining polynomial.
XPoly from_field_poly(const fq_nmod_poly_struct* a, mp_limb_t p) {
  XPoly out;
  for (slong i = 0; i < a->length; ++i) {
    out.emplace_back(p);
    nmod_poly_set(out.back().get(), a->coeffs + i);
  }
  trim(out);
  return out;
}

std::unique_ptr<Node> build_tree(std::vector<XPoly>& leaves, std::size_t from, std::size_t to, const Ring& ring,
                                 const FiniteField& field) {
  auto node = std::make_unique<Node>();
  if (to - from == 1) {
    node->leaf = static_cast<int>(from);
    node->value = leaves[from];
    return node;
  }
  std::size_t total = 0;
  for (std::size_t i = from; i < to; ++i) total += leaves[i].size() - 1;
  std::size_t middle = from + 1, half = leaves[from].size() - 1;
  while (middle + 1 < to && 2 * (half + leaves[middle].size() - 1) <= total) half += leaves[middle++].size() - 1;
  node->left = build_tree(leaves, from, middle, ring, field);
  node->right = build_tree(leaves, middle, to, ring, field);
  node->value = multiply(node->left->value, node->right->value, ring);
  FieldPoly a(field, node->left->value), b(field, node->right->value), gcd(field), s(field), t(field);
  fq_nmod_poly_xgcd(gcd.get(), s.get(), t.get(), a.get(), b.get(), field.get());
  if (fq_nmod_poly_degree(gcd.get(), field.get()) != 0) throw std::logic_error("lifted factors not coprime");
  node->s = from_field_poly(s.get(), ring.p);
  node->t = from_field_poly(t.get(), ring.p);
  return node;
}

void lift(Node& node, const XPoly& target, const Step& step) {
  node.value = target;
  if (node.leaf >= 0) return;
  hensel_step(target, node.left->value, node.right->value, node.s, node.t, step);
  lift(*node.left, node.left->value, step);
  lift(*node.right, node.right->value, step);
}

void collect_leaves(const Node& node, std::vector<XPoly>& leaves) {
  if (node.leaf >= 0) {
    leaves[static_cast<std::size_t>(node.leaf)] = node.value;
    return;
  }
  collect_leaves(*node.left, leaves);
  collect_leaves(*node.right, leaves);
}

std::int64_t floor_divide(std::int64_t a, std::int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Bounds from the polygon of f at infinity (the upper convex hull of the points
// (i, deg f_i)): the sum of the j largest root degrees is its height at n - j, which
// bounds the T-degree of the coefficient of X^(m - j) of any monic factor of degree m.
class DegreeBounds {
 public:
  explicit DegreeBounds(const XPolynomial& f) : n_(static_cast<std::int64_t>(f.size()) - 1) {
    std::vector<std::pair<std::int64_t, std::int64_t>> points;
    for (std::size_t i = 0; i < f.size(); ++i)
      if (!f[i].empty()) points.emplace_back(static_cast<std::int64_t>(i), static_cast<std::int64_t>(f[i].back().exponent));
    height_.assign(static_cast<std::size_t>(n_ + 1), INT64_MIN);
    for (const auto& [i, di] : points)
      for (const auto& [j, dj] : points) {
        if (j < i) continue;
        for (std::int64_t x = i; x <= j; ++x) {
          const std::int64_t y = i == j ? di : di + floor_divide((dj - di) * (x - i), j - i);
          height_[static_cast<std::size_t>(x)] = std::max(height_[static_cast<std::size_t>(x)], y);
        }
      }
    for (const auto& [i, di] : points)
      if (i < n_) largest_root_.emplace_back(di, n_ - i);
  }
  // floor(j rho), rho the largest root degree: the j-th power sum of the roots of a
  // monic factor has no larger T-degree.
  std::int64_t power_sum(std::int64_t j) const {
    std::int64_t best = INT64_MIN;
    for (const auto& [d, width] : largest_root_) best = std::max(best, floor_divide(j * d, width));
    return best;
  }
  // The largest T-degree of a coefficient of a monic factor of degree m.
  std::int64_t factor(std::int64_t m) const {
    std::int64_t best = 0;
    for (std::int64_t j = 1; j <= m; ++j) best = std::max(best, height_[static_cast<std::size_t>(n_ - j)]);
    return best;
  }

 private:
  std::int64_t n_;
  std::vector<std::int64_t> height_;
  std::vector<std::pair<std::int64_t, std::int64_t>> largest_root_;
};

Poly to_poly(const SparseTPoly& a, mp_limb_t p) {
  Poly out(p);
  if (a.empty()) return out;
  nmod_poly_fit_length(out.get(), static_cast<slong>(a.back().exponent) + 1);
  for (const TTerm& t : a) nmod_poly_set_coeff_ui(out.get(), t.exponent, t.coefficient);
  return out;
}

XPoly to_x_poly(const XPolynomial& f, mp_limb_t p) {
  XPoly out;
  for (const SparseTPoly& c : f) out.push_back(to_poly(c, p));
  return out;
}

// The least e with p^e >= 2^10: the degree of the points tried first.
slong least_point_degree(mp_limb_t p) {
  slong e = 1;
  for (mp_limb_t size = p; size < 1024; size *= p) ++e;
  return e;
}

XPolynomial to_x_polynomial(const XPoly& a) {
  XPolynomial out;
  for (const Poly& c : a) {
    SparseTPoly terms;
    for (slong i = 0; i < c.get()->length; ++i)
      if (c.get()->coeffs[i] != 0)
        terms.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(c.get()->coeffs[i])});
    out.push_back(std::move(terms));
  }
  return out;
}


// The power sums p_j of the roots of the monic u, for the j in `orders`, by Newton's
// identities p_j = e_1 p_(j-1) - e_2 p_(j-2) + ... + (-1)^(j-1) j e_j.
std::vector<Poly> power_sums(const XPoly& u, const std::vector<int>& orders, const Ring& ring) {
  const mp_limb_t p = ring.p;
  const int d = static_cast<int>(u.size()) - 1;
  const int top = orders.back();
  std::vector<Poly> e, s;  // e[i], s[i] for i = 0..top
  for (int i = 0; i <= top; ++i) {
    e.emplace_back(p);
    s.emplace_back(p);
    if (i <= d) {
      nmod_poly_set(e[i].get(), u[static_cast<std::size_t>(d - i)].get());
      if (i % 2) nmod_poly_neg(e[i].get(), e[i].get());
    }
  }
  Poly product(p);
  for (int j = 1; j <= top; ++j) {
    for (int i = 1; i < j; ++i) {
      nmod_poly_mulmod(product.get(), e[i].get(), s[j - i].get(), ring.modulus.get());
      (i % 2 ? nmod_poly_add : nmod_poly_sub)(s[j].get(), s[j].get(), product.get());
    }
    nmod_poly_scalar_mul_nmod(product.get(), e[j].get(), static_cast<mp_limb_t>(j) % p);
    (j % 2 ? nmod_poly_add : nmod_poly_sub)(s[j].get(), s[j].get(), product.get());
  }
  std::vector<Poly> out;
  for (int j : orders) out.push_back(s[j]);
  return out;
}

// The pieces (sets of leaves) when the kernel of the digit matrix is spanned by the
// indicators of a partition of the leaves; empty otherwise.
std::vector<std::vector<std::size_t>> partition_from_kernel(const std::vector<std::vector<mp_limb_t>>& columns,
                                                            mp_limb_t p) {
  const slong r = static_cast<slong>(columns.size()), rows = static_cast<slong>(columns.front().size());
  nmod_mat_t a, kernel;
  nmod_mat_init(a, std::max<slong>(rows, 1), r, p);
  for (slong j = 0; j < r; ++j)
    for (slong i = 0; i < rows; ++i) nmod_mat_entry(a, i, j) = columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
  nmod_mat_init(kernel, r, r, p);
  const slong nullity = nmod_mat_nullspace(kernel, a);
  std::vector<std::vector<std::size_t>> pieces;
  if (nullity > 0) {
    nmod_mat_t basis;
    nmod_mat_init(basis, nullity, r, p);
    for (slong i = 0; i < nullity; ++i)
      for (slong j = 0; j < r; ++j) nmod_mat_entry(basis, i, j) = nmod_mat_entry(kernel, j, i);
    nmod_mat_rref(basis);
    std::vector<int> owner(static_cast<std::size_t>(r), -1);
    bool partition = true;
    for (slong i = 0; i < nullity && partition; ++i) {
      pieces.emplace_back();
      for (slong j = 0; j < r; ++j) {
        const mp_limb_t v = nmod_mat_entry(basis, i, j);
        if (v == 0) continue;
        if (v != 1 || owner[static_cast<std::size_t>(j)] >= 0) partition = false;
        owner[static_cast<std::size_t>(j)] = static_cast<int>(i);
        pieces.back().push_back(static_cast<std::size_t>(j));
      }
    }
    if (!partition || std::count(owner.begin(), owner.end(), -1) != 0) pieces.clear();
    nmod_mat_clear(basis);
  }
  nmod_mat_clear(kernel);
  nmod_mat_clear(a);
  return pieces;
}

class Lifting {
 public:
  Lifting(const XPoly& f, const Poly& pi, std::vector<XPoly> leaves, mp_limb_t p)
      : f_(f), pi_(pi), p_(p), field_(pi), ring_{p, pi}, leaves_(std::move(leaves)) {
    root_ = build_tree(leaves_, 0, leaves_.size(), ring_, field_);
  }
  slong e() const { return pi_.degree(); }
  slong precision() const { return precision_; }
  const Ring& ring() const { return ring_; }
  const std::vector<XPoly>& leaves() const { return leaves_; }

  // To F_p[T]/(pi^target), in steps that at most double the precision.
  void lift_to(slong target) {
    while (precision_ < target) {
      const slong next = std::min(2 * precision_, target);
      Poly modulus(p_), rest(p_);
      nmod_poly_pow(modulus.get(), pi_.get(), static_cast<ulong>(next));
      nmod_poly_pow(rest.get(), pi_.get(), static_cast<ulong>(next - precision_));
      const Ring old = ring_, low(p_, rest);
      ring_ = Ring(p_, modulus);
      lift(*root_, reduce(f_, modulus), Step{ring_, low, old.modulus});
      precision_ = next;
    }
    collect_leaves(*root_, leaves_);
  }

 private:
  const XPoly& f_;
  Poly pi_;
  mp_limb_t p_;
  FiniteField field_;
  Ring ring_;
  std::vector<XPoly> leaves_;
  std::unique_ptr<Node> root_;
  slong precision_ = 1;
};

// The reduction of f at a random irreducible pi of degree e, factored over F_(p^e), when
// it is squarefree.
std::optional<std::vector<XPoly>> factor_at(const XPoly& f, const Poly& pi, mp_limb_t p) {
  const FiniteField field(pi);
  FieldPoly reduced(field, reduce(f, pi));
  if (!fq_nmod_poly_is_squarefree(reduced.get(), field.get())) return std::nullopt;
  fq_nmod_poly_factor_t factors;
  fq_nmod_poly_factor_init(factors, field.get());
  fq_nmod_t lead;
  fq_nmod_init(lead, field.get());
  fq_nmod_poly_factor(factors, lead, reduced.get(), field.get());
  std::vector<XPoly> leaves;
  for (slong i = 0; i < factors->num; ++i) leaves.push_back(from_field_poly(factors->poly + i, p));
  fq_nmod_clear(lead, field.get());
  fq_nmod_poly_factor_clear(factors, field.get());
  std::sort(leaves.begin(), leaves.end(), [](const XPoly& a, const XPoly& b) { return a.size() < b.size(); });
  return leaves;
}

// f = P Q with P the product of `known` and Q returned, checked exactly: X is mapped to
// T^s with s past the T-degrees of P times any Q of T-degree at most that of f, where the
// map is injective on products; the quotient must divide exactly and have such chunks.
std::optional<XPoly> exact_cofactor(const XPoly& f, const std::vector<XPoly>& known, mp_limb_t p) {
  XPoly product = one(p);
  for (const XPoly& k : known) product = multiply_exactly(product, k, p);
  const slong bound = t_degree(f), stride = bound + t_degree(product) + 1;
  Poly quotient(p), remainder(p);
  nmod_poly_divrem(quotient.get(), remainder.get(), pack(f, stride, p).get(), pack(product, stride, p).get());
  if (!remainder.zero()) return std::nullopt;
  XPoly q = unpack(quotient, stride, p, nullptr);
  if (t_degree(q) > bound || q.size() + product.size() != f.size() + 1) return std::nullopt;
  return q;
}

// Every true factor is a union of pieces. The pieces but the largest, L, are tried alone,
// then the unions of those that failed, each rebuilt from its lifted factors to a
// precision `margin` digits past its degree bound and kept when no coefficient passes
// the bound; L and the rest make the cofactor, irreducible since no union of the rest
// is a factor (a union with L is the complement of one without). Then the exact check.
std::optional<std::vector<XPolynomial>> recombine(const XPoly& exact, const XPolynomial& f,
                                                  std::vector<std::vector<std::size_t>> pieces, Lifting& lifting,
                                                  const DegreeBounds& bounds, LiftingStatistics* statistics) {
  constexpr std::int64_t margin = 32;
  constexpr std::size_t most_failed = 10;
  const mp_limb_t p = lifting.ring().p;
  const slong e = lifting.e();
  const auto degree = [&](const std::vector<std::size_t>& piece) {
    std::int64_t m = 0;
    for (std::size_t i : piece) m += static_cast<std::int64_t>(lifting.leaves()[i].size()) - 1;
    return m;
  };
  std::stable_sort(pieces.begin(), pieces.end(), [&](const auto& a, const auto& b) { return degree(a) < degree(b); });
  if (pieces.size() == 1) return std::vector<XPolynomial>{f};
  pieces.pop_back();  // L
  std::vector<XPoly> known;
  const auto accept = [&](const std::vector<std::size_t>& leaves) {
    const std::int64_t bound = bounds.factor(degree(leaves));
    lifting.lift_to(std::max<slong>(lifting.precision(), static_cast<slong>((bound + margin + e - 1) / e)));
    XPoly product = one(p);
    for (std::size_t i : leaves) product = multiply(product, lifting.leaves()[i], lifting.ring());
    if (t_degree(product) > bound) return false;
    known.push_back(std::move(product));
    return true;
  };
  std::vector<std::vector<std::size_t>> failed;
  for (const auto& piece : pieces)
    if (!accept(piece)) failed.push_back(piece);
  if (statistics) statistics->pieces_joined = failed.size();
  if (failed.size() > most_failed) return std::nullopt;
  for (std::size_t size = 2; size <= failed.size(); ++size) {
    bool found = false;
    for (std::uint32_t mask = 0; mask < (1u << failed.size()) && !found; ++mask) {
      if (static_cast<std::size_t>(__builtin_popcount(mask)) != size) continue;
      std::vector<std::size_t> leaves;
      for (std::size_t k = 0; k < failed.size(); ++k)
        if (mask >> k & 1u) leaves.insert(leaves.end(), failed[k].begin(), failed[k].end());
      if (!accept(leaves)) continue;
      found = true;
      for (std::size_t k = failed.size(); k-- > 0;)
        if (mask >> k & 1u) failed.erase(failed.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (found) --size;  // the same size again among the rest
  }
  const auto cofactor = exact_cofactor(exact, known, p);
  if (statistics) statistics->precision = static_cast<std::int64_t>(lifting.precision() * e);
  if (!cofactor) return std::nullopt;
  std::vector<XPolynomial> result;
  for (const XPoly& k : known) result.push_back(to_x_polynomial(k));
  result.push_back(to_x_polynomial(*cofactor));
  return result;
}

}  // namespace

std::optional<std::vector<XPolynomial>> factor_squarefree_by_lifting(const XPolynomial& f, int p,
                                                                     LiftingStatistics* statistics,
                                                                     const std::vector<std::uint8_t>* point) {
  const mp_limb_t modulus = static_cast<mp_limb_t>(p);
  const std::int64_t n = static_cast<std::int64_t>(f.size()) - 1;
  if (n < 1 || f.back() != SparseTPoly{{0, 1}}) throw std::invalid_argument("not monic of degree >= 1 in X");
  if (n == 1) return std::vector<XPolynomial>{f};
  const XPoly exact = to_x_poly(f, modulus);
  const DegreeBounds bounds(f);

  // The point: the smallest e with p^e >= 2^10, up to a few degrees more, four tries
  // each; of the first three squarefree reductions the one with the fewest factors.
  flint_rand_t state;
  flint_randinit(state);
  const slong e0 = least_point_degree(modulus);
  std::optional<Poly> best_pi;
  std::vector<XPoly> best;
  int found = 0;
  const auto try_point = [&](const Poly& pi) {
    auto leaves = factor_at(exact, pi, modulus);
    if (!leaves) return;
    ++found;
    if (!best_pi || leaves->size() < best.size()) {
      best_pi = pi;
      best = std::move(*leaves);
    }
  };
  if (point) {
    Poly pi(modulus);
    for (std::size_t i = 0; i < point->size(); ++i) nmod_poly_set_coeff_ui(pi.get(), static_cast<slong>(i), (*point)[i]);
    if (pi.degree() < 1 || !nmod_poly_is_irreducible(pi.get())) throw std::invalid_argument("the point must be irreducible");
    try_point(pi);
  }
  // Six points in a row that are not squarefree say f is not (every point is then so).
  int tried = 0;
  for (slong e = e0; e < e0 + 4 && found < 3 && !point && (found > 0 || tried < 6); ++e)
    for (int attempt = 0; attempt < 4 && found < 3 && (found > 0 || tried < 6); ++attempt, ++tried) {
      Poly pi(modulus);
      nmod_poly_randtest_monic_irreducible(pi.get(), state, e + 1);
      try_point(pi);
    }
  flint_randclear(state);
  if (!best_pi) return std::nullopt;
  if (statistics) {
    statistics->point_degree = static_cast<int>(best_pi->degree());
    statistics->lifted_factors = best.size();
  }
  if (best.size() == 1) return std::vector<XPolynomial>{f};

  const std::size_t r = best.size();
  Lifting lifting(exact, *best_pi, std::move(best), modulus);
  const slong e = lifting.e();
  // The digits of each power sum above its bound: F_p-linear conditions on the subsets
  // of leaves that make a true factor. The kernel may be finer than the factorisation
  // (in characteristic p the first power sums can miss a coefficient), never coarser.
  std::int64_t digits = static_cast<std::int64_t>(r) + 16;
  std::vector<int> orders;
  const auto add_order = [&] {
    int j = orders.empty() ? 1 : orders.back() + 1;
    if (j % p == 0) ++j;
    orders.push_back(j);
  };
  add_order();
  add_order();
  for (int attempt = 0; attempt < 6; ++attempt, digits *= 2, add_order()) {
    std::int64_t top = 0;
    for (int j : orders) top = std::max(top, std::max<std::int64_t>(bounds.power_sum(j), -1) + 1 + digits);
    lifting.lift_to(std::max<slong>(lifting.precision(), static_cast<slong>((top + e - 1) / e)));
    std::vector<std::vector<mp_limb_t>> columns;
    for (const XPoly& leaf : lifting.leaves()) {
      std::vector<mp_limb_t> column;
      const std::vector<Poly> sums = power_sums(leaf, orders, lifting.ring());
      for (std::size_t k = 0; k < orders.size(); ++k) {
        const std::int64_t from = std::max<std::int64_t>(bounds.power_sum(orders[k]), -1) + 1;
        for (std::int64_t i = from; i < from + digits; ++i) column.push_back(nmod_poly_get_coeff_ui(sums[k].get(), i));
      }
      columns.push_back(std::move(column));
    }
    const auto pieces = partition_from_kernel(columns, modulus);
    if (statistics) {
      statistics->power_sums = static_cast<int>(orders.size());
      statistics->pieces = pieces.size();
      statistics->precision = static_cast<std::int64_t>(lifting.precision() * e);
    }
    if (!pieces.empty()) return recombine(exact, f, pieces, lifting, bounds, statistics);
  }
  return std::nullopt;
}

}  // namespace vgen

namespace vgen {
namespace {

// The p-th root of a polynomial in X^p and T^p over F_p (a(X, T)^p = a(X^p, T^p)), or
// nullopt when some exponent is no multiple of p.
std::optional<XPolynomial> pth_root(const XPolynomial& f, int p) {
  XPolynomial root;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (i % static_cast<std::size_t>(p) != 0) {
      if (!f[i].empty()) return std::nullopt;
      continue;
    }
    SparseTPoly c;
    for (const TTerm& t : f[i]) {
      if (t.exponent % static_cast<std::uint32_t>(p) != 0) return std::nullopt;
      c.push_back({t.exponent / static_cast<std::uint32_t>(p), t.coefficient});
    }
    root.push_back(std::move(c));
  }
  return root;
}

// f = A_1 A_p A_(p^2) ..., A_m the product of the irreducible factors of multiplicity m
// raised to m, as the factors of f(X, t0) with exponent m say at a point; nullopt when an
// exponent there is no power of p or the exact division fails (two factors of different
// multiplicities meeting in one factor at the point).
std::optional<std::vector<std::pair<XPolynomial, int>>> parts_by_multiplicity(const XPolynomial& f, int p) {
  const mp_limb_t modulus = static_cast<mp_limb_t>(p);
  const XPoly exact = to_x_poly(f, modulus);
  const DegreeBounds bounds(f);
  // The factors of f(X, t0) over F_(p^e) grouped by their exponent m, each group the
  // product of its factors to the m; at up to eight points, till the exponents are powers
  // of p.
  flint_rand_t state;
  flint_randinit(state);
  const slong e0 = least_point_degree(modulus);
  Poly pi(modulus);
  std::vector<std::pair<int, XPoly>> groups;  // (m, the product of the factors of exponent m, to the m)
  bool powers_of_p = false;
  for (int attempt = 0; attempt < 8 && !powers_of_p; ++attempt) {
    nmod_poly_randtest_monic_irreducible(pi.get(), state, e0 + attempt / 2 + 1);
    const FiniteField field(pi);
    const Ring ring(modulus, pi);
    FieldPoly reduced(field, reduce(exact, pi));
    fq_nmod_poly_factor_t factors;
    fq_nmod_poly_factor_init(factors, field.get());
    fq_nmod_t lead;
    fq_nmod_init(lead, field.get());
    fq_nmod_poly_factor(factors, lead, reduced.get(), field.get());
    groups.clear();
    powers_of_p = true;
    for (slong i = 0; i < factors->num && powers_of_p; ++i) {
      const int m = static_cast<int>(factors->exp[i]);
      for (int r = m; r > 1 && powers_of_p; r /= p) powers_of_p = r % p == 0;
      const XPoly u = from_field_poly(factors->poly + i, modulus);
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == m; });
      if (group == groups.end()) group = groups.insert(groups.end(), {m, one(modulus)});
      for (int k = 0; k < m; ++k) group->second = multiply(group->second, u, ring);
    }
    fq_nmod_clear(lead, field.get());
    fq_nmod_poly_factor_clear(factors, field.get());
  }
  flint_randclear(state);
  if (!powers_of_p) return std::nullopt;
  const slong e = pi.degree();
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
  std::vector<std::pair<XPolynomial, int>> parts;
  if (groups.size() == 1) {
    parts.emplace_back(f, groups[0].first);
    return parts;
  }
  std::vector<XPoly> leaves;
  for (const auto& g : groups) leaves.push_back(g.second);
  Lifting lifting(exact, pi, std::move(leaves), modulus);
  constexpr std::int64_t margin = 32;
  std::int64_t needed = 0;
  for (std::size_t k = 0; k + 1 < groups.size(); ++k)
    needed = std::max(needed, bounds.factor(static_cast<std::int64_t>(groups[k].second.size()) - 1));
  lifting.lift_to(static_cast<slong>((needed + margin + e - 1) / e));
  std::vector<XPoly> known;
  for (std::size_t k = 0; k + 1 < groups.size(); ++k) {
    const XPoly& a = lifting.leaves()[k];
    if (t_degree(a) > bounds.factor(static_cast<std::int64_t>(a.size()) - 1)) return std::nullopt;
    known.push_back(a);
  }
  const auto cofactor = exact_cofactor(exact, known, modulus);
  if (!cofactor) return std::nullopt;
  for (std::size_t k = 0; k + 1 < groups.size(); ++k) parts.emplace_back(to_x_polynomial(known[k]), groups[k].first);
  parts.emplace_back(to_x_polynomial(*cofactor), groups.back().first);
  return parts;
}

}  // namespace

std::optional<std::vector<XFactor>> factor_by_lifting(const XPolynomial& f, int p, LiftingStatistics* statistics) {
  std::vector<XFactor> result;
  if (auto factors = factor_squarefree_by_lifting(f, p, statistics)) {
    for (XPolynomial& g : *factors) result.push_back({std::move(g), 1});
    return result;
  }
  const auto parts = parts_by_multiplicity(f, p);
  if (!parts) return std::nullopt;
  for (const auto& [part, m] : *parts) {
    std::optional<XPolynomial> root = part;
    for (int r = m; r > 1 && root; r /= p) root = pth_root(*root, p);
    if (!root) return std::nullopt;
    const auto factors = root->size() > 2 ? factor_squarefree_by_lifting(*root, p)
                                          : std::optional<std::vector<XPolynomial>>{{*root}};
    if (!factors) return std::nullopt;
    for (const XPolynomial& g : *factors) {
      for (const XFactor& seen : result)
        if (seen.factor == g) return std::nullopt;  // one factor in two parts: not the multiplicities
      result.push_back({g, m});
    }
  }
  return result;
}

}  // namespace vgen
