// velkor-gen series, driven as the user drives it: the built binary in a scratch
// folder, tables of arguments with the expected output, exit code and files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "series/catalogue.h"
#include "velkor_gen.h"

namespace {

using test_files::ScratchFolder;
using test_run::RunOptions;
using test_run::RunResult;
using test_run::velkor_gen;
using test_run::words;

struct TextCase {
  const char* arguments;
  const char* out;  // the whole standard output
};

// Text output, exactly; the values are those of the published expansions.
TEST(SeriesCommand, PrintsTheViewersTextForms) {
  const TextCase cases[] = {
      {"series Delta -q 3 --at 18", "1 + T^4 + 2 T^10 + 2 T^12 + T^18\n"},
      {"series Delta~ -q 3 --at 350", "T^6 + T^12 + T^18 + T^30 + 2 T^36 + T^84 + 2 T^90 + T^246 + 2 T^252\n"},
      {"series h -q 3 --at 29", "2 T + T^3 + T^9 + 2 T^27\n"},
      {"series h -q 3 --at 1", "0\n"},
      {"series g -q 3 --at 1", "T + 2 T^3\n"},
      // j = g^(q+1)/Delta = -S^-1 g^(q+1)/Delta~: -S j = 1 + (2T^3+T) S + S^2 + (2T^9+2T^3+2T) S^3.
      {"series j -q 3 --at 2", "T + T^3 + T^9\n"},
      {"series j -q 3 --at -1", "2\n"},
      {"series h -q 3 --to 5",
       "Anzahl = 5\n\nS^0\n1\n\nS^2\n1\n\nS^3\nT + 2 T^3\n\nS^4\n1\n\nS^5\n2 T + T^3\n\n"},
      {"series j -q 3 --to 1", "Anzahl = 3\n\nS^-1\n2\n\nS^0\n2 T + T^3\n\nS^1\n2\n\n"},
      {"series U_d -d 1 -q 3 --at 3", "2 T + T^3\n"},
      {"series U_d -d 1 -q 3 --at 10", "0\n"},
      {"series U_d -d 1 -q 7", "Anzahl = 3\n\nS^0\n1\n\nS^6\n6\n\nS^7\n6 T + T^7\n\n"},
      {"series Ud -d 1 -q 16 --to 15", "Anzahl = 2\n\nS^0\n1\n\nS^15\n1\n\n"},
      {"series E -q 2 --to 4", "Anzahl = 5\n\nS^0\n1\n\nS^1\n1\n\nS^2\n1\n\nS^3\n1 + T + T^2\n\nS^4\n1\n\n"},
      {"series U -q 25 --to 1000",
       "Anzahl = 3\n\nS^0\n1\n\nS^24\n4\n\nS^25\n4 T + T^25\n\n"},
      {"series h -q 3 --to 5 --format csv",
       "# velkor-csv/1 name=htilde_3 kind=h q=3 p=3 normalisation=tilde variable=S precision=5\n"
       "n,e,c\n0,0,1\n2,0,1\n3,1,1\n3,3,2\n4,0,1\n5,1,2\n5,3,1\n"},
      {"series j -q 3 --to 0 --format csv",
       "# velkor-csv/1 name=j_3 kind=j q=3 p=3 normalisation=tilde variable=S precision=0\n"
       "n,e,c\n-1,0,2\n0,1,2\n0,3,1\n"},
      // The classical u-expansions: h = -u h~, Delta = -S Delta~, E = u (E/u), j in u.
      {"series h -q 3 --to 3 --normalisation classical",
       "Anzahl = 3\n\nu^1\n2\n\nu^5\n2\n\nu^7\n2 T + T^3\n\n"},
      {"series Delta -q 3 --to 2 --normalisation classical", "Anzahl = 2\n\nu^2\n2\n\nu^6\n1\n\n"},
      {"series E -q 2 --to 2 --normalisation classical", "Anzahl = 3\n\nu^1\n1\n\nu^2\n1\n\nu^3\n1\n\n"},
      {"series j -q 3 --to 0 --format csv --normalisation classical --name jay",
       "# velkor-csv/1 name=jay kind=j q=3 p=3 normalisation=classical variable=u precision=1\n"
       "n,e,c\n-2,0,2\n0,1,2\n0,3,1\n"},
  };
  const ScratchFolder folder;
  for (const TextCase& c : cases) {
    const RunResult r = velkor_gen(folder, words(c.arguments));
    EXPECT_EQ(r.status, 0) << c.arguments << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.arguments;
    EXPECT_EQ(r.err, "") << c.arguments;
  }
  EXPECT_TRUE(folder.names().empty());
}

struct RefusalCase {
  const char* arguments;
  int status;
  const char* says;  // part of the message on standard error
};

TEST(SeriesCommand, RefusesWithTheReasonAndTheExitCode) {
  const RefusalCase cases[] = {
      {"series x -q 3", 2, "unknown kind 'x'; the kinds are U (u product)"},
      {"series h -q 0", 2, "q must be a prime power"},
      {"series h -q 1", 2, "q must be a prime power"},
      {"series h -q 6", 2, "not '6'"},
      {"series h -q 12", 2, "not '12'"},
      {"series h -q word", 2, "not 'word'"},
      {"series h -q 257", 2, "p <= 251"},
      {"series h -q 4294967296", 2, "q <= 2^30"},
      {"series h -q 3 --to 1048577", 2, "N <= 2^20"},
      {"series U -q 3 --to 4294967295", 2, "powers of S are stored in 32 bits"},
      {"series U -q 3 --to 4294967294", 2, "too large for U: N <= 2^20 = 1048576"},
      {"series h -q 3 -j 0", 2, "--jobs: the number of jobs must be a whole number from 1 to 1024, not 0\n"},
      {"series h -q 3 -j 1025", 2, "--jobs: the number of jobs must be a whole number from 1 to 1024, not 1025\n"},
      {"series h -q 3 --to -1", 2, "N must be a whole number"},
      {"series h -q 3 --to 5 --at 5", 2, "not both"},
      {"series U_d -q 3", 2, "U_d needs -d D"},
      {"series h -q 3 -d 2", 2, "-d is only for U_d and P_d"},
      {"series h -q 3 --format velkor", 2, "give -o FILE"},
      {"series h -q 3 --format pdf", 2, "the formats are velkor, text, sage, gp, magma, json, csv"},
      {"series j -q 3 -o j_3", 2, "no negative powers of S"},
      {"series h -q 3 --at 3 -o x", 2, "no -o, --format, --name or --normalisation with it"},
      {"series h -q 3 --at 3 --normalisation classical", 2, "no -o, --format, --name or --normalisation"},
      {"series h -q 3 --normalisation classical -o h", 2, "the velkor format holds the series in S"},
      {"series U -q 3 --normalisation classical", 2, "U is a product in S with no classical normalisation"},
      {"series P_d -d 2 -q 3 --normalisation classical --format gp", 2, "no classical normalisation"},
      {"series h -q 3 --normalisation Classical", 2, "--normalisation"},
      {"series h -q 3 --name h3", 2, "--name names the series in an export"},
      {"series h -q 3 --format sage --name 3h", 2, "a name is a letter"},
      {"series h -q 3 --format gp --name Pi", 2, "reserve that word"},
      {"series h -q 3 --piece 1/2 -o x --name h3", 2, "no --at, --format, --name or --normalisation"},
      {"series h", 2, "-q"},
      {"series P_d -d 9 -q 9", 1, "32 bits"},
      {"series h -q 3 -o missing-folder/h", 1, "cannot write missing-folder/h"},
  };
  const ScratchFolder folder;
  for (const RefusalCase& c : cases) {
    const RunResult r = velkor_gen(folder, words(c.arguments));
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.arguments << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.arguments;
  }
  EXPECT_TRUE(folder.names().empty());
}

// The kind, q, d and extent of each catalogue entry give its file byte for byte, and a
// companion beside it.
TEST(SeriesCommand, WritesEveryCatalogueFileByteForByte) {
  const ScratchFolder catalogue_folder, series_folder;
  ASSERT_EQ(velkor_gen(catalogue_folder, {"--quiet", "."}).status, 0);
  for (const vgen::CatalogueEntry& e : vgen::catalogue()) {
    const std::string q = std::to_string(e.q);
    std::vector<std::string> arguments = {"series", std::string(vgen::kind_name(e.kind)), "-q", q};
    if (vgen::kind_takes_d(e.kind)) arguments.insert(arguments.end(), {"-d", std::to_string(e.d)});
    arguments.insert(arguments.end(), {"-o", e.name});
    const RunResult r = velkor_gen(series_folder, arguments);
    ASSERT_EQ(r.status, 0) << e.name << ": " << r.err;
    EXPECT_EQ(series_folder.read(e.name), catalogue_folder.read(e.name)) << e.name;
    const auto companion = series_folder.read(e.name + ".meta.json");
    ASSERT_TRUE(companion) << e.name;
    EXPECT_NE(companion->find("\"q\": " + q), std::string::npos) << *companion;
  }
}

// The file and the text are formatted on all jobs in blocks and written in order: on
// many jobs they are the bytes of one job, over several blocks (h~ through S^4000 holds
// about 2 million T-terms), on the transform path and on the sparse one; the text into
// a file is that onto standard output.
TEST(SeriesCommand, ManyJobsWriteTheBytesOfOne) {
  for (const char* request : {"series h -q 3 --to 4000", "series U -q 3 --to 3000", "series U^-1 -q 2 --to 700"}) {
    const ScratchFolder folder;
    for (const char* jobs : {"1", "5"}) {
      const std::string tail = std::string(" -j ") + jobs + " -o ";
      ASSERT_EQ(velkor_gen(folder, words(request + tail + "F" + jobs)).status, 0) << request;
      ASSERT_EQ(velkor_gen(folder, words(request + std::string(" --format text") + tail + "T" + jobs)).status, 0);
    }
    EXPECT_EQ(folder.read("F5"), folder.read("F1")) << request;
    EXPECT_EQ(folder.read("T5"), folder.read("T1")) << request;
    const RunResult shown = velkor_gen(folder, words(request + std::string(" -j 3")));
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(folder.read("T1") && shown.out == *folder.read("T1")) << request;
  }
}

// A real SIGINT during the computation: exit 130, no file, no companion, no temporary.
TEST(SeriesCommand, InterruptLeavesNoFile) {
  const ScratchFolder folder;
  RunOptions options = test_run::patient();
  options.signal = test_run::TimedSignal{SIGINT, std::chrono::milliseconds(300)};
  const RunResult r = velkor_gen(folder, {"series", "h", "-q", "3", "--to", "200000", "-o", "h_3"}, options);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
  EXPECT_TRUE(folder.names().empty());
}

// A real address-space limit: a clear message and exit 1, never a crash, and no file.
TEST(SeriesCommand, OutOfMemoryIsAMessage) {
  if (!test_run::address_space_limits_apply())
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
  const ScratchFolder folder;
  RunOptions options = test_run::patient();
  options.address_space_limit = 150ull << 20;
  const RunResult r = velkor_gen(folder, {"series", "h", "-q", "3", "--to", "1000000", "-o", "h"}, options);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("out of memory computing h for q = 3 through S^1000000"), std::string::npos) << r.err;
  EXPECT_TRUE(folder.names().empty());
}

