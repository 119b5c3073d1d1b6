// A replacement of the global nothrow operator new and new[] (the only allocation
// the viewer makes) that counts every call and fails on demand.
#ifndef VELKOR_TEST_ALLOCATOR_H
#define VELKOR_TEST_ALLOCATOR_H

namespace test_allocator {

// Number of nothrow allocation calls since the program started.
long calls();

// The n-th nothrow allocation from now on returns null (1: the next one); 0: none fails.
void fail_call(long n);

// While on, every nothrow request of zero bytes returns null, as a strict allocator may.
void fail_empty_requests(bool on);

// Counts the nothrow allocations made during its lifetime.
class Counter {
 public:
  Counter() : start_(calls()) {}
  long count() const { return calls() - start_; }

 private:
  long start_;
};

}  // namespace test_allocator

#endif
