// Large working arrays (the transform grids, the graded series) mapped directly, in
// pages of 4 KB (large_allocation.cpp says why not in huge pages), and given back to
// the system by a thread of their own. Smaller arrays come from operator new as usual.
#ifndef VELKOR_MATH_TRANSFORM_LARGE_ALLOCATION_H
#define VELKOR_MATH_TRANSFORM_LARGE_ALLOCATION_H

#include <cstddef>

namespace vgen {

// `bytes` of uninitialised memory (std::bad_alloc if none); released by release_large
// with the same size. `huge_pages`: the caller's wish, for a grid that several threads
// fault in, which the system is asked to back with huge pages where that pays.
// Mapping anew first waits until the mappings released before are gone.
void* allocate_large(std::size_t bytes, bool huge_pages);
void release_large(void* memory, std::size_t bytes) noexcept;
// Waits until every large mapping released so far is returned to the system.
void wait_for_large_releases();

}  // namespace vgen

#endif