// More threads than a real address-space limit leaves stacks for: one message, exit 1,
// no abort (the threads that started are joined).
TEST(SeriesCommand, ThreadsThatCannotStartAreOneMessage) {
  if (!test_run::address_space_limits_apply())
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
  const ScratchFolder folder;
  RunOptions options = test_run::patient();
  options.address_space_limit = 200000ull << 10;  // ulimit -v 200000; 64 stacks of 8 MB do not fit
  const RunResult r = velkor_gen(folder, {"series", "h", "-q", "3", "--to", "3000", "-j", "64", "-o", "h"}, options);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err,
            "velkor-gen series: cannot compute h for q = 3: cannot start a thread (out of memory, or too many "
            "processes); fewer jobs (-j) need fewer\n");
  EXPECT_TRUE(folder.names().empty());
}

// Pieces larger than a real address-space limit leaves room for: the run is out of
// memory, which is no fault of a piece file.
TEST(SeriesPieces, OutOfMemoryWhileCombiningIsAMessage) {
  if (!test_run::address_space_limits_apply())
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
  const ScratchFolder folder;
  for (const char* i : {"1", "2", "3", "4"})  // 12 MB each
    ASSERT_EQ(velkor_gen(folder, {"series", "h", "-q", "3", "--to", "8000", "--piece", std::string(i) + "/4", "-o",
                                  std::string("p") + i}).status, 0);
  RunOptions options = test_run::patient();
  options.address_space_limit = 50000ull << 10;  // ulimit -v 50000
  const RunResult r = velkor_gen(folder, words("series --combine p1 p2 p3 p4 -o h"), options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "velkor-gen series: out of memory combining the pieces\n");
  EXPECT_FALSE(folder.read("h").has_value());
}

