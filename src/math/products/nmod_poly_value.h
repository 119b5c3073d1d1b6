// nmod_poly_t (FLINT) as a C++ value, for the sources that work with it.
#ifndef VELKOR_MATH_PRODUCTS_NMOD_POLY_VALUE_H
#define VELKOR_MATH_PRODUCTS_NMOD_POLY_VALUE_H

#include <flint/nmod_poly.h>

namespace vgen {

class NmodPoly {
 public:
  explicit NmodPoly(mp_limb_t p) { nmod_poly_init(v_, p); }
  ~NmodPoly() { nmod_poly_clear(v_); }
  NmodPoly(const NmodPoly& other) {
    nmod_poly_init_mod(v_, other.v_->mod);
    nmod_poly_set(v_, other.v_);
  }
  NmodPoly(NmodPoly&& other) noexcept {
    nmod_poly_init_mod(v_, other.v_->mod);
    nmod_poly_swap(v_, other.v_);
  }
  NmodPoly& operator=(const NmodPoly& other) {
    if (this != &other) nmod_poly_set(v_, other.v_);
    return *this;
  }
  NmodPoly& operator=(NmodPoly&& other) noexcept {
    nmod_poly_swap(v_, other.v_);
    return *this;
  }
  nmod_poly_struct* get() { return v_; }
  const nmod_poly_struct* get() const { return v_; }
  slong degree() const { return nmod_poly_degree(v_); }
  bool zero() const { return nmod_poly_is_zero(v_) != 0; }

 private:
  nmod_poly_t v_;
};

}  // namespace vgen

#endif
