#include "math/forms/forms_transform.h"

#include <algorithm>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "math/forms/forms.h"
#include "math/forms/forms_sparse.h"
#include "math/products/series_arithmetic.h"

namespace vgen {
namespace {

std::uint64_t shorter(std::uint64_t last, int q, int times) {
  for (int i = 0; i < times; ++i) last /= static_cast<std::uint64_t>(q);
  return last;
}

GradedSeries graded(const SparsePolynomial& f, int q, int p, std::uint64_t last, unsigned jobs) {
  return to_graded(f, q, p, last, jobs, kFormsBasis);
}

// f^e modulo S^(last+1), by repeated squaring; e >= 1.
GradedSeries graded_power(GradedSeries f, int e, std::uint64_t last, unsigned jobs) {
  GradedSeries result;
  bool have_result = false;
  for (; e > 0; e >>= 1) {
    if (e & 1) {
      result = have_result ? multiply_transform(result, f, 0, last, jobs) : f;
      have_result = true;
    }
    if (e > 1) f = multiply_transform(f, f, 0, last, jobs);
  }
  return result;
}

// The factors every form shares, in the graded layout: U and V = U^(q-1) up to S^last;
// and U below the switch-over (at most to S^floor(last/q)) in the sparse layout, for the
// sparse quotient of the shortest U^-1 (all the forms need of U's sparse terms once U is
// graded: a quarter of them up to S^(last/2) for q = 2 would be 1.2 GB at S^65536).
struct Factors {
  int q, p;
  unsigned jobs;
  GradedSeries u, v;
  SparsePolynomial short_u;
};

Factors graded_factors(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs) {
  Factors f{q, p, jobs, graded(u, q, p, last, jobs), {}, {}};
  const std::uint64_t short_last = std::min(shorter(last, q, 1), transform_switch_over(q));
  for (const SparseTerm& t : u) {
    if (t.exponent > short_last) break;
    f.short_u.push_back(t);
  }
  return f;
}

// U's terms are one small vector per power of S, most of them in the heap: freed, they
// stay mapped (4.8 GB at S^65536 for q = 2) unless the heap is trimmed, and the products
// after them map their grids beside. Under AddressSanitizer its own allocator serves
// malloc: glibc's heap holds nothing to trim, and is first set up by the trim itself, which
// races with the same set-up on another thread (a crash seen in catalogue generation).
#if defined(__SANITIZE_ADDRESS__)
#define VELKOR_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELKOR_OWN_ALLOCATOR 1
#endif
#endif
void give_back_free_heap() {
#if defined(__GLIBC__) && !defined(VELKOR_OWN_ALLOCATOR)
  malloc_trim(0);
#endif
}

// For q = 2, V = U, and no form needs U beside V.
void raise_to_v(Factors& f, std::uint64_t last) {
  if (f.q == 2) {
    f.v = std::move(f.u);
    f.u = GradedSeries();
  } else {
    f.v = graded_power(f.u, f.q - 1, last, f.jobs);
  }
}

Factors factors(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs) {
  Factors f = graded_factors(u, q, p, last, jobs);
  raise_to_v(f, last);
  return f;
}

// The same from a U the caller gives up: it is released once graded, before the products.
Factors factors(SparsePolynomial&& u, int q, int p, std::uint64_t last, unsigned jobs) {
  Factors f = graded_factors(u, q, p, last, jobs);
  SparsePolynomial().swap(u);
  give_back_free_heap();
  raise_to_v(f, last);
  return f;
}

// U^-1 = V Frob(U^-1), the shorter U^-1 the same way down to the switch-over, where the
// sparse quotient takes over.
GradedSeries inverse_graded(const Factors& f, std::uint64_t last) {
  if (last < transform_switch_over(f.q))
    return graded(inverse_product_sparse(f.short_u, f.p, last), f.q, f.p, last, f.jobs);
  const GradedSeries shorter_inverse = inverse_graded(f, shorter(last, f.q, 1));
  return multiply_transform(f.v, shorter_inverse, 1, last, f.jobs);
}

// The factors of each form's last product: a * Frob(b), modulo S^(last+1).
struct LastProduct {
  GradedSeries a, b;
  bool b_is_a = false;  // h~ = V Frob(V): one series for both
  const GradedSeries& second() const { return b_is_a ? a : b; }
};

LastProduct h_tilde_factors(Factors f) { return {std::move(f.v), GradedSeries(), true}; }

// U^-1 = U^(q-1) U^-q = V Frob(U^-1): a factor split q-fold, as for h~, and no h~ needed.
LastProduct inverse_factors(Factors f, std::uint64_t last) {
  GradedSeries shorter_inverse = inverse_graded(f, shorter(last, f.q, 1));
  return {std::move(f.v), std::move(shorter_inverse), false};
}

// Delta~ = U Frob(Z), Z = h~ Frob(U^-1) modulo S^(floor(last/q)+1).
LastProduct delta_factors(Factors f, std::uint64_t last) {
  const std::uint64_t z_last = shorter(last, f.q, 1);
  const GradedSeries h = multiply_transform(f.v, f.v, 1, z_last, f.jobs);
  GradedSeries z = multiply_transform(h, inverse_graded(f, shorter(last, f.q, 2)), 1, z_last, f.jobs);
  return {std::move(f.u), std::move(z), false};
}

template <class U>
GradedSeries h_tilde_of(U&& u, int q, int p, std::uint64_t last, unsigned jobs) {
  const TransformBufferScope keep_grids;
  const LastProduct f = h_tilde_factors(factors(std::forward<U>(u), q, p, last, jobs));
  return multiply_transform(f.a, f.second(), 1, last, jobs);
}

template <class U>
GradedSeries inverse_product_of(U&& u, int q, int p, std::uint64_t last, unsigned jobs) {
  const TransformBufferScope keep_grids;
  const LastProduct f = inverse_factors(factors(std::forward<U>(u), q, p, last, jobs), last);
  return multiply_transform(f.a, f.second(), 1, last, jobs);
}

template <class U>
GradedSeries delta_tilde_of(U&& u, int q, int p, std::uint64_t last, unsigned jobs) {
  if (q == 2) return h_tilde_of(std::forward<U>(u), q, p, last, jobs);  // (q^2-1)(q-1) = q^2-1
  const TransformBufferScope keep_grids;
  const LastProduct f = delta_factors(factors(std::forward<U>(u), q, p, last, jobs), last);
  return multiply_transform(f.a, f.second(), 1, last, jobs);
}

}  // namespace

GradedSeries q_minus_1_power_transform(const SparsePolynomial& u, int q, int p, std::uint64_t last,
                                       unsigned jobs) {
  const TransformBufferScope keep_grids;
  return graded_power(graded(u, q, p, last, jobs), q - 1, last, jobs);
}

GradedSeries h_tilde_transform(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs) {
  return h_tilde_of(u, q, p, last, jobs);
}
GradedSeries h_tilde_transform(SparsePolynomial&& u, int q, int p, std::uint64_t last, unsigned jobs) {
  return h_tilde_of(std::move(u), q, p, last, jobs);
}

GradedSeries inverse_product_transform(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs) {
  return inverse_product_of(u, q, p, last, jobs);
}
GradedSeries inverse_product_transform(SparsePolynomial&& u, int q, int p, std::uint64_t last, unsigned jobs) {
  return inverse_product_of(std::move(u), q, p, last, jobs);
}

GradedSeries delta_tilde_transform(const SparsePolynomial& u, int q, int p, std::uint64_t last, unsigned jobs) {
  return delta_tilde_of(u, q, p, last, jobs);
}
GradedSeries delta_tilde_transform(SparsePolynomial&& u, int q, int p, std::uint64_t last, unsigned jobs) {
  return delta_tilde_of(std::move(u), q, p, last, jobs);
}

ProductPiece h_tilde_piece(const SparsePolynomial& u, int q, int p, std::uint64_t last,
                           std::size_t groups, std::size_t group, unsigned jobs) {
  const TransformBufferScope keep_grids;
  const LastProduct f = h_tilde_factors(factors(u, q, p, last, jobs));
  return product_piece(f.a, f.second(), 1, last, groups, group, jobs);
}

ProductPiece inverse_product_piece(const SparsePolynomial& u, int q, int p, std::uint64_t last,
                                   std::size_t groups, std::size_t group, unsigned jobs) {
  const TransformBufferScope keep_grids;
  const LastProduct f = inverse_factors(factors(u, q, p, last, jobs), last);
  return product_piece(f.a, f.second(), 1, last, groups, group, jobs);
}

ProductPiece delta_tilde_piece(const SparsePolynomial& u, int q, int p, std::uint64_t last,
                               std::size_t groups, std::size_t group, unsigned jobs) {
  const TransformBufferScope keep_grids;
  if (q == 2) return h_tilde_piece(u, q, p, last, groups, group, jobs);
  const LastProduct f = delta_factors(factors(u, q, p, last, jobs), last);
  return product_piece(f.a, f.second(), 1, last, groups, group, jobs);
}

SparsePolynomial multiply_twisted_transform(const SparsePolynomial& a, const SparsePolynomial& b, int twist,
                                            int q, int p, std::uint64_t last, unsigned jobs) {
  const std::uint64_t short_last = shorter(last, q, twist);
  for (GradedBasis basis : {kFormsBasis, GradedBasis::T}) {
    GradedSeries graded_a, graded_b;
    try {
      graded_a = to_graded(a, q, p, last, jobs, basis);
      graded_b = to_graded(b, q, p, short_last, jobs, basis);
    } catch (const std::invalid_argument&) {
      if (basis == GradedBasis::T) throw;
      continue;
    }
    return to_sparse(multiply_transform(graded_a, graded_b, twist, last, jobs), jobs);
  }
  throw std::logic_error("multiply_twisted_transform: no basis");
}

}  // namespace vgen
