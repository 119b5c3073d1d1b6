// Large working arrays (the transform grids, the graded series) mapped so that the
// system may back them with transparent huge pages: a first touch then faults in 2 MB
// at a time instead of 4 KB. Page faults on fresh grids cost about as much as the
// arithmetic on them and serialise threads in the kernel. Smaller arrays come from
// operator new as usual.
#ifndef VELKOR_GENERATOR_MATH_LARGE_ALLOCATION_H
#define VELKOR_GENERATOR_MATH_LARGE_ALLOCATION_H

#include <cstddef>

namespace vgen {

// `bytes` of uninitialised memory (std::bad_alloc if none); released by
// release_large with the same size.
void* allocate_large(std::size_t bytes);
void release_large(void* memory, std::size_t bytes) noexcept;

}  // namespace vgen

#endif
