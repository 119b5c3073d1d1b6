#include "math/hecke/hecke_operator.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "math/hecke/dense_rows.h"
#include "math/products/carlitz.h"
#include "math/products/series_arithmetic.h"
#include "util/thread_start.h"

namespace vgen {
namespace {

constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;

std::uint64_t checked_product(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kLimit / a) throw std::overflow_error("precision exceeds 2^63");
  return a * b;
}

std::uint64_t prime_norm(int q, int degree) {  // Q = q^d
  std::uint64_t norm = 1;
  for (int i = 0; i < degree; ++i) norm = checked_product(norm, static_cast<std::uint64_t>(q));
  return norm;
}

void check_type(int q, int m) {
  const int top = q > 2 ? q - 2 : 0;
  if (m < 0 || m > top) throw std::invalid_argument("type m must lie in 0..q-2 (0 for q = 2)");
}

const SparseTPoly kEmpty;

SparsePolynomial shifted(SparsePolynomial f, std::uint64_t by) {
  for (SparseTerm& t : f) t.exponent += by;
  return f;
}

SparsePolynomial series_power(const SparsePolynomial& f, int e, int p, std::uint64_t last) {
  SparsePolynomial result{SparseTerm{0, SparseTPoly{{0, 1}}}};
  for (int i = 0; i < e; ++i) result = multiply_truncated(result, f, p, last);
  return result;
}

// F_P(S) = sum_i l_i S^((Q - q^i)/(q-1)) and R(w) = sum_i l_i w^((q^i - 1)/(q-1)),
// both in ascending powers.
SparsePolynomial carlitz_reversal(const std::vector<SparseTPoly>& l, int q) {
  const int d = static_cast<int>(l.size()) - 1;
  const std::uint64_t norm = prime_norm(q, d);
  SparsePolynomial f;
  for (int i = d; i >= 0; --i)
    f.push_back({(norm - prime_norm(q, i)) / static_cast<std::uint64_t>(q - 1), l[i]});
  return f;
}

SparsePolynomial carlitz_quotient(const std::vector<SparseTPoly>& l, int q) {
  SparsePolynomial r;
  for (std::size_t i = 0; i < l.size(); ++i)
    r.push_back({(prime_norm(q, static_cast<int>(i)) - 1) / static_cast<std::uint64_t>(q - 1), l[i]});
  return r;
}

// Runs task(0) .. task(count-1) on at most `jobs` threads, the caller's among them; the
// first exception of a task is rethrown once all are done. Fewer threads if none can start.
template <typename Task>
void run_tasks(std::size_t count, unsigned jobs, const Task& task) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    for (std::size_t i; (i = next++) < count;) {
      try {
        task(i);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(std::min<std::size_t>(jobs, count));
  for (std::size_t t = 1; t < std::min<std::size_t>(jobs, count); ++t) {
    try {
      helpers.push_back(start_thread(work));
    } catch (const ThreadStartError&) {
      break;
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

// Sequence: the coefficient of the power s at index s, empty for zero.
using Sequence = std::vector<SparseTPoly>;

const SparseTPoly& entry(const Sequence& x, std::uint64_t s) { return s < x.size() ? x[s] : kEmpty; }

// c = sum_(e<p) T^e sigma(z_e), sigma: T -> T^p; z_e gets the coefficient at `index`.
void split_by_residue(const SparseTPoly& c, int p, std::vector<Sequence>& z, std::uint64_t index) {
  const std::uint32_t base = static_cast<std::uint32_t>(p);
  for (const TTerm& t : c) z[t.exponent % base][index].push_back({t.exponent / base, t.coefficient});
}

// T^e sigma(c), sigma: T -> T^p.
SparseTPoly lifted(const SparseTPoly& c, int p, std::uint64_t e) {
  SparseTPoly result = substitute_power(c, static_cast<std::uint64_t>(p));
  for (TTerm& t : result) t.exponent += static_cast<std::uint32_t>(e);
  return result;
}

struct DilateContext {
  int p;
  std::uint64_t norm;                      // Q
  std::vector<SparsePolynomial> divisors;  // F_P^((q-1) i), i = 0 .. p-1
  // For the dense split's foot: [S^i] F_P^(-(q-1) s) at powers[s][i], modulo S^foot.
  std::uint64_t foot = 0;
  std::vector<std::vector<SparseTPoly>> powers;
};

// Below this many powers of S the composition is done by Horner (16 to 128 measured alike).
// Below this many powers of S the composition is done by Horner (16 to 128 measured alike).
constexpr std::uint64_t kHornerPowers = 48;
// The dense split stops at about this many powers and evaluates them directly, from the
// powers of F_P^-(q-1) computed once, if these have at most kDilateFootTerms T-terms.
// Measured on h~, q = 3, from S^19683 with P = T (output S^6561), one core: the part takes
// 1.07 s down to Horner at 48 powers, 0.54 s with the foot 27, 0.45 s with 81, 0.37 s with
// 243 and 729; the foot 2187 takes 0.86 s.
constexpr std::uint64_t kDilateFoot = 243;
constexpr std::uint64_t kDilateFootTerms = 4000000;

// Y = sum_s c_s X^s modulo S^count, X = S^Q F_P^-(q-1), by Horner from the top:
// Y_s = c_s + S^Q Y_(s+1) / F_P^(q-1), needed only through S^(count - 1 - sQ).
SparsePolynomial compose_horner(const Sequence& c, std::uint64_t count, const DilateContext& x) {
  SparsePolynomial y;
  if (count == 0) return y;
  const std::uint64_t top = count - 1;
  for (std::uint64_t s = top / x.norm + 1; s-- > 0;) {
    if (!y.empty()) y = shifted(divide_truncated(y, x.divisors[1], x.p, top - (s + 1) * x.norm), x.norm);
    if (!entry(c, s).empty()) y.insert(y.begin(), SparseTerm{0, entry(c, s)});
  }
  return y;
}

// The same by splitting s by its residue s0 mod p: X^(s0 + ps') = S^(s0 Q) F_P^-((q-1)s0)
// sigma(X^s')(S^p), so with c_(s0+ps') = sum_e T^e sigma(z_(e,s')),
//   Y = sum_s0 S^(s0 Q) W_s0(S^p) / F_P^((q-1)s0),  W_s0 = sum_e T^e sigma(Y(z_e)):
// p^2 compositions of a p-th of the length and of the T-degrees, and p sparse divisions.
// One of the p^2 compositions of a split level: residue s0 of the power, residue e of the
// T-exponents, its input z and its result, in the sparse or the dense layout.
template <typename Input, typename Output>
struct ComposePiece {
  std::uint64_t s0, e, next_count;
  Input z;
  Output out;
};

// The residues s0 of a split level of the composition modulo S^count: the length of their
// compositions (powers of S) and their number of inputs (the s' with s' Q below it).
struct ComposeResidue {
  std::uint64_t s0, next_count, terms;
};

std::vector<ComposeResidue> compose_residues(std::uint64_t count, const DilateContext& x) {
  const std::uint64_t p = static_cast<std::uint64_t>(x.p);
  std::vector<ComposeResidue> residues;
  for (std::uint64_t s0 = 0; s0 < p && s0 * x.norm < count; ++s0) {
    const std::uint64_t next_count = (count - s0 * x.norm + p - 1) / p;
    residues.push_back({s0, next_count, (next_count - 1) / x.norm + 1});
  }
  return residues;
}

SparsePolynomial compose_split(const Sequence& c, std::uint64_t count, const DilateContext& x, unsigned jobs) {
  if (count <= kHornerPowers) return compose_horner(c, count, x);
  const std::uint64_t p = static_cast<std::uint64_t>(x.p);
  using Piece = ComposePiece<Sequence, SparsePolynomial>;
  std::vector<Piece> pieces;
  for (const auto& [s0, next_count, terms] : compose_residues(count, x)) {
    std::vector<Sequence> z(p, Sequence(terms));
    for (std::uint64_t k = 0; k < terms; ++k) split_by_residue(entry(c, s0 + p * k), x.p, z, k);
    for (std::uint64_t e = 0; e < p; ++e) pieces.push_back({s0, e, next_count, std::move(z[e]), {}});
  }
  run_tasks(pieces.size(), jobs, [&](std::size_t i) {
    pieces[i].out = compose_split(pieces[i].z, pieces[i].next_count, x, 1);
    pieces[i].z = Sequence();
  });
  SparsePolynomial result;
  for (std::size_t first = 0; first < pieces.size(); first += p) {
    const std::uint64_t s0 = pieces[first].s0, next_count = pieces[first].next_count;
    Sequence w(next_count);
    for (std::size_t i = first; i < first + p; ++i)
      for (const SparseTerm& t : pieces[i].out) {
        SparseTPoly up = lifted(t.coefficient, x.p, pieces[i].e);
        w[t.exponent] = w[t.exponent].empty() ? std::move(up) : add(w[t.exponent], up, x.p);
      }
    SparsePolynomial spread;
    for (std::uint64_t k = 0; k < next_count; ++k)
      if (!w[k].empty()) spread.push_back({s0 * x.norm + p * k, std::move(w[k])});
    if (spread.empty()) continue;
    result = add_series(result, s0 == 0 ? spread : divide_truncated(spread, x.divisors[s0], x.p, count - 1), x.p);
  }
  return result;
}

// The same two evaluations in dense rows (dense_rows.h): c_s is row s of c.
DenseTRows compose_dense_horner(const DenseTRows& c, std::uint64_t count, const DilateContext& x) {
  DenseTRows y;
  if (count == 0) return y;
  const std::uint64_t top = count - 1;
  for (std::uint64_t s = top / x.norm + 1; s-- > 0;) {
    const bool has_c = s < c.size() && c.width(s) > 0;
    if (y.size() == 0 && !has_c) continue;
    DenseTRows divided = y.size() == 0 ? DenseTRows() : divide_rows(y, x.divisors[1], top - (s + 1) * x.norm + 1, x.p);
    std::vector<TRange> ranges(divided.size() == 0 ? 1 : x.norm + divided.size());
    if (has_c) ranges[0] = c.range(s);
    for (std::uint64_t n = 0; n < divided.size(); ++n) ranges[x.norm + n] = divided.range(n);
    DenseTRows next(ranges, c.stride());
    if (has_c) std::copy(c.row(s), c.row(s) + c.width(s), next.row(0));
    for (std::uint64_t n = 0; n < divided.size(); ++n)
      std::copy(divided.row(n), divided.row(n) + divided.width(n), next.row(x.norm + n));
    y = std::move(next);
  }
  return y;
}

// Y modulo S^count directly from the powers of the foot: row n of Y is
// sum_s c_s [S^(n - sQ)] F_P^(-(q-1) s), one pass over the output rows, where Horner
// divides the partial sums once for every s.
DenseTRows compose_dense_direct(const DenseTRows& c, std::uint64_t count, const DilateContext& x) {
  const std::uint64_t inputs = std::min<std::uint64_t>(c.size(), count == 0 ? 0 : (count - 1) / x.norm + 1);
  std::vector<TRange> ranges(count);
  for (std::uint64_t s = 0; s < inputs; ++s) {
    if (c.width(s) == 0) continue;
    const TRange row = c.range(s);
    const std::vector<SparseTPoly>& power = x.powers[s];
    for (std::uint64_t n = s * x.norm; n < count && n - s * x.norm < power.size(); ++n)
      if (const TRange factor = range_of(power[n - s * x.norm]); !factor.empty())
        ranges[n].include({row.low + factor.low, row.high + factor.high});
  }
  DenseTRows y(ranges, c.stride());
  RowAccumulator sum(x.p);
  for (std::uint64_t n = 0; n < count; ++n) {
    if (ranges[n].empty()) continue;
    sum.start(ranges[n], c.stride());
    for (std::uint64_t s = 0; s < inputs && s * x.norm <= n; ++s) {
      const std::vector<SparseTPoly>& power = x.powers[s];
      if (c.width(s) == 0 || n - s * x.norm >= power.size()) continue;
      sum.add(c.row(s), c.low(s), c.width(s), power[n - s * x.norm]);
    }
    const std::uint8_t* values = sum.take();
    std::copy(values, values + y.width(n), y.row(n));
  }
  return y;
}

DenseTRows compose_dense(const DenseTRows& c, std::uint64_t count, const DilateContext& x, unsigned jobs) {
  if (count <= x.foot) return compose_dense_direct(c, count, x);
  if (count <= kHornerPowers) return compose_dense_horner(c, count, x);
  const std::uint64_t p = static_cast<std::uint64_t>(x.p);
  using Piece = ComposePiece<DenseTRows, DenseTRows>;
  std::vector<Piece> pieces;
  for (const auto& [s0, next_count, terms] : compose_residues(count, x)) {
    for (std::uint64_t e = 0; e < p; ++e) {
      std::vector<TRange> ranges(terms);
      for (std::uint64_t k = 0; k < terms && s0 + p * k < c.size(); ++k)
        ranges[k] = residue_range(c.range(s0 + p * k), e, p, c.stride());
      DenseTRows z(ranges, c.stride());
      for (std::uint64_t k = 0; k < terms && s0 + p * k < c.size(); ++k)
        gather_residue(c.row(s0 + p * k), c.range(s0 + p * k), e, p, z, k);
      pieces.push_back({s0, e, next_count, std::move(z), {}});
    }
  }
  run_tasks(pieces.size(), jobs, [&](std::size_t i) {
    pieces[i].out = compose_dense(pieces[i].z, pieces[i].next_count, x, 1);
    pieces[i].z = DenseTRows();
  });
  std::vector<DenseTRows> quotients;
  for (std::size_t first = 0; first < pieces.size(); first += p) {
    const std::uint64_t s0 = pieces[first].s0, next_count = pieces[first].next_count;
    // W_s0(S^p) placed at S^(s0 Q): row s0 Q + p k from the p pieces' rows k.
    std::vector<TRange> ranges(count);
    for (std::size_t i = first; i < first + p; ++i)
      for (std::uint64_t k = 0; k < next_count && k < pieces[i].out.size(); ++k) {
        const TRange o = pieces[i].out.range(k);
        if (!o.empty()) ranges[s0 * x.norm + p * k].include({pieces[i].e + p * o.low, pieces[i].e + p * o.high});
      }
    DenseTRows spread(ranges, c.stride());
    for (std::size_t i = first; i < first + p; ++i) {
      for (std::uint64_t k = 0; k < next_count && k < pieces[i].out.size(); ++k) {
        const std::uint64_t n = s0 * x.norm + p * k;
        lift_residue(pieces[i].out, k, pieces[i].e, p, spread.row(n), ranges[n]);
      }
      pieces[i].out = DenseTRows();
    }
    quotients.push_back(s0 == 0 ? std::move(spread) : divide_rows(spread, x.divisors[s0], count, x.p));
  }
  std::vector<const DenseTRows*> parts;
  for (const DenseTRows& part : quotients) parts.push_back(&part);
  return sum_rows(parts, count, x.p);
}

// Whether the dense rows serve (dense_rows.h): q small enough for the powers the foot of the
// translates needs, and rows of at most 16 bytes a term (plus a little), not mostly gaps.
bool dense_fit(int q, std::uint64_t values, std::uint64_t terms) { return q <= 16 && values <= 16 * terms + 4096; }

bool dense_fit(int q, const Sequence& c) {
  std::uint64_t values = 0, terms = 0;
  for (const SparseTPoly& coefficient : c) {
    values += range_of(coefficient).width();
    terms += coefficient.size();
  }
  return dense_fit(q, values, terms);
}

// Whether the terms T^e at index n (of S, of w) all have e - sign n the same mod g: the
// grading by which the dense rows take the stride q-1 (dense_rows.h).
class Grading {
 public:
  explicit Grading(std::uint64_t g) : g_(g), mask_((g & (g - 1)) == 0 ? g - 1 : 0) {}
  // sign +1: e - n; -1: e + n. For g a power of two (q = 3, 5, 9, ..) by a mask, as the
  // forms' 48 million terms at S^19683 are checked.
  void term(std::uint64_t n, std::uint64_t e, int sign = 1) {
    const std::uint64_t r = g_ == 1        ? 0
                            : mask_ != 0   ? (sign > 0 ? e - n : e + n) & mask_
                            : sign > 0     ? (e % g_ + g_ - n % g_) % g_
                                           : (e + n) % g_;
    if (!seen_) {
      class_ = r;
      seen_ = true;
    } else if (r != class_) {
      kept_ = false;
    }
  }
  void terms(std::uint64_t n, const SparseTPoly& c, int sign = 1) {
    for (const TTerm& t : c) term(n, t.exponent, sign);
  }
  bool kept() const { return kept_; }
  std::uint64_t class_of_terms() const { return class_; }

 private:
  std::uint64_t g_, mask_;
  std::uint64_t class_ = 0;
  bool seen_ = false, kept_ = true;
};

// The stride for P^k f(Pz): q-1 where c_s has only T^e with e = s + kappa mod (q-1) (one
// kappa) and F_P only T^e at S^i with e = i: then so have X^s, the compositions and
// quotients of every level, row n with e = n + kappa.
std::uint64_t dilate_stride(int q, const Sequence& c, const SparsePolynomial& reversal) {
  if (q <= 2) return 1;
  const std::uint64_t g = static_cast<std::uint64_t>(q - 1);
  Grading input(g), divisor(g);
  for (std::uint64_t s = 0; s < c.size(); ++s) input.terms(s, c[s]);
  for (const SparseTerm& t : reversal) divisor.terms(t.exponent, t.coefficient);
  return input.kept() && divisor.kept() && divisor.class_of_terms() == 0 ? g : 1;
}

// The foot of the dense split of the composition: the first length reached from `count`
// by dividing by p (rounding up, as the split does) that is at most kDilateFoot, with the
// powers it needs, if these have at most kDilateFootTerms T-terms in all (else none: the
// splits go down to Horner).
void dilate_foot(DilateContext& x, const SparsePolynomial& reversal, int q, std::uint64_t count) {
  std::uint64_t foot = count;
  while (foot > kDilateFoot) foot = (foot + static_cast<std::uint64_t>(x.p) - 1) / static_cast<std::uint64_t>(x.p);
  // Each level's lengths are within one of count / p^k: allow for the largest.
  foot += 1;
  const SparsePolynomial g = divide_truncated(SparsePolynomial{SparseTerm{0, SparseTPoly{{0, 1}}}},
                                              series_power(reversal, q - 1, x.p, foot - 1), x.p, foot - 1);
  std::vector<std::vector<SparseTPoly>> powers;
  SparsePolynomial power{SparseTerm{0, SparseTPoly{{0, 1}}}};
  std::uint64_t terms = 0;
  for (std::uint64_t s = 0; s * x.norm < foot; ++s) {
    if (s > 0) power = multiply_truncated(power, g, x.p, foot - 1 - s * x.norm);
    std::vector<SparseTPoly> dense(foot - s * x.norm);
    for (const SparseTerm& t : power) {
      if (t.exponent >= dense.size()) break;
      terms += t.coefficient.size();
      dense[t.exponent] = t.coefficient;
    }
    if (terms > kDilateFootTerms) return;
    powers.push_back(std::move(dense));
  }
  x.foot = foot;
  x.powers = std::move(powers);
}

// P^k f(Pz) = P^k S^(m(Q-1)/(q-1)) F_P^-m Y, Y = sum_s c_s X^s with X = S^Q F_P^-(q-1).
SparsePolynomial dilated_part(const SparsePolynomial& f, const HeckePrime& prime, const std::vector<SparseTPoly>& l,
                              int weight, int m, std::uint64_t last_out, HeckeEvaluation method, unsigned jobs) {
  const int q = prime.q, p = prime.p;
  const std::uint64_t norm = prime_norm(q, prime.degree());
  const std::uint64_t lead = static_cast<std::uint64_t>(m) * ((norm - 1) / static_cast<std::uint64_t>(q - 1));
  if (lead > last_out) return {};
  const std::uint64_t top = last_out - lead;
  const SparsePolynomial reversal = carlitz_reversal(l, q);
  DilateContext x{p, norm, {}, 0, {}};
  for (int i = 0; i < p; ++i) x.divisors.push_back(series_power(reversal, (q - 1) * i, p, top));
  Sequence c(top / norm + 1);
  for (const SparseTerm& t : f) {
    if (t.exponent >= c.size()) break;
    c[t.exponent] = t.coefficient;
  }
  SparsePolynomial y;
  if (method == HeckeEvaluation::Automatic) method = dense_fit(q, c) ? HeckeEvaluation::DenseSplit : HeckeEvaluation::Split;
  if (method == HeckeEvaluation::DenseSplit && q <= 16) {
    std::vector<TRange> ranges(c.size());
    for (std::uint64_t s = 0; s < c.size(); ++s) ranges[s] = range_of(c[s]);
    DenseTRows rows(ranges, dilate_stride(q, c, reversal));
    for (std::uint64_t s = 0; s < c.size(); ++s) set_row(rows, s, c[s]);
    dilate_foot(x, reversal, q, top + 1);
    rows = compose_dense(rows, top + 1, x, jobs);
    if (m > 0) rows = divide_rows(rows, series_power(reversal, m, p, top), top + 1, p);
    const SparseTPoly factor = power(prime_polynomial(prime), static_cast<std::uint64_t>(weight), p);
    for (std::uint64_t n = 0; n < rows.size(); ++n)
      if (SparseTPoly row = sparse_row_times(rows, n, factor, p); !row.empty()) y.push_back({n + lead, std::move(row)});
    return y;
  } else {
    y = method == HeckeEvaluation::Direct ? compose_horner(c, top + 1, x) : compose_split(c, top + 1, x, jobs);
    if (!y.empty()) y = divide_truncated(y, series_power(reversal, m, p, top), p, top);
  }
  if (y.empty()) return {};
  return shifted(multiply_by_coefficient(y, power(prime_polynomial(prime), static_cast<std::uint64_t>(weight), p), p),
                 lead);
}

// The sum over f((z+b)/P) is P sum_r S^r E_r with E_r = sum_t x_(r+t) [w^t] R^(j_r), the
// j_r = j + (q-1) r running through an arithmetic progression.

struct TranslateContext {
  int q, p;
  std::uint64_t block;                  // deg R = (Q-1)/(q-1)
  SparsePolynomial quotient;            // R(w)
  std::vector<SparsePolynomial> small;  // R^0 .. R^(p-1)
  std::vector<SparsePolynomial> powers;  // R^0 .. R^((q-1) (direct_outputs + 1)), for the dense split
  std::uint64_t direct_outputs = 0;      // the dense split's foot
};

// Below this many outputs the progression is evaluated directly (measured on h~, q = 3, from
// S^6561: 48 against 6, 12, 24 and 96 gives T + 1 in 1.7 s against 2.7, 2.1, 2.0 and 1.6 s).
constexpr std::uint64_t kDirectOutputs = 48;

// The input of the translates at the top: the caller's coefficients, not copied.
using SequenceView = std::vector<const SparseTPoly*>;

const SparseTPoly& entry(const SequenceView& x, std::uint64_t s) { return s < x.size() && x[s] ? *x[s] : kEmpty; }

// E_0 .. E_(count-1) for j_r = first_j + (q-1) r directly: R^(j_r) kept sparse and raised
// by R^(q-1) from one r to the next; its degree in w, j_r (Q-1)/(q-1), reaches exactly the
// input the precision rule asks for, so nothing needs truncating.
template <typename Input>
Sequence translates_direct(const Input& x, std::uint64_t first_j, std::uint64_t count, const TranslateContext& c) {
  constexpr std::uint64_t kWhole = std::numeric_limits<std::uint64_t>::max();
  Sequence result(count);
  if (count == 0) return result;
  const SparsePolynomial step = series_power(c.quotient, c.q - 1, c.p, kWhole);
  SparsePolynomial r_power{SparseTerm{0, SparseTPoly{{0, 1}}}};
  for (SparsePolynomial square = c.quotient; first_j > 0;) {
    if (first_j & 1) r_power = multiply_truncated(r_power, square, c.p, kWhole);
    first_j >>= 1;
    if (first_j > 0) square = multiply_truncated(square, square, c.p, kWhole);
  }
  TTermAccumulator accumulator;
  for (std::uint64_t r = 0; r < count; ++r) {
    if (r > 0) r_power = multiply_truncated(r_power, step, c.p, kWhole);
    ProductSpan span;
    for (const SparseTerm& t : r_power) span.include(entry(x, r + t.exponent), t.coefficient);
    span.announce_to(accumulator);
    for (const SparseTerm& t : r_power) accumulator.add_product(entry(x, r + t.exponent), t.coefficient, c.p);
    result[r] = accumulator.take(c.p);
  }
  return result;
}

// The same by splitting the progression by r mod p. With r = r0 + p r', j_r = j0 + p J(r')
// where j0 = j_(r0) mod p and J(r') = (j_(r0) - j0)/p + (q-1) r', and R^(pJ) = sigma(R^J)(w^p)
// with sigma: T -> T^p on the coefficients. So E_r = sum_i Y_(r'+i) sigma([w^i] R^J) with
// Y_k = sum_l x_(r0 + pk + l) [w^l] R^j0, and writing Y_k = sum_(e<p) T^e sigma(Z_(e,k)),
// E_r = sum_e T^e sigma(E'_(e,r')) for the progressions E' of the Z_e: p^2 problems of a
// p-th of the length, the T-degrees divided by p.
template <typename Input>
Sequence translates_split(const Input& x, std::uint64_t first_j, std::uint64_t count, const TranslateContext& c,
                          unsigned jobs) {
  if (count <= kDirectOutputs) return translates_direct(x, first_j, count, c);
  const std::uint64_t p = static_cast<std::uint64_t>(c.p), step = static_cast<std::uint64_t>(c.q - 1);
  Sequence result(count);
  TTermAccumulator accumulator;
  // One residue r0 at a time: its p pieces together are about as large as x. They run side
  // by side, each with its share of the threads for its own split.
  for (std::uint64_t r0 = 0; r0 < p && r0 < count; ++r0) {
    const std::uint64_t j = first_j + step * r0, j0 = j % p, next_j = j / p;
    const std::uint64_t next_count = (count - 1 - r0) / p + 1;
    const std::uint64_t last_k = next_count - 1 + (next_j + step * (next_count - 1)) * c.block;
    const SparsePolynomial& low = c.small[j0];
    std::vector<Sequence> z(p, Sequence(last_k + 1)), out(p);
    for (std::uint64_t k = 0; k <= last_k; ++k) {
      ProductSpan span;
      for (const SparseTerm& t : low) span.include(entry(x, r0 + p * k + t.exponent), t.coefficient);
      span.announce_to(accumulator);
      for (const SparseTerm& t : low) accumulator.add_product(entry(x, r0 + p * k + t.exponent), t.coefficient, c.p);
      split_by_residue(accumulator.take(c.p), c.p, z, k);
    }
    const unsigned share = std::max(1u, jobs / static_cast<unsigned>(p));
    run_tasks(p, jobs, [&](std::size_t e) {
      out[e] = translates_split(z[e], next_j, next_count, c, share);
      z[e] = Sequence();  // release as soon as used
    });
    for (std::uint64_t e = 0; e < p; ++e)
      for (std::uint64_t i = 0; i < next_count; ++i) {
        if (out[e][i].empty()) continue;
        SparseTPoly up = lifted(out[e][i], c.p, e);
        SparseTPoly& target = result[r0 + p * i];
        target = target.empty() ? std::move(up) : add(target, up, c.p);
      }
  }
  return result;
}

// The same split in dense rows (dense_rows.h), for inputs whose coefficients are a good part
// full. Below direct_outputs outputs the progression is evaluated directly, from R^j computed
// once for all subproblems (at every level j_0 <= q-1, so the foot needs j <= (q-1)
// direct_outputs). The foot is kDenseDirectOutputs, raised by factors p up to kLargestFoot
// while the powers of R have at most kFootTerms T-terms each on average: rows there are
// short, and the split's cost per row, not its work, decides. Measured on h~, q = 3, from
// S^19683 (output S^6561), one thread: for P = T the foot 648 takes the translates in 1.0 s
// against 3.1 s with 24; for T + 1 and T^2 + 1 (denser powers) the foot stays 24, which
// beat 4, 12 and 48 there (from S^6561: T + 1 in 0.61 s against 1.00, 0.71 and 0.77 s).
constexpr std::uint64_t kDenseDirectOutputs = 24;
constexpr std::uint64_t kFootTerms = 128;
constexpr std::uint64_t kLargestFoot = 800;

// The range of sum_t x_(first + t) [w^t] power over the terms of `power`.
TRange dot_range(const DenseTRows& x, std::uint64_t first, const SparsePolynomial& power) {
  TRange range;
  for (const SparseTerm& t : power) {
    const std::uint64_t index = first + t.exponent;
    if (index >= x.size()) break;
    const TRange row = x.range(index), c = range_of(t.coefficient);
    if (!row.empty()) range.include({row.low + c.low, row.high + c.high});
  }
  return range;
}

// That sum into the accumulator, over the range dot_range gave.
const std::uint8_t* dot(const DenseTRows& x, std::uint64_t first, const SparsePolynomial& power, const TRange& range,
                        RowAccumulator& sum) {
  sum.start(range, x.stride());
  for (const SparseTerm& t : power) {
    const std::uint64_t index = first + t.exponent;
    if (index >= x.size()) break;
    sum.add(x.row(index), x.low(index), x.width(index), t.coefficient);
  }
  return sum.take();
}

DenseTRows translates_dense_direct(const DenseTRows& x, std::uint64_t first_j, std::uint64_t count,
                                   const TranslateContext& c) {
  const std::uint64_t step = static_cast<std::uint64_t>(c.q - 1);
  std::vector<TRange> ranges(count);
  for (std::uint64_t r = 0; r < count; ++r) ranges[r] = dot_range(x, r, c.powers[first_j + step * r]);
  DenseTRows result(ranges, x.stride());
  RowAccumulator sum(c.p);
  for (std::uint64_t r = 0; r < count; ++r) {
    if (ranges[r].empty()) continue;
    const std::uint8_t* values = dot(x, r, c.powers[first_j + step * r], ranges[r], sum);
    std::copy(values, values + result.width(r), result.row(r));
  }
  return result;
}

DenseTRows translates_dense(const DenseTRows& x, std::uint64_t first_j, std::uint64_t count, const TranslateContext& c,
                            unsigned jobs) {
  if (count <= c.direct_outputs) return translates_dense_direct(x, first_j, count, c);
  const std::uint64_t p = static_cast<std::uint64_t>(c.p), step = static_cast<std::uint64_t>(c.q - 1);
  std::vector<std::vector<DenseTRows>> out(p);
  RowAccumulator sum(c.p);
  for (std::uint64_t r0 = 0; r0 < p && r0 < count; ++r0) {
    const std::uint64_t j = first_j + step * r0, j0 = j % p, next_j = j / p;
    const std::uint64_t next_count = (count - 1 - r0) / p + 1;
    const std::uint64_t last_k = next_count - 1 + (next_j + step * (next_count - 1)) * c.block;
    const SparsePolynomial& low = c.small[j0];
    // Y_k = sum_l x_(r0 + pk + l) [w^l] R^j0 = sum_e T^e sigma(Z_(e,k)).
    std::vector<TRange> y_ranges(last_k + 1);
    std::vector<std::vector<TRange>> z_ranges(p, std::vector<TRange>(last_k + 1));
    for (std::uint64_t k = 0; k <= last_k; ++k) {
      y_ranges[k] = dot_range(x, r0 + p * k, low);
      for (std::uint64_t e = 0; e < p; ++e) z_ranges[e][k] = residue_range(y_ranges[k], e, p, x.stride());
    }
    std::vector<DenseTRows> z;
    for (std::uint64_t e = 0; e < p; ++e) z.emplace_back(z_ranges[e], x.stride());
    z_ranges.clear();
    // R^0 = 1: Y_k is x_(r0 + pk) itself.
    const bool unit = low.size() == 1 && low[0].coefficient == SparseTPoly{{0, 1}};
    for (std::uint64_t k = 0; k <= last_k; ++k) {
      const TRange& range = y_ranges[k];
      if (range.empty()) continue;
      const std::uint8_t* y = unit ? x.row(r0 + p * k) : dot(x, r0 + p * k, low, range, sum);
      for (std::uint64_t e = 0; e < p; ++e) gather_residue(y, range, e, p, z[e], k);
    }
    out[r0].resize(p);
    const unsigned share = std::max(1u, jobs / static_cast<unsigned>(p));
    run_tasks(p, jobs, [&](std::size_t e) {
      out[r0][e] = translates_dense(z[e], next_j, next_count, c, share);
      z[e] = DenseTRows();  // release as soon as used
    });
  }
  // E_(r0 + pi) = sum_e T^e sigma(E'_(e,i)): the residues e fill disjoint places.
  std::vector<TRange> ranges(count);
  for (std::uint64_t r0 = 0; r0 < p && r0 < count; ++r0)
    for (std::uint64_t e = 0; e < p; ++e)
      for (std::uint64_t i = 0; i < out[r0][e].size(); ++i) {
        const TRange o = out[r0][e].range(i);
        if (!o.empty()) ranges[r0 + p * i].include({e + p * o.low, e + p * o.high});
      }
  DenseTRows result(ranges, x.stride());
  for (std::uint64_t r0 = 0; r0 < p && r0 < count; ++r0)
    for (std::uint64_t e = 0; e < p; ++e) {
      const DenseTRows& part = out[r0][e];
      for (std::uint64_t i = 0; i < part.size(); ++i) lift_residue(part, i, e, p, result.row(r0 + p * i), ranges[r0 + p * i]);
      out[r0][e] = DenseTRows();
    }
  return result;
}

// The stride for the translates: q-1 where x_s has only T^e with e = s + kappa mod (q-1)
// (one kappa, checked by the caller with `input`) and R only T^e w^t with e + t the same
// mod q-1: then every Y_k, Z_e, E_r of every level is graded alike.
std::uint64_t translates_stride(int q, const Grading& input, const SparsePolynomial& quotient) {
  if (q <= 2) return 1;
  const std::uint64_t g = static_cast<std::uint64_t>(q - 1);
  Grading r(g);
  for (const SparseTerm& t : quotient) r.terms(t.exponent, t.coefficient, -1);
  return input.kept() && r.kept() ? g : 1;
}

TranslateContext translate_context(const HeckePrime& prime, const std::vector<SparseTPoly>& l) {
  const int q = prime.q, p = prime.p;
  TranslateContext context{q, p, (prime_norm(q, prime.degree()) - 1) / static_cast<std::uint64_t>(q - 1),
                           carlitz_quotient(l, q), {}, {}};
  for (int j = 0; j < p; ++j)
    context.small.push_back(series_power(context.quotient, j, p, std::numeric_limits<std::uint64_t>::max()));
  return context;
}

// The method for the translates of an input whose rows span `values` powers of T with
// `terms` terms in all.
HeckeEvaluation translates_method(HeckeEvaluation method, const HeckePrime& prime, std::uint64_t values,
                                  std::uint64_t terms) {
  if (method == HeckeEvaluation::Automatic) {
    // Sparse: for P = T every coefficient of R^j = (T + w)^j is a monomial, and the direct dot wins.
    method = dense_fit(prime.q, values, terms)                       ? HeckeEvaluation::DenseSplit
             : prime.coefficients == std::vector<std::uint8_t>{0, 1} ? HeckeEvaluation::Direct
                                                                    : HeckeEvaluation::Split;
  }
  return method == HeckeEvaluation::DenseSplit && prime.q > 16 ? HeckeEvaluation::Split : method;
}

// P sum_r S^(first + r) E_r from the E_r in dense rows.
SparsePolynomial translates_result(const DenseTRows& e, const HeckePrime& prime, std::uint64_t first) {
  const SparseTPoly prime_poly = prime_polynomial(prime);
  SparsePolynomial result;
  for (std::uint64_t r = 0; r < e.size(); ++r)
    if (SparseTPoly c = sparse_row_times(e, r, prime_poly, prime.p); !c.empty()) result.push_back({r + first, std::move(c)});
  return result;
}

// P sum_r S^(first + r) E_r from the E_r.
SparsePolynomial translates_result(const Sequence& e, const HeckePrime& prime, std::uint64_t first) {
  const SparseTPoly prime_poly = prime_polynomial(prime);
  SparsePolynomial result;
  for (std::uint64_t r = 0; r < e.size(); ++r) {
    SparseTPoly c = multiply(e[r], prime_poly, prime.p);
    if (!c.empty()) result.push_back({r + first, std::move(c)});
  }
  return result;
}

// The dense split from the input's rows (row s the coefficient of S^(first + s)).
DenseTRows translates_of_rows(const DenseTRows& x, TranslateContext& context, std::uint64_t first_j, std::uint64_t count,
                              unsigned jobs) {
  const std::uint64_t step = static_cast<std::uint64_t>(context.q - 1);
  // The foot: from kDenseDirectOutputs up by factors p while the powers of R stay small.
  context.powers.push_back(context.small[0]);
  std::uint64_t terms = 1;
  // Whether R^0 .. R^((q-1) (outputs + 1)) are all there, computed until they are or (if
  // `bounded`) until their terms exceed kFootTerms a power.
  const auto extend_to = [&](std::uint64_t outputs, bool bounded) {
    while (context.powers.size() <= step * (outputs + 1)) {
      context.powers.push_back(multiply_truncated(context.powers.back(), context.quotient, context.p,
                                                  std::numeric_limits<std::uint64_t>::max()));
      for (const SparseTerm& t : context.powers.back()) terms += t.coefficient.size();
      if (bounded && terms > kFootTerms * context.powers.size()) return false;
    }
    return true;
  };
  // No more powers than the outputs need: a foot of `count` evaluates all directly.
  context.direct_outputs = std::min(kDenseDirectOutputs, count);
  extend_to(context.direct_outputs, false);
  while (context.direct_outputs < count && context.direct_outputs * context.p <= kLargestFoot) {
    const std::uint64_t next = std::min(context.direct_outputs * context.p, count);
    if (!extend_to(next, true)) break;
    context.direct_outputs = next;
  }
  return translates_dense(x, first_j, count, context, jobs);
}

// The first power of the input the translates read (j_0 = -1 for m = 0), and the first j.
std::uint64_t translates_first(int m) { return m == 0 ? 1 : 0; }
std::uint64_t translates_first_j(int q, int m) {
  return static_cast<std::uint64_t>(m - 1 + (q - 1) * static_cast<int>(translates_first(m)));
}

SparsePolynomial translated_part(const SparsePolynomial& f, const HeckePrime& prime, const std::vector<SparseTPoly>& l,
                                 int m, std::uint64_t last_out, HeckeEvaluation method, unsigned jobs) {
  const int q = prime.q;
  const std::uint64_t first = translates_first(m);
  if (first > last_out) return {};
  TranslateContext context = translate_context(prime, l);
  const std::uint64_t need = hecke_input_needed(q, prime.degree(), m, last_out);
  SequenceView x(need + 1 - first, nullptr);
  for (const SparseTerm& t : f) {
    if (t.exponent > need) break;
    if (t.exponent >= first) x[t.exponent - first] = &t.coefficient;
  }
  const std::uint64_t first_j = translates_first_j(q, m), count = last_out - first + 1;
  std::vector<TRange> ranges(x.size());
  std::uint64_t values = 0, terms = 0;
  for (std::uint64_t s = 0; s < x.size(); ++s)
    if (x[s]) {
      ranges[s] = range_of(*x[s]);
      values += ranges[s].width();
      terms += x[s]->size();
    }
  method = translates_method(method, prime, values, terms);
  Sequence e;
  if (method == HeckeEvaluation::DenseSplit) {
    Grading grading(static_cast<std::uint64_t>(std::max(q - 1, 1)));
    for (std::uint64_t s = 0; s < x.size(); ++s)
      if (x[s]) grading.terms(s, *x[s]);
    DenseTRows dense(ranges, translates_stride(q, grading, context.quotient));
    ranges = std::vector<TRange>();
    for (std::uint64_t s = 0; s < x.size(); ++s)
      if (x[s]) set_row(dense, s, *x[s]);
    return translates_result(translates_of_rows(dense, context, first_j, count, jobs), prime, first);
  } else {
    e = method == HeckeEvaluation::Split ? translates_split(x, first_j, count, context, jobs)
                                         : translates_direct(x, first_j, count, context);
  }
  return translates_result(e, prime, first);
}

// The same for an input as the files hold it, read into the dense rows without the sparse copy.
SparsePolynomial translated_part(const Series& f, const HeckePrime& prime, const std::vector<SparseTPoly>& l, int m,
                                 std::uint64_t last_out, HeckeEvaluation method, unsigned jobs) {
  const int q = prime.q;
  const std::uint64_t first = translates_first(m);
  if (first > last_out) return {};
  const std::uint64_t need = hecke_input_needed(q, prime.degree(), m, last_out);
  const SeriesTerm* begin = f.data();
  const SeriesTerm* end = begin + f.size();
  while (begin != end && begin->power < first) ++begin;
  const SeriesTerm* stop = begin;
  std::uint64_t values = 0, terms = 0;
  for (; stop != end && stop->power <= need; ++stop) {
    const auto& exponents = stop->coefficient.exponents;
    values += exponents.back() - exponents.front() + 1;
    terms += exponents.size();
  }
  method = translates_method(method, prime, values, terms);
  if (method != HeckeEvaluation::DenseSplit) return translated_part(from_series(Series(begin, stop)), prime, l, m, last_out, method, jobs);
  std::vector<TRange> ranges(need + 1 - first);
  Grading grading(static_cast<std::uint64_t>(std::max(q - 1, 1)));
  for (const SeriesTerm* t = begin; t != stop; ++t) {
    ranges[t->power - first] = {t->coefficient.exponents.front(), t->coefficient.exponents.back()};
    for (const std::uint32_t e : t->coefficient.exponents) grading.term(t->power - first, e);
  }
  TranslateContext context = translate_context(prime, l);
  DenseTRows dense(ranges, translates_stride(q, grading, context.quotient));
  ranges = std::vector<TRange>();
  const std::uint64_t stride = dense.stride();
  const auto fill = [&](auto place) {
    for (const SeriesTerm* t = begin; t != stop; ++t) {
      std::uint8_t* row = dense.row(t->power - first);
      const std::uint64_t low = t->coefficient.exponents.front();
      for (std::size_t i = 0; i < t->coefficient.exponents.size(); ++i)
        row[place(t->coefficient.exponents[i] - low)] = t->coefficient.coefficients[i];
    }
  };
  // The grading checked above puts every term on the stride.
  if (stride == 2) fill([](std::uint64_t offset) { return offset >> 1; });
  else fill([stride](std::uint64_t offset) { return offset / stride; });
  return translates_result(translates_of_rows(dense, context, translates_first_j(q, m), last_out - first + 1, jobs),
                           prime, first);
}

// The translates from the input's rows in the file's powers (row s: power s + shift of f).
SparsePolynomial translated_rows(DenseTRows& rows, std::uint64_t shift, const HeckePrime& prime,
                                 const std::vector<SparseTPoly>& l, int m, std::uint64_t last_out, unsigned jobs) {
  const int q = prime.q;
  const std::uint64_t first = translates_first(m);
  if (first > last_out) return {};
  const std::uint64_t need = hecke_input_needed(q, prime.degree(), m, last_out);
  rows.reindex(static_cast<std::int64_t>(first) - static_cast<std::int64_t>(shift), need + 1 - first);
  TranslateContext context = translate_context(prime, l);
  return translates_result(translates_of_rows(rows, context, translates_first_j(q, m), last_out - first + 1, jobs),
                           prime, first);
}

}  // namespace

// f(step) with the stride as a constant of the compiler's for the strides q - 1 of q = 2 to 5
// (a 32-bit division otherwise), for the loops over every term of a file.
template <typename F>
bool with_stride(std::uint64_t g, const F& f) {
  switch (g) {
    case 1: return f(std::integral_constant<std::uint32_t, 1>{});
    case 2: return f(std::integral_constant<std::uint32_t, 2>{});
    case 3: return f(std::integral_constant<std::uint32_t, 3>{});
    case 4: return f(std::integral_constant<std::uint32_t, 4>{});
    default: return f(static_cast<std::uint32_t>(g));
  }
}

HeckeInputRows::HeckeInputRows(const HeckePrime& prime) : rows_(std::make_unique<DenseTRows>()), q_(prime.q) {
  const int q = prime.q;
  if (q > 16) {
    usable_ = false;
    return;
  }
  // The stride translated_part takes for a graded input (one class of e - s).
  const SparsePolynomial quotient = carlitz_quotient(carlitz_module_coefficients(prime), q);
  stride_ = translates_stride(q, Grading(static_cast<std::uint64_t>(std::max(q - 1, 1))), quotient);
  *rows_ = DenseTRows(std::vector<TRange>{}, stride_);
}

HeckeInputRows::HeckeInputRows(HeckeInputRows&&) noexcept = default;
HeckeInputRows& HeckeInputRows::operator=(HeckeInputRows&&) noexcept = default;
HeckeInputRows::~HeckeInputRows() = default;

void HeckeInputRows::reserve(std::uint64_t values) {
  if (usable_) rows_->reserve_values(static_cast<std::size_t>(values));
}

void HeckeInputRows::add(const SeriesTerm& term) {
  if (!usable_) return;
  const std::vector<std::uint32_t>& exponents = term.coefficient.exponents;
  const std::uint64_t low = exponents.front(), high = exponents.back();
  const std::uint64_t g = stride_;
  const std::uint32_t first = exponents.front();
  if (g > 1) {
    const std::uint64_t r = (low % g + g - term.power % g) % g;
    if (!seen_) class_ = r, seen_ = true;
    if (r != class_ || !with_stride(g, [&](auto step) {
          bool on = true;
          for (const std::uint32_t e : exponents) on &= (e - first) % step == 0;
          return on;
        })) {
      usable_ = false;
      *rows_ = DenseTRows();  // the caller reads the series instead
      return;
    }
  }
  while (rows_->size() < term.power) rows_->append_row(0, 0);
  values_ += high - low + 1;
  terms_ += exponents.size();
  std::uint8_t* row = rows_->append_row(low, static_cast<std::size_t>((high - low) / g + 1));
  const std::uint8_t* c = term.coefficient.coefficients.data();
  with_stride(g, [&](auto step) {
    for (std::size_t i = 0; i < exponents.size(); ++i) row[(exponents[i] - first) / step] = c[i];
    return true;
  });
}

bool HeckeInputRows::usable() const { return usable_ && dense_fit(q_, values_, terms_); }

SparseTPoly prime_polynomial(const HeckePrime& prime) {
  SparseTPoly poly;
  for (std::size_t i = 0; i < prime.coefficients.size(); ++i)
    if (prime.coefficients[i] != 0) poly.push_back({static_cast<std::uint32_t>(i), prime.coefficients[i]});
  return poly;
}

std::vector<SparseTPoly> carlitz_module_coefficients(const HeckePrime& prime) {
  const int d = prime.degree();
  const auto c = carlitz_coefficients(prime.q, prime.p, d);
  std::vector<SparseTPoly> l(d + 1);
  for (int j = 0; j <= d; ++j)
    for (int i = 0; i <= j; ++i) l[i] = add(l[i], scale(c[j][i], prime.coefficients[j], prime.p), prime.p);
  return l;
}

SparseTPoly power(const SparseTPoly& c, std::uint64_t e, int p) {
  SparseTPoly result{{0, 1}}, square = c;
  for (; e > 0; e >>= 1) {
    if (e & 1) result = multiply(result, square, p);
    if (e > 1) square = multiply(square, square, p);
  }
  return result;
}

std::uint64_t hecke_input_needed(int q, int degree, int m, std::uint64_t last_out) {
  check_type(q, m);
  const std::uint64_t norm = prime_norm(q, degree);
  const std::uint64_t block = (norm - 1) / static_cast<std::uint64_t>(q - 1);
  const std::uint64_t main = checked_product(last_out, norm);
  if (m == 0) return main >= block ? main - block : 0;
  const std::uint64_t extra = checked_product(static_cast<std::uint64_t>(m - 1), block);
  if (main > kLimit - extra) throw std::overflow_error("precision exceeds 2^63");
  return main + extra;
}

std::optional<std::uint64_t> hecke_output_reach(int q, int degree, int m, std::uint64_t last_in) {
  check_type(q, m);
  const std::uint64_t norm = prime_norm(q, degree);
  const std::uint64_t block = (norm - 1) / static_cast<std::uint64_t>(q - 1);
  if (m == 0) return (last_in + block) / norm;
  const std::uint64_t extra = checked_product(static_cast<std::uint64_t>(m - 1), block);
  if (last_in < extra) return std::nullopt;
  return (last_in - extra) / norm;
}

namespace {

void check_request(const HeckePrime& prime, int weight, int m, std::uint64_t last_out) {
  check_type(prime.q, m);
  if (weight < 0) throw std::invalid_argument("weight must be non-negative");
  hecke_input_needed(prime.q, prime.degree(), m, last_out);  // throws if it cannot be represented
}

}  // namespace

SparsePolynomial apply_hecke(const SparsePolynomial& f, const HeckePrime& prime, int weight, int m,
                             std::uint64_t last_out, HeckeEvaluation method, unsigned jobs) {
  check_request(prime, weight, m, last_out);
  const auto l = carlitz_module_coefficients(prime);
  return add_series(dilated_part(f, prime, l, weight, m, last_out, method, jobs),
                    translated_part(f, prime, l, m, last_out, method, jobs), prime.p);
}

SparsePolynomial apply_hecke_series(const Series& f, const HeckePrime& prime, int weight, int m, std::uint64_t last_out,
                             HeckeEvaluation method, unsigned jobs) {
  check_request(prime, weight, m, last_out);
  const auto l = carlitz_module_coefficients(prime);
  // P^k f(Pz) reads the input only through S^(last_out / Q).
  const std::uint64_t head_last = last_out / prime_norm(prime.q, prime.degree());
  const auto head_end = std::find_if(f.begin(), f.end(), [&](const SeriesTerm& t) { return t.power > head_last; });
  const SparsePolynomial head = from_series(Series(f.begin(), head_end));
  return add_series(dilated_part(head, prime, l, weight, m, last_out, method, jobs),
                    translated_part(f, prime, l, m, last_out, method, jobs), prime.p);
}

SparsePolynomial apply_hecke_rows(const Series& head, HeckeInputRows rows, std::uint64_t shift, const HeckePrime& prime,
                                  int weight, int m, std::uint64_t last_out, unsigned jobs) {
  if (!rows.usable()) throw std::logic_error("T_P from input rows that the dense split does not take");
  check_request(prime, weight, m, last_out);
  const auto l = carlitz_module_coefficients(prime);
  const std::uint64_t head_last = last_out / prime_norm(prime.q, prime.degree());
  const auto head_end = std::find_if(head.begin(), head.end(), [&](const SeriesTerm& t) { return t.power > head_last; });
  const SparsePolynomial f = from_series(Series(head.begin(), head_end));
  SparsePolynomial dilated = dilated_part(f, prime, l, weight, m, last_out, HeckeEvaluation::Automatic, jobs);
  return add_series(dilated, translated_rows(*rows.rows_, shift, prime, l, m, last_out, jobs), prime.p);
}

}  // namespace vgen
