#include "test_allocator.h"

#include <cstddef>
#include <new>

namespace {

long call_count = 0;
long calls_until_failure = 0;  // 0: no failure planned
bool fail_empty = false;

bool should_fail(std::size_t size) {
  ++call_count;
  if (fail_empty && size == 0) return true;
  return calls_until_failure > 0 && --calls_until_failure == 0;
}

}  // namespace

namespace test_allocator {

long calls() { return call_count; }
void fail_call(long n) { calls_until_failure = n; }
void fail_empty_requests(bool on) { fail_empty = on; }

}  // namespace test_allocator

// The memory itself comes from the ordinary operators, so that the matching
// delete (and a sanitizer's bookkeeping) stays the library's own.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (should_fail(size)) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (should_fail(size)) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
