#include "math/transform/large_allocation.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace vgen {
namespace {

constexpr std::size_t kMappedFrom = std::size_t{4} << 20;  // below this, the heap

#if defined(__linux__)
// Whether a caller's wish for huge pages is passed on (MADV_HUGEPAGE). Not on the
// machines measured: a fresh huge page there costs about 15 ms per MB to hand out (the
// host backs it anew; 1 GB touched by one thread took 13 to 16 s of system time, in
// 4 KB pages 0.6 s), and the transforms ran no faster in huge pages. Side by side,
// h~ for q = 3 at S^59049 on 8 threads (forms_transform_benchmark, two rounds): 6.3
// and 8.9 s wall, 9.6 and 32 s system with them; 5.7 and 5.1 s, 6.5 and 6.4 s without.
constexpr bool kPassOnHugePages = false;

// Returning a large mapping to the system zaps its pages, a few tenths of a second per
// GB on one thread. A thread of its own does that, so that the grids and series given
// back at the end of a computation go while its result is written. A new mapping waits
// until the memory given back before it is gone: the peak stays what it was.
class Releaser {
 public:
  // false if the memory could not be handed over (no thread, or another process after fork).
  bool release(void* memory, std::size_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!start(lock)) return false;
    try {
      pending_.emplace_back(memory, bytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
    wake_.notify_one();
    return true;
  }

  // Waits until everything handed over is unmapped.
  void wait_until_released() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (owner_ != ::getpid()) return;
    done_.wait(lock, [&] { return pending_.empty() && !busy_; });
  }

 private:
  bool start(std::unique_lock<std::mutex>&) {
    if (owner_ == ::getpid()) return true;
    if (owner_ != 0) return false;  // started by the parent of a fork: no thread here
    try {
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    owner_ = ::getpid();
    // A fork while the thread holds the lock would leave it locked in the child for good.
    forking_ = this;
    ::pthread_atfork([] { forking_->mutex_.lock(); }, [] { forking_->mutex_.unlock(); },
                     [] { forking_->mutex_.unlock(); });
    return true;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !pending_.empty(); });
      std::vector<std::pair<void*, std::size_t>> batch;
      batch.swap(pending_);
      busy_ = true;
      lock.unlock();
      for (const auto& [memory, bytes] : batch) munmap(memory, bytes);
      lock.lock();
      busy_ = false;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::pair<void*, std::size_t>> pending_;
  bool busy_ = false;
  pid_t owner_ = 0;  // the process whose thread runs, 0 before the first release
  static inline Releaser* forking_ = nullptr;
};

// Never destroyed: its thread may still be unmapping when the program exits.
Releaser& releaser() {
  static Releaser* const instance = new Releaser;
  return *instance;
}
#endif

}  // namespace

void* allocate_large(std::size_t bytes, [[maybe_unused]] bool huge_pages) {
#if defined(__linux__)
  if (bytes >= kMappedFrom) {
    releaser().wait_until_released();
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    if (kPassOnHugePages && huge_pages) madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: without them all still works
    return memory;
  }
#endif
  return ::operator new(bytes);
}

void release_large(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
#if defined(__linux__)
  if (bytes >= kMappedFrom) {
    if (!releaser().release(memory, bytes)) munmap(memory, bytes);
    return;
  }
#endif
  ::operator delete(memory);
}

void wait_for_large_releases() {
#if defined(__linux__)
  releaser().wait_until_released();
#endif
}

}  // namespace vgen
