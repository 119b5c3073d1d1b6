// Atomic output: the final name holds either the old or the complete new file,
// never a part, and no temporary stays behind after a failure or a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "atomic_output.h"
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

TEST(AtomicOutput, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  ScratchFolder folder;
  vgen::write_file_atomically(folder.file("P5_2"), "complete old file");
  try {
    tool_test::FileSizeLimit limit(100);
    vgen::write_file_atomically(folder.file("P5_2"), std::string(10000, 'x'));
    ADD_FAILURE() << "no error";
  } catch (const vgen::OutputError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + folder.file("P5_2") + ": File too large");
  }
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
  EXPECT_EQ(folder.names()[0].rfind(std::string(vgen::temporary_prefix) + "Delta~_9.", 0), 0u) << folder.names()[0];
  ::kill(child, signal_number);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
  EXPECT_TRUE(folder.names().empty());
}

TEST(AtomicOutput, InterruptLeavesNoFile) { expect_signal_leaves_nothing(SIGINT); }
TEST(AtomicOutput, TerminationLeavesNoFile) { expect_signal_leaves_nothing(SIGTERM); }

}  // namespace