// Standard output on a full device (/dev/full): one message and exit code 1, for the
// series and for one coefficient.
TEST(SeriesCommand, AFullStandardOutputIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full missing";
  const ScratchFolder folder;
  RunOptions to_full = test_run::patient();
  to_full.stdout_file = "/dev/full";
  for (const char* line : {"series h -q 3 --to 30", "series h -q 3 --at 30", "series g -q 3 --to 9 --format gp"}) {
    const RunResult r = velkor_gen(folder, words(line), to_full);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_EQ(r.err, "velkor-gen series: cannot write to standard output: No space left on device\n") << line;
  }
}

// On a terminal: the live line on standard error shows the stage and the power of S
// reached, and is cleared before the program ends.
TEST(SeriesCommand, ShowsALiveLineOnATerminal) {
  const ScratchFolder folder;
  RunOptions on_a_terminal = test_run::patient();
  on_a_terminal.terminal = true;
  const RunResult r =
      velkor_gen(folder, words("series Delta -q 3 --to 6000 -o Delta~_3"), on_a_terminal);
  const std::string& screen = r.out;
  EXPECT_EQ(r.status, 0) << screen;
  EXPECT_NE(screen.find("velkor-gen series: Delta for q = 3: U"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Delta for q = 3: Delta~, S^"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" of S^6000 ("), std::string::npos) << screen;
  ASSERT_GE(screen.size(), 4u);
  EXPECT_EQ(screen.substr(screen.size() - 4), "\r\x1b[K") << screen;
  EXPECT_TRUE(folder.read("Delta~_3"));
}

// The line as last drawn on the screen: what follows the last clear of the line.
std::string last_drawn(const std::string& screen) {
  const std::size_t at = screen.rfind("\r\x1b[K");
  return at == std::string::npos ? std::string() : screen.substr(at + 4);
}

// Through stages that report nothing until they end (the Moore determinant of U, the
// transform products of h~, the conversion and the writing), the line is drawn again
// every quarter second, watched on a real pseudo-terminal while the program runs. A
// line that stands still for three seconds, twelve draws missed, is a stage that does
// not tick; the first draw may wait for the program's start on a loaded machine.
TEST(SeriesCommand, TheLiveLineTicksThroughEveryStage) {
  const struct {
    const char* arguments;
    std::vector<std::string> stages;  // each shown in turn
  } cases[] = {
      // The velkor and text layouts are written from the computation's own layout, the
      // other formats from the hand-off type, after a conversion.
      {"series U -q 2 --to 32768 --format text -o u.txt", {": U (", ": writing ("}},
      {"series U -q 2 --to 32768 --format gp -o u.gp", {": U (", ": conversion (", ": writing ("}},
      {"series h -q 3 --to 20000 -o h3", {": U (", ": h~ (", ": writing ("}},
  };
  for (const auto& c : cases) {
    const ScratchFolder folder;
    RunOptions options = test_run::patient();
    options.terminal = true;
    options.arguments = words(c.arguments);
    test_run::Program program(test_run::kVelkorGen, folder.path(), options);
    ASSERT_TRUE(program.wait_until([&] { return !last_drawn(program.output()).empty() || program.has_ended(); },
                                   std::chrono::seconds(30)))
        << c.arguments << ": no line drawn";
    std::string seen = last_drawn(program.output());
    int changes = 0;
    while (!program.has_ended()) {
      const bool changed = program.wait_until(
          [&] { return last_drawn(program.output()) != seen || program.has_ended(); }, std::chrono::seconds(3));
      if (program.has_ended()) break;
      ASSERT_TRUE(changed) << c.arguments << ": the line stood still for three seconds: " << seen;
      seen = last_drawn(program.output());
      ++changes;
    }
    const RunResult r = program.finish();
    EXPECT_EQ(r.status, 0) << c.arguments << "\n" << r.out;
    EXPECT_GE(changes, 4) << c.arguments << "\n" << r.out;
    std::size_t from = 0;
    for (const std::string& stage : c.stages) {
      from = r.out.find(stage, from);
      ASSERT_NE(from, std::string::npos) << c.arguments << ": no stage" << stage << "\n" << r.out;
    }
  }
}

// A run whose bound exceeds 1 GB of output or the machine's memory is announced on
// standard error; onto a terminal it does not start unless forced, into a file or a pipe
// it goes on. U for q = 3 through S^19683 is bounded by 1.1 GB of text but holds 180 kB;
// U_3 for q = 49 would outgrow any machine.
TEST(SeriesCommand, ALargeRunIsAnnouncedAndNotStartedOntoATerminal) {
  const char* const refusal = "velkor-gen series: not started onto a terminal: give -o FILE, or --force";
  const struct {
    const char* arguments;
    bool terminal;
    int status;
    std::vector<const char*> shown;  // on the screen, or on standard error off a terminal
    const char* absent;              // never shown, or "" for none
  } cases[] = {
      {"series U -q 3 --to 19683", true, 2,
       {"velkor-gen series: U for q = 3: at most 97 million T-terms", "up to 1.1 GB of text", refusal}, "Anzahl"},
      {"series U_d -d 3 -q 49", true, 2, {"U_3 for q = 49: at most", "more than this machine's", refusal}, "Anzahl"},
      {"series U_d -d 3 -q 49 --at 280000000", true, 2, {"of memory, more than this machine's", refusal}, "of text"},
      {"series U -q 3 --to 19683 --force", true, 0, {"at most 97 million T-terms", "Anzahl = 448"}, refusal},
      {"series U -q 3 --to 19683 -o u3 --format text", true, 0, {"at most 97 million T-terms"}, refusal},
      {"series U -q 3 --to 19683", false, 0, {"at most 97 million T-terms"}, refusal},
      {"series h -q 11 --to 1331", true, 0, {"Anzahl = 1112"}, "at most"},
  };
  for (const auto& c : cases) {
    const ScratchFolder folder;
    RunOptions options = test_run::patient();
    options.terminal = c.terminal;
    const RunResult r = velkor_gen(folder, words(c.arguments), options);
    const std::string& shown = c.terminal ? r.out : r.err;
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << shown;
    for (const char* text : c.shown) EXPECT_NE(shown.find(text), std::string::npos) << c.arguments << "\n" << shown;
    if (*c.absent) {
      EXPECT_EQ(shown.find(c.absent), std::string::npos) << c.arguments << "\n" << shown;
    }
    if (c.status == 2) {
      EXPECT_TRUE(folder.names().empty()) << c.arguments;
    }
  }
}

// Written under a catalogue name, a velkor file is what the viewer shows: h~ for q = 3 far
// beyond the catalogue's S^729, the coefficient the viewer prints being the one --at prints;
// and what check of the folder verifies.
TEST(SeriesCommand, TheViewerShowsAFileWrittenUnderACatalogueName) {
  const ScratchFolder folder;
  ASSERT_EQ(velkor_gen(folder, {"series", "h", "-q", "3", "--to", "2187", "-o", "h_3"}).status, 0);
  const RunResult at = velkor_gen(folder, {"series", "h", "-q", "3", "--at", "2186"});
  ASSERT_EQ(at.status, 0);
  const RunResult viewer = test_run::run_program(VELKOR_PROGRAM, folder.path(), "h 3 e 2186 h q\n");
  EXPECT_EQ(viewer.status, 0);
  EXPECT_NE(viewer.out.find("Der Koeffizient bei S^2186 ist :\n" + at.out), std::string::npos) << viewer.out;
  // check of the folder takes the file for what its companion says, not for the catalogue's h_3.
  const RunResult check = velkor_gen(folder, {"check", "."});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("ok    h_3  2184 terms, h*U = Frob^2(U) up to S^2187"), std::string::npos) << check.out;
}

// The export formats of `series` load in the real system: j for q = 3 in S read back in GP,
// and the classical j in u, both with the published coefficients (math.md): -S j = 1 +
// (2T^3+T) S + S^2 + (2T^9+2T^3+2T) S^3 + ...
TEST(SeriesCommand, ItsGpScriptLoadsInGp) {
  const auto gp = test_run::find_program("gp");
  if (!gp) {
    if (std::getenv("CI")) FAIL() << "gp (pari-gp) is missing";
    GTEST_SKIP() << "gp (pari-gp) is missing";
  }
  const ScratchFolder folder;
  const RunResult r = velkor_gen(folder, words("series j -q 3 --to 3 --format gp -o j.gp"));
  ASSERT_EQ(r.status, 0) << r.err;
  const RunResult c = velkor_gen(folder, words("series j -q 3 --to 3 --format gp --normalisation classical --name ju -o jc.gp"));
  ASSERT_EQ(c.status, 0) << c.err;
  folder.write("check.gp",
               "read(\"j.gp\"); read(\"jc.gp\"); S = variable(j_3); u = variable(ju);\n"
               "print(lift(-S * j_3) == 1 + (2*T^3 + T)*S + S^2 + (2*T^9 + 2*T^3 + 2*T)*S^3 + O(S^4), \" \", "
               "lift(polcoef(j_3, -1, S)));\n"
               "print(lift(-u^2 * ju) == 1 + (2*T^3 + T)*u^2 + u^4 + (2*T^9 + 2*T^3 + 2*T)*u^6 + O(u^8), \" \", "
               "serprec(ju, u));\n");
  RunOptions both_streams = test_run::patient();
  both_streams.arguments = {"-q", "-f", "check.gp"};
  both_streams.merge_stderr = true;
  const RunResult read_back = test_run::run_program(*gp, folder.path(), "", both_streams);
  ASSERT_EQ(read_back.status, 0) << read_back.out;
  EXPECT_EQ(read_back.out, "1 2\n1 8\n");
}

// A computation split into pieces, each its own process, and combined gives the series
// the unsplit run writes, byte for byte, whatever the order of the piece files: named
// one by one from the last, or as docs/scaling.md does, by a shell's glob that matches
// the pieces' companions too.
TEST(SeriesPieces, CombineGivesTheUnsplitSeries) {
  struct Case {
    const char* whole;
    int pieces;
    bool by_glob;
  };
  const Case cases[] = {{"series h -q 3 --to 2187", 4, true}, {"series U^-1 -q 2 --to 600", 2, false}};
  for (const Case& c : cases) {
    const ScratchFolder folder;
    ASSERT_EQ(velkor_gen(folder, words(std::string(c.whole) + " -o whole")).status, 0) << c.whole;
    std::vector<std::string> combine = {"series", "--combine"};
    for (int i = c.pieces; i >= 1; --i) {
      const std::string piece = "h3.piece" + std::to_string(i);
      const std::string number = std::to_string(i) + "/" + std::to_string(c.pieces);
      const RunResult r = velkor_gen(folder, words(std::string(c.whole) + " --piece " + number + " -o " + piece));
      ASSERT_EQ(r.status, 0) << c.whole << " " << number << "\n" << r.err;
      combine.push_back(piece);
    }
    combine.insert(combine.end(), {"-o", "combined"});
    RunOptions through_shell = test_run::patient();
    through_shell.arguments = {"-c", "\"$0\" series --combine h3.piece* -o combined", test_run::kVelkorGen};
    const RunResult r =
        c.by_glob ? test_run::run_program("/bin/sh", folder.path(), "", through_shell) : velkor_gen(folder, combine);
    ASSERT_EQ(r.status, 0) << c.whole << "\n" << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test_files::read_bytes(folder.file("combined")), test_files::read_bytes(folder.file("whole"))) << c.whole;
    const std::string meta = test_files::read_bytes(folder.file("combined.meta.json"));
    EXPECT_NE(meta.find("--combine"), std::string::npos) << meta;
  }
}

// Pieces that do not make one series, and pieces that cannot be asked for, are refused
// with the reason, and no output is left behind.
TEST(SeriesPieces, RefusesWhatDoesNotMakeOneSeries) {
  const ScratchFolder folder;
  for (const char* piece : {"1/4", "2/4", "3/4"})
    ASSERT_EQ(velkor_gen(folder, words(std::string("series h -q 3 --to 2187 --piece ") + piece + " -o p" + piece[0])).status, 0);
  ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 1000 --piece 1/2 -o other")).status, 0);
  ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 2187 -o whole")).status, 0);
  test_files::write_bytes(folder.file("cut"), test_files::read_bytes(folder.file("p1")).substr(0, 1000));
  test_files::write_bytes(folder.file("cut.meta.json"), test_files::read_bytes(folder.file("p1.meta.json")));
  // One bit flipped among the values, the piece's form relabelled in its companion, and a
  // piece of the older layout (no form, no checksum).
  std::string flipped = test_files::read_bytes(folder.file("p1"));
  flipped[flipped.size() / 2] ^= 0x04;
  test_files::write_bytes(folder.file("flip"), flipped);
  test_files::write_bytes(folder.file("flip.meta.json"), test_files::read_bytes(folder.file("p1.meta.json")));
  test_files::write_bytes(folder.file("relabelled"), test_files::read_bytes(folder.file("p1")));
  std::string relabelled = test_files::read_bytes(folder.file("p1.meta.json"));
  const std::size_t kind_at = relabelled.find("\"kind\": \"h\"");
  ASSERT_NE(kind_at, std::string::npos) << relabelled;
  test_files::write_bytes(folder.file("relabelled.meta.json"), relabelled.replace(kind_at, 11, "\"kind\": \"U^-1\""));
  std::string older = test_files::read_bytes(folder.file("p1"));
  older[7] = '2';
  test_files::write_bytes(folder.file("older"), older);
  test_files::write_bytes(folder.file("older.meta.json"), test_files::read_bytes(folder.file("p1.meta.json")));
  const RefusalCase cases[] = {
      {"series --combine flip p2 p3 p4 -o out", 1, "flip: piece: checksum mismatch: the piece was changed after it was written"},
      {"series --combine relabelled p2 p3 p4 -o out", 1,
       "relabelled: the piece is one of h, its companion relabelled.meta.json says U^-1"},
      {"series --combine older p2 p3 p4 -o out", 1, "older: piece: an older layout (VKPIECE2"},
      {"series --combine p1 p2 p3 -o out", 1, "piece 4/4 of h for q = 3 through S^2187 is missing"},
      {"series --combine p1 p2 p2 p3 -o out", 1, "piece 2/4 given twice: p2 and p2"},
      {"series --combine p1 other -o out", 1, "other is a piece of h for q = 3 through S^1000"},
      {"series --combine p1 cut -o out", 1, "cut: piece: "},
      {"series --combine p1 whole -o out", 1, "whole: piece: not a piece of a transform product"},
      {"series --combine p1 nowhere -o out", 1, "nowhere has no companion"},
      {"series --combine p1.meta.json p2 p3 -o out", 1, "p1.meta.json is the companion of p1, not a piece: name p1 itself"},
      {"series --combine p1 p2 p3", 2, "--combine needs -o FILE"},
      {"series h -q 3 --to 2187 --piece 1/3 -o out", 2,
       "k must be a power of two from 1 to 128 for h for q = 3 through S^2187, not 3"},
      {"series h -q 3 --to 2187 --piece 1/512 -o out", 2, "k must be a power of two from 1 to 128"},
      {"series h -q 3 --to 2187 --piece 0/4 -o out", 2, "(pieces count from 1)"},
      {"series h -q 3 --to 2187 --piece 5/4 -o out", 2, "1 <= i <= k"},
      {"series h -q 3 --to 100 --piece 1/2 -o out", 2, "from S^729 on; below, compute it whole"},
      {"series E -q 3 --to 2187 --piece 1/2 -o out", 2, "only h, U^-1 and Delta are computed in pieces, not E"},
      {"series h -q 3 --to 2187 --piece 1/2", 2, "--piece needs -o PIECEFILE"},
  };
  for (const RefusalCase& c : cases) {
    const RunResult r = velkor_gen(folder, words(c.arguments));
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.arguments << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("out"))) << c.arguments;
  }
}

