// FLINT ends the process with abort() when an allocation fails, after a note on standard
// output. Programs that promise a message and no partial file put their own handler there.
#ifndef VELKOR_MATH_PRODUCTS_FLINT_MEMORY_H
#define VELKOR_MATH_PRODUCTS_FLINT_MEMORY_H

namespace vgen {

// From now on every allocation FLINT makes that fails calls `exhausted`, which must not
// return (FLINT cannot go on without the memory, nor be unwound by an exception).
void on_flint_memory_exhaustion(void (*exhausted)());

}  // namespace vgen

#endif
