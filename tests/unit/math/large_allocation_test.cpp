// Large allocations: given back to the system by a thread of their own, never held
// beside a new mapping, and usable in a child after fork.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "math/transform/large_allocation.h"

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// The resident memory of this process.
std::size_t resident_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long size = 0, resident = 0;
  if (statm) {
    if (std::fscanf(statm, "%lu %lu", &size, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void* touched(std::size_t bytes) {
  void* memory = vgen::allocate_large(bytes, true);
  std::memset(memory, 1, bytes);
  return memory;
}

TEST(LargeAllocation, ReleasedMemoryGoesBackToTheSystem) {
  // Below 4 MiB the heap serves, and whether it gives memory back is the heap's affair
  // (a sanitizer's allocator keeps freed blocks in quarantine): only mappings are held to it.
  for (std::size_t bytes : {MiB, 4 * MiB, 96 * MiB + 5}) {
    const bool mapped = bytes >= 4 * MiB;
    vgen::wait_for_large_releases();
    const std::size_t before = resident_bytes();
    void* memory = touched(bytes);
    if (mapped) {
      EXPECT_GE(resident_bytes(), before + bytes - MiB) << bytes;
    }
    vgen::release_large(memory, bytes);
    vgen::wait_for_large_releases();
    if (mapped) {
      EXPECT_LT(resident_bytes(), before + MiB) << bytes;
    }
  }
}

// A mapping made right after a release comes only once the released one is gone: the
// two are never resident together.
TEST(LargeAllocation, ANewMappingWaitsForTheReleasedOne) {
  vgen::wait_for_large_releases();
  const std::size_t before = resident_bytes();
  for (int round = 0; round < 3; ++round) {
    void* old = touched(128 * MiB);
    vgen::release_large(old, 128 * MiB);
    void* fresh = vgen::allocate_large(64 * MiB, false);
    EXPECT_LT(resident_bytes(), before + 8 * MiB) << round;
    std::memset(fresh, 2, 64 * MiB);
    vgen::release_large(fresh, 64 * MiB);
  }
}

// The releasing thread does not survive fork: a child gives its mappings back itself,
// and waits for nothing.
TEST(LargeAllocation, AChildAfterForkAllocatesAndReleases) {
  vgen::release_large(touched(8 * MiB), 8 * MiB);  // the thread runs in this process
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);  // a wait for a thread that is not there ends the child
    const std::size_t before = resident_bytes();
    for (int round = 0; round < 4; ++round) vgen::release_large(touched(32 * MiB), 32 * MiB);
    vgen::wait_for_large_releases();
    ::_exit(resident_bytes() < before + 4 * MiB ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