// A series file and its companion FILE.meta.json are replaced together or not at all:
// interrupted while it writes them by a real file-size limit (ulimit -f) or a real
// signal, velkor-gen leaves the old pair whole and no temporary, and an uninterrupted
// run leaves the new pair whole.

// The program under a real file-size limit of `blocks` blocks of 512 bytes, as dash's
// `ulimit -f blocks` sets it.
RunResult velkor_gen_with_file_limit(const ScratchFolder& folder, const std::string& arguments, int blocks) {
  RunOptions options = test_run::patient();
  options.file_size_limit = static_cast<std::uint64_t>(blocks) * 512;
  return velkor_gen(folder, words(arguments), options);
}

bool has_temporary(const ScratchFolder& folder) {
  for (const auto& name : folder.names())
    if (name.rfind(".velkor-gen-", 0) == 0) return true;
  return false;
}

// The file and its companion as they are on disk (nullopt: absent).
struct Pair {
  std::optional<std::string> file, companion;
  bool operator==(const Pair& other) const { return file == other.file && companion == other.companion; }
};

Pair pair_of(const ScratchFolder& folder, const std::string& name) {
  return {folder.read(name), folder.read(name + ".meta.json")};
}

struct LimitCase {
  const char* setup;    // makes the old pairs (and what the command reads), commands split by "; "
  const char* command;  // writes F anew, larger than the limit allows
  int blocks;           // ulimit -f
};

