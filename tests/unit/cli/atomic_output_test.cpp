// Atomic output: the final name holds either the old or the complete new file,
// never a part, and no temporary stays behind after a failure or a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "io/atomic_output.h"
#include "io/file_digest.h"
#include "scratch_folder.h"
#include "tool_test_support.h"

namespace {

using test_files::ScratchFolder;

TEST(AtomicOutput, WritesAndReplaces) {
  ScratchFolder folder;
  vgen::write_file_atomically(folder.file("h_3"), "old");
  vgen::write_file_atomically(folder.file("h_3"), std::string("new\0bytes", 9));
  EXPECT_EQ(test_files::read_bytes(folder.file("h_3")), std::string("new\0bytes", 9));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"h_3"});
}

// Pieces smaller and larger than the buffer arrive in order; the final name shows
// the old file until the commit, and an uncommitted file leaves nothing behind.
TEST(AtomicOutput, StreamsAndAppearsOnlyOnCommit) {
  ScratchFolder folder;
  vgen::write_file_atomically(folder.file("h_3"), "old");
  std::string expected;
  {
    vgen::AtomicFile file(folder.file("h_3"));
    for (std::size_t size : {1u, 70000u, 3u, 65536u, 200000u, 0u, 12345u}) {
      const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
      file.stream() << piece;
      expected += piece;
    }
    file.stream().put('!');
    expected += '!';
    EXPECT_EQ(test_files::read_bytes(folder.file("h_3")), "old");
    EXPECT_EQ(folder.names().size(), 2u);  // h_3 and the temporary
    file.commit();
  }
  EXPECT_EQ(test_files::read_bytes(folder.file("h_3")), expected);
  {
    vgen::AtomicFile abandoned(folder.file("h_3"));
    abandoned.stream() << "never committed";
  }
  EXPECT_EQ(test_files::read_bytes(folder.file("h_3")), expected);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"h_3"});
}

TEST(AtomicOutput, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  ScratchFolder folder;
  vgen::write_file_atomically(folder.file("P5_2"), "complete old file");
  EXPECT_TRUE(tool_test::in_child_with_file_size_limit(100, [&] {
    try {
      vgen::write_file_atomically(folder.file("P5_2"), std::string(10000, 'x'));
    } catch (const vgen::OutputError& e) {
      return std::string(e.what()) == "cannot write " + folder.file("P5_2") + ": File too large";
    }
    return false;
  }));
  EXPECT_EQ(test_files::read_bytes(folder.file("P5_2")), "complete old file");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"P5_2"});
}

TEST(AtomicOutput, MissingFolderIsNamed) {
  ScratchFolder folder;
  try {
    vgen::write_file_atomically(folder.file("gone/U2_3"), "x");
    ADD_FAILURE() << "no error";
  } catch (const vgen::OutputError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + folder.file("gone/U2_3") + ": No such file or directory");
  }
  EXPECT_TRUE(folder.names().empty());
}

// Interrupts a child process while its temporary is complete but not yet renamed.
void expect_signal_leaves_nothing(int signal_number) {
  ScratchFolder folder;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    vgen::remove_temporaries_on_signal();
    try {
      vgen::write_file_atomically(folder.file("Delta~_9"), std::string(100000, 'd'), 10000);
    } catch (...) {
    }
    ::_exit(0);
  }
  // Wait until the temporary exists, then interrupt.
  for (int i = 0; i < 500 && folder.names().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(folder.names().size(), 1u);
  const std::string prefix = std::string(vgen::temporary_prefix) + "Delta~_9." + std::to_string(child) + ".";
  EXPECT_EQ(folder.names()[0].rfind(prefix, 0), 0u) << folder.names()[0];
  ::kill(child, signal_number);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Ended by the signal itself, so that a calling shell sees it.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal_number);
  EXPECT_TRUE(folder.names().empty());
}

TEST(AtomicOutput, InterruptLeavesNoFile) { expect_signal_leaves_nothing(SIGINT); }
TEST(AtomicOutput, TerminationLeavesNoFile) { expect_signal_leaves_nothing(SIGTERM); }
TEST(AtomicOutput, HangupLeavesNoFile) { expect_signal_leaves_nothing(SIGHUP); }

TEST(AtomicOutput, StaleTemporariesAreThoseOfProcessesGone) {
  ScratchFolder folder;
  const std::string own = ".velkor-gen-h_3." + std::to_string(::getpid()) + ".abcdef";
  for (const std::string& name : {own, std::string(".velkor-gen-h_3.999999999.abcdef"),
                                 std::string(".velkor-gen-h_3.abcdef"), std::string("h_3.999999999.abcdef")})
    folder.write(name, "x");
  const auto removed = vgen::remove_stale_temporaries(folder.path());
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].name, ".velkor-gen-h_3.999999999.abcdef");
  EXPECT_EQ(removed[0].pid, 999999999);
  // The own one, one without a process id, and a file not of velkor-gen's naming stay.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{own, ".velkor-gen-h_3.abcdef", "h_3.999999999.abcdef"}));
}

// Large files go to the disk past the page cache in aligned blocks; whatever the pieces'
// sizes and where flushes fall (each flush writes the partial last 4 KiB through the
// cache, and the next large piece realigns), the file holds the bytes in order and the
// digest is theirs.
std::string pattern(std::size_t size, std::size_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t x = seed * 0x9e3779b97f4a7c15u + 1;
  for (char& c : bytes) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x);
  }
  return bytes;
}

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t kFlush = 0;  // in a sequence: flush (bytes_written) here

