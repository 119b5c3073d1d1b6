#include "math/products/flint_memory.h"

#include <cstdlib>

#include <flint/flint.h>

namespace vgen {
namespace {

void (*exhaustion_handler)() = nullptr;

// A null answer to a request of no bytes is no failure.
void* checked(void* memory, std::size_t bytes) {
  if (!memory && bytes > 0) exhaustion_handler();
  return memory;
}

void* allocate(std::size_t bytes) { return checked(std::malloc(bytes), bytes); }
void* allocate_zeroed(std::size_t count, std::size_t bytes) {
  return checked(std::calloc(count, bytes), count * bytes);
}
void* reallocate(void* memory, std::size_t bytes) { return checked(std::realloc(memory, bytes), bytes); }

}  // namespace

void on_flint_memory_exhaustion(void (*exhausted)()) {
  exhaustion_handler = exhausted;
  __flint_set_memory_functions(allocate, allocate_zeroed, reallocate, std::free);
}

}  // namespace vgen