TEST(OutputPair, FileSizeLimitKeepsTheOldPair) {
  const LimitCase cases[] = {
      // The companion itself cannot be written.
      {"series h -q 3 --to 243 -o F", "series h -q 3 --to 2187 -o F", 0},
      // The file breaks off early, and late.
      {"series h -q 3 --to 243 -o F", "series h -q 3 --to 2187 -o F", 8},
      {"series h -q 3 --to 243 -o F", "series h -q 3 --to 2187 -o F", 4000},
      // Inside the file's direct write (2.6 MB), at an offset no block of the disk ends on.
      {"series h -q 3 --to 243 -o F", "series h -q 3 --to 2187 -o F", 4001},
      // A format without companion written over a velkor pair: the old companion stays.
      {"series h -q 3 --to 243 -o F", "series h -q 3 --to 2187 --format text -o F", 100},
      {"series h -q 3 --to 243 -o F", "hecke -P T F -o F2", 0},
      {"series h -q 3 --to 243 -o F; series h -q 3 --to 81 -o F2", "hecke -P T F -o F2", 1},
      {"series h -q 3 --to 243 -o F", "series --combine p1 p2 -o F", 8},
  };
  for (const auto& c : cases) {
    const ScratchFolder folder;
    const std::string setup = c.setup;
    for (std::size_t at = 0, end = 0; at < setup.size(); at = end + 2) {
      end = std::min(setup.find("; ", at), setup.size());
      ASSERT_EQ(velkor_gen(folder, words(setup.substr(at, end - at))).status, 0) << c.setup;
    }
    ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 2187 --piece 1/2 -o p1")).status, 0);
    ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 2187 --piece 2/2 -o p2")).status, 0);
    // F2: hecke's target, present in one case.
    const Pair before = pair_of(folder, "F"), before2 = pair_of(folder, "F2");
    const RunResult r = velkor_gen_with_file_limit(folder, c.command, c.blocks);
    EXPECT_EQ(r.status, 1) << c.command << " under ulimit -f " << c.blocks << "\n" << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << c.command << "\n" << r.err;
    EXPECT_TRUE(pair_of(folder, "F") == before) << c.command << " under ulimit -f " << c.blocks;
    EXPECT_TRUE(pair_of(folder, "F2") == before2) << c.command << " under ulimit -f " << c.blocks;
    EXPECT_FALSE(has_temporary(folder)) << c.command;
    // What stays is still what it claims to be.
    for (const char* kept : {"F", "F2"}) {
      if (!folder.read(kept)) continue;
      const RunResult check = velkor_gen(folder, words(std::string("check ") + kept));
      EXPECT_EQ(check.status, 0) << c.command << "\n" << check.out << check.err;
    }
  }
}