TEST(AtomicOutput, LargePiecesArriveWholeInOrder) {
  const std::vector<std::vector<std::size_t>> sequences = {
      {3, MiB + 5},                                   // realigned from an odd offset
      {4095, MiB},                                    // one byte short of alignment
      {20 * MiB + 123},                               // several blocks and a tail
      {8 * MiB},                                      // ends on a block
      {2 * MiB, 10, 70000, kFlush, 5 * MiB + 1, kFlush, 1, 8 * MiB, 65536, 3},
      {MiB - 1, 100, kFlush, MiB, kFlush},            // below the direct size, then at it
  };
  for (const auto& sequence : sequences) {
    ScratchFolder folder;
    std::string expected;
    {
      vgen::AtomicFile file(folder.file("h_3"), true);
      for (std::size_t size : sequence) {
        if (size == kFlush) {
          EXPECT_EQ(file.bytes_written(), expected.size());
          continue;
        }
        const std::string piece = pattern(size, expected.size());
        file.stream().write(piece.data(), static_cast<std::streamsize>(piece.size()));
        expected += piece;
      }
      EXPECT_EQ(file.digest_hex(), vgen::sha256_hex(expected));
      EXPECT_EQ(file.bytes_written(), expected.size());
      file.commit();
    }
    EXPECT_TRUE(test_files::read_bytes(folder.file("h_3")) == expected) << sequence.size() << " pieces";
    EXPECT_EQ(folder.names(), std::vector<std::string>{"h_3"});
  }
}

// Whether the folder's file system takes O_DIRECT writes.
bool takes_direct_writes(const std::string& folder) {
  const std::string probe = folder + "/direct-probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_DIRECT, 0644);
  if (fd >= 0) ::close(fd);
  ::unlink(probe.c_str());
  return fd >= 0;
}

// The pages of the file the page cache holds.
std::size_t cached_pages(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return 0;
  const std::size_t pages = (static_cast<std::size_t>(size) + 4095) / 4096;
  std::vector<unsigned char> resident(pages);
  std::size_t count = 0;
  if (::mincore(map, static_cast<std::size_t>(size), resident.data()) == 0)
    for (unsigned char r : resident) count += r & 1;
  ::munmap(map, static_cast<std::size_t>(size));
  return count;
}

// A large file leaves (almost) nothing in the page cache: its fresh pages are what the
// direct writing saves.
TEST(AtomicOutput, LargeFilesBypassThePageCache) {
  ScratchFolder folder;
  if (!takes_direct_writes(folder.path())) GTEST_SKIP() << "no O_DIRECT on " << folder.path();
  {
    vgen::AtomicFile file(folder.file("big"));
    const std::string piece = pattern(5 * MiB + 17, 1);
    for (int i = 0; i < 4; ++i) file.stream().write(piece.data(), static_cast<std::streamsize>(piece.size()));
    file.commit();
  }
  EXPECT_LE(cached_pages(folder.file("big")), 8u);  // the realigning lead and the tail
}

// A real file-size limit that falls inside a direct block (or on its edge) fails the file
// as any write under it does: File too large, the old file kept, no temporary.
TEST(AtomicOutput, FileSizeLimitInsideADirectWriteKeepsTheOldFile) {
  for (unsigned long limit : {5 * MiB + 1000, 8 * MiB, 9 * MiB + 7, 16 * MiB}) {
    ScratchFolder folder;
    vgen::write_file_atomically(folder.file("Delta~_3"), "complete old file");
    EXPECT_TRUE(tool_test::in_child_with_file_size_limit(limit, [&] {
      try {
        vgen::AtomicFile file(folder.file("Delta~_3"), true);
        const std::string piece = pattern(MiB + 3, 2);
        for (int i = 0; i < 20; ++i) file.stream().write(piece.data(), static_cast<std::streamsize>(piece.size()));
        file.commit();
      } catch (const vgen::OutputError& e) {
        return std::string(e.what()) == "cannot write " + folder.file("Delta~_3") + ": File too large";
      }
      return false;
    })) << "limit " << limit;
    EXPECT_EQ(test_files::read_bytes(folder.file("Delta~_3")), "complete old file");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"Delta~_3"});
  }
}

// A real full disk (a small tmpfs mounted in a mount namespace of a child's own) during
// the direct writing: No space left on device, and no temporary stays on it.
TEST(AtomicOutput, FullDiskInsideADirectWriteLeavesNoTemporary) {
  ScratchFolder folder;
  const std::string disk = folder.file("disk");
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=6m") != 0)
      ::_exit(125);
    int status = 1;
    try {
      vgen::AtomicFile file(disk + "/h_3");
      const std::string piece = pattern(2 * MiB + 1, 3);
      for (int i = 0; i < 8; ++i) file.stream().write(piece.data(), static_cast<std::streamsize>(piece.size()));
      file.commit();
    } catch (const vgen::OutputError& e) {
      if (std::string(e.what()) == "cannot write " + disk + "/h_3: No space left on device") status = 0;
    }
    // The AtomicFile is gone: so must be its temporary.
    if (status == 0 && !std::filesystem::is_empty(disk)) status = 2;
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 125) GTEST_SKIP() << "no mount namespace with a tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
