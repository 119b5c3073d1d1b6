#include "plain_series.h"

#include <algorithm>
#include <stdexcept>

namespace plain {
namespace {

// Monic modulus of F_q over F_p, lowest coefficient first; x for a prime q.
std::vector<int> modulus(int q) {
  switch (q) {
    case 4: return {1, 1, 1};
    case 8: return {1, 1, 0, 1};
    case 9: return {2, 2, 1};
    default: return {0, 1};
  }
}

std::vector<int> digits(int e, int p, int m) {
  std::vector<int> d(m);
  for (int i = 0; i < m; ++i, e /= p) d[i] = e % p;
  return d;
}

int element(const std::vector<int>& d, int p) {
  int e = 0;
  for (auto i = d.size(); i-- > 0;) e = e * p + d[i];
  return e;
}

void trim(Poly& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

}  // namespace

int Field::neg(int a) const {
  for (int b = 0; b < q; ++b)
    if (add(a, b) == 0) return b;
  throw std::logic_error("no negative");
}

Field make_field(int q) {
  Field f;
  f.q = q;
  f.p = 2;
  while (q % f.p != 0) ++f.p;
  const std::vector<int> mod = modulus(q);
  const int m = static_cast<int>(mod.size()) - 1;
  f.sum.assign(q, std::vector<int>(q));
  f.product.assign(q, std::vector<int>(q));
  for (int a = 0; a < q; ++a)
    for (int b = 0; b < q; ++b) {
      const auto da = digits(a, f.p, m), db = digits(b, f.p, m);
      std::vector<int> s(m), t(2 * m, 0);
      for (int i = 0; i < m; ++i) {
        s[i] = (da[i] + db[i]) % f.p;
        for (int j = 0; j < m; ++j) t[i + j] = (t[i + j] + da[i] * db[j]) % f.p;
      }
      for (int k = 2 * m - 1; k >= m; --k)  // x^m = -(lower part of the modulus)
        for (int i = 0; i < m; ++i)
          t[k - m + i] = ((t[k - m + i] - t[k] * mod[i]) % f.p + f.p) % f.p;
      t.resize(m);
      f.sum[a][b] = element(s, f.p);
      f.product[a][b] = element(t, f.p);
    }
  return f;
}

Poly add(const Field& f, const Poly& a, const Poly& b) {
  Poly r(std::max(a.size(), b.size()), 0);
  for (std::size_t i = 0; i < r.size(); ++i)
    r[i] = f.add(i < a.size() ? a[i] : 0, i < b.size() ? b[i] : 0);
  trim(r);
  return r;
}

Poly mul(const Field& f, const Poly& a, const Poly& b) {
  if (a.empty() || b.empty()) return {};
  Poly r(a.size() + b.size() - 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == 0) continue;
    for (std::size_t j = 0; j < b.size(); ++j) r[i + j] = f.add(r[i + j], f.mul(a[i], b[j]));
  }
  trim(r);
  return r;
}

Poly negate(const Field& f, const Poly& a) {
  Poly r = a;
  for (int& c : r) c = f.neg(c);
  return r;
}

Poly frobenius(const Poly& a, int q) {
  if (a.empty()) return {};
  Poly r((a.size() - 1) * q + 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) r[i * q] = a[i];
  return r;
}

Series zero(std::uint64_t bound) { return Series(bound + 1); }

Series one(std::uint64_t bound) {
  Series r = zero(bound);
  r[0] = {1};
  return r;
}

Series mul(const Field& f, const Series& a, const Series& b) {
  Series r = zero(a.size() - 1);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].empty()) continue;
    for (std::size_t j = 0; i + j < r.size() && j < b.size(); ++j)
      if (!b[j].empty()) r[i + j] = add(f, r[i + j], mul(f, a[i], b[j]));
  }
  return r;
}

Series inverse(const Field& f, const Series& a) {
  if (a[0] != Poly{1}) throw std::invalid_argument("constant term must be 1");
  Series r = one(a.size() - 1);
  for (std::size_t n = 1; n < r.size(); ++n) {
    Poly c;
    for (std::size_t m = 1; m <= n; ++m)
      if (!a[m].empty() && !r[n - m].empty()) c = add(f, c, mul(f, a[m], r[n - m]));
    r[n] = negate(f, c);
  }
  return r;
}

Series frobenius(const Series& a, int q) {
  Series r = zero(a.size() - 1);
  for (std::size_t n = 0; n * q < r.size(); ++n) r[n * q] = frobenius(a[n], q);
  return r;
}

Series power(const Field& f, const Series& a, int exponent) {
  Series r = one(a.size() - 1);
  for (int i = 0; i < exponent; ++i) r = mul(f, r, a);
  return r;
}

Series from_sparse(const vgen::SparsePolynomial& f, std::uint64_t bound) {
  Series r = zero(bound);
  for (const vgen::SparseTerm& t : f) {
    if (t.exponent > bound) break;
    Poly c(t.coefficient.back().exponent + 1, 0);
    for (const vgen::TTerm& term : t.coefficient) c[term.exponent] = term.coefficient;
    r[t.exponent] = c;
  }
  return r;
}

}  // namespace plain