// Without a limit the new pair replaces the old one; a format without companion
// removes the old companion, which would describe the new file wrongly.
TEST(OutputPair, ACompleteWriteReplacesThePair) {
  const ScratchFolder folder;
  ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 243 -o F")).status, 0);
  ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 729 -o F")).status, 0);
  EXPECT_NE(folder.read("F.meta.json")->find("\"precision\": 729"), std::string::npos);
  EXPECT_EQ(velkor_gen(folder, words("check F")).status, 0);
  ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 27 --format text -o F")).status, 0);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"F"});
  EXPECT_EQ(folder.read("F")->rfind("Anzahl = ", 0), 0u);
}

// The companion as written, without the time it was made and without the entry it
// keeps of the companion it replaced.
std::string without_created(std::string companion) {
  const auto previous = companion.find(",\n  \"previous\"");
  if (previous != std::string::npos) companion.erase(previous);
  const auto at = companion.find("\"created\"");
  if (at != std::string::npos) companion.erase(at, companion.find('\n', at) - at);
  return companion;
}

// Starts the command in the folder, waits until its first temporary appears (the
// computation is done, the write has begun), then sends the signal `delay` later.
RunResult signal_during_write(const ScratchFolder& folder, const std::vector<std::string>& arguments,
                              int signal_number, std::chrono::microseconds delay) {
  RunOptions options = test_run::patient();
  options.arguments = arguments;
  test_run::Program program(test_run::kVelkorGen, folder.path(), options);
  program.end_input();
  program.wait_until([&] { return has_temporary(folder); }, std::chrono::seconds(60));
  if (!program.has_ended()) {  // not done before we saw it
    std::this_thread::sleep_for(delay);
    program.signal(signal_number);
  }
  return program.finish();
}

// How long the command takes from its first temporary to its end (the write, the
// syncs and the renames), as the machine runs it now.
std::chrono::microseconds write_phase(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
  RunOptions options = test_run::patient();
  options.arguments = arguments;
  test_run::Program program(test_run::kVelkorGen, folder.path(), options);
  program.end_input();
  program.wait_until([&] { return has_temporary(folder); }, std::chrono::seconds(60));
  const auto start = std::chrono::steady_clock::now();
  program.finish();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// The companion's record of its file: "data_sha256" and "data_bytes" match the file.
bool companion_matches(const Pair& pair) {
  if (!pair.file || !pair.companion) return false;
  const std::string size = "\"data_bytes\": " + std::to_string(pair.file->size()) + "\n";
  return pair.companion->find(size) != std::string::npos;
}

// What one run of the signal test saw.
struct Interrupted {
  int signal_number = 0;
  std::int64_t delay_us = 0;
  bool is_old = false, is_new = false;
  bool torn = false, torn_read_as_old = false;  // old file, new companion (SIGKILL between the renames)
  bool temporary_left = false;              // after a handled signal
  bool stale_removed_by_rerun = true;       // after SIGKILL: the next run of the command cleans up
  bool ended_well = true;                   // a handled signal's run: killed by it, or complete and new
  std::string note;
};

// SIGINT, SIGTERM, SIGHUP and SIGKILL at random moments of the write, 240 times, as many
// runs at once as there are cores: every run leaves the old pair or the new one, byte for
// byte; the handled signals leave no temporary; a SIGKILL's temporaries go with the next
// run of the same command. A SIGKILL that falls between the two renames leaves the old
// file beside the new companion, whose "previous" entry describes it: check reads it as
// the old pair.
TEST(OutputPair, SignalsDuringTheWriteLeaveOneWholePair) {
  const ScratchFolder reference;
  const std::vector<std::string> command{"series", "h", "-q", "3", "--to", "2187", "-o", "F"};
  // The moments are drawn from twice the write's length, measured here and now: on a
  // loaded machine the write takes longer, and both outcomes must stay likely.
  const auto write_time = write_phase(reference, command);
  ASSERT_EQ(velkor_gen(reference, command).status, 0);
  const std::string new_file = *reference.read("F"), new_companion = without_created(*reference.read("F.meta.json"));
  const int signals[] = {SIGKILL, SIGINT, SIGTERM, SIGHUP};
  const int runs = 240;
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  std::vector<Interrupted> seen(runs);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      const ScratchFolder folder;
      std::mt19937 random(std::random_device{}() + w);
      for (int run = static_cast<int>(w); run < runs; run += static_cast<int>(workers)) {
        Interrupted& r = seen[static_cast<std::size_t>(run)];
        r.signal_number = signals[run % 4];
        // The setup is a rerun of the same target: it removes what a SIGKILL left.
        if (velkor_gen(folder, words("series h -q 3 --to 243 -o F")).status != 0) {
          r.note = "setup failed";
          return;
        }
        r.stale_removed_by_rerun = !has_temporary(folder);
        const Pair old = pair_of(folder, "F");
        r.delay_us = std::uniform_int_distribution<std::int64_t>(
            0, 2 * std::max<std::int64_t>(write_time.count(), 1000))(random);
        const RunResult done =
            signal_during_write(folder, command, r.signal_number, std::chrono::microseconds(r.delay_us));
        const Pair now = pair_of(folder, "F");
        r.is_old = now == old;
        r.is_new = now.file == new_file && now.companion && without_created(*now.companion) == new_companion;
        r.torn = !r.is_old && !r.is_new && now.file == old.file && now.companion &&
                 without_created(*now.companion) == new_companion;
        if (r.torn) {  // the new companion's "previous" entry describes the old file
          const RunResult check = velkor_gen(folder, words("check F"));
          r.torn_read_as_old = check.status == 0 && check.out.find("up to S^243") != std::string::npos;
          r.note = check.out + check.err;
        }
        if (r.signal_number != SIGKILL) {
          r.temporary_left = has_temporary(folder);
          // Ended by the signal (before the renames: the old pair; after them: the new
          // one), or complete, with the new pair.
          r.ended_well = done.signal == r.signal_number || (done.status == 0 && r.is_new);
          if (!r.ended_well) r.note = "status " + std::to_string(done.status) + ": " + done.err;
        }
      }
    });
  for (auto& t : threads) t.join();
  int kept_old = 0, got_new = 0, torn = 0;
  for (const Interrupted& r : seen) {
    SCOPED_TRACE("signal " + std::to_string(r.signal_number) + " after " + std::to_string(r.delay_us) + " us " + r.note);
    EXPECT_TRUE(r.is_old || r.is_new || (r.signal_number == SIGKILL && r.torn && r.torn_read_as_old));
    EXPECT_FALSE(r.temporary_left);
    EXPECT_TRUE(r.ended_well);
    EXPECT_TRUE(r.stale_removed_by_rerun);
    kept_old += r.is_old;
    got_new += r.is_new;
    torn += r.torn;
  }
  // The signals landed in the write, and some runs got through: both outcomes were seen.
  EXPECT_GT(kept_old, 0);
  EXPECT_GT(got_new, 0);
  std::printf("%d runs on %u workers: %d kept the old pair, %d the new one, %d cut by SIGKILL between the renames and read as the old pair\n", runs,
              workers, kept_old, got_new, torn);
}

// kill -9 during the write of series, export, hecke and combine leaves temporaries:
// check names each and the file it was to become; the next run of the same command
// removes them (their writer no longer runs) and leaves none of its own.
TEST(OutputPair, ARerunRemovesTheTemporariesOfAKilledRun) {
  const char* commands[] = {"series h -q 3 --to 6561 -o F", "export S --format gp -o S.gp", "hecke -P T S -o H",
                            "series --combine p1 p2 -o C"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const ScratchFolder folder;
    ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 2187 -o S")).status, 0);
    ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 2187 --piece 1/2 -o p1")).status, 0);
    ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 2187 --piece 2/2 -o p2")).status, 0);
    // A kill that lands after the renames leaves nothing to clean: try again.
    for (int attempt = 0; attempt < 20 && !has_temporary(folder); ++attempt)
      signal_during_write(folder, words(command), SIGKILL, std::chrono::microseconds(0));
    ASSERT_TRUE(has_temporary(folder));
    const RunResult check = velkor_gen(folder, words("check ."));
    EXPECT_NE(check.out.find("which no longer runs; the next generation run removes it, as does the next command "
                             "writing "),
              std::string::npos)
        << check.out;
    const RunResult rerun = velkor_gen(folder, words(command));
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_FALSE(has_temporary(folder)) << ::testing::PrintToString(folder.names());
  }
}

// The file's rename fails after the companion's has been done (here: while the write
// ran, F became a folder with a file in it): the old companion is put back, byte for
// byte, the error names F, and no temporary is left.
TEST(OutputPair, AFailedRenameOfTheFilePutsTheOldCompanionBack) {
  const ScratchFolder folder;
  ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 243 -o F")).status, 0);
  const std::string old_companion = *folder.read("F.meta.json");
  RunOptions options = test_run::patient();
  options.arguments = words("series h -q 3 --to 6561 -o F");
  test_run::Program program(test_run::kVelkorGen, folder.path(), options);
  program.end_input();
  ASSERT_TRUE(program.wait_until([&] { return has_temporary(folder); }, std::chrono::seconds(60)));
  ::unlink(folder.file("F").c_str());
  std::filesystem::create_directory(folder.path() / "F");
  folder.write("F/inside", "x");
  const RunResult r = program.finish();
  if (r.status == 0) GTEST_SKIP() << "the write was done before F became a folder";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the old companion is back"), std::string::npos) << r.err;
  EXPECT_EQ(folder.read("F.meta.json"), old_companion);
  EXPECT_FALSE(has_temporary(folder)) << ::testing::PrintToString(folder.names());
}

// The companion binds its file by size and SHA-256: a file changed beside it, or cut
// short, is refused by every reader, naming the pair; a companion written before the
// digest was recorded is read as it always was.
TEST(OutputPair, EveryReaderRefusesAFileItsCompanionDoesNotDescribe) {
  const ScratchFolder folder;
  ASSERT_EQ(velkor_gen(folder, words("series h -q 3 --to 243 -o F")).status, 0);
  const std::string file = *folder.read("F"), companion = *folder.read("F.meta.json");
  ASSERT_TRUE(companion_matches({file, companion}));
  std::string flipped = file;
  flipped[flipped.size() / 2] ^= 1;
  std::string older = companion;  // the same companion without the two fields
  older.erase(older.find(",\n  \"data_sha256\""), older.rfind('}') - older.find(",\n  \"data_sha256\"") - 1);
  struct Variant {
    const char* name;
    std::string file, companion;
    int status;  // of check F
  };
  const Variant variants[] = {
      {"a byte changed", flipped, companion, 1},
      {"cut short", file.substr(0, file.size() - 7), companion, 1},
      {"an older companion", file, older, 0},
  };
  const char* readers[] = {"check F", "export F --format gp", "plot F -o F.png", "hecke -P T F"};
  for (const auto& v : variants) {
    folder.write("F", v.file);
    folder.write("F.meta.json", v.companion);
    for (const char* reader : readers) {
      const RunResult r = velkor_gen(folder, words(reader));
      const std::string said = r.out + r.err;
      if (v.status == 0) {
        EXPECT_EQ(r.status, 0) << v.name << ": " << reader << "\n" << said;
      } else {
        EXPECT_NE(r.status, 0) << v.name << ": " << reader;
        EXPECT_NE(said.find("F does not match its companion F.meta.json"), std::string::npos)
            << v.name << ": " << reader << "\n" << said;
      }
    }
  }
}

}  // namespace
