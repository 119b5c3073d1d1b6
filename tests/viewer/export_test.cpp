// SPoly::Ausgabe_in_Datei: the export file byte for byte, and the failures to
// open, write or close it.
#include <gtest/gtest.h>

#include <unistd.h>  // access, geteuid

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

using test_support::make_spoly;
using test_support::Series;
using test_support::worked_example;
using velkor::SPoly;
using velkor::ulong;

const std::string worked_example_text =
    "Anzahl = 2\n\nS^5\nT^2 + 2 T^3\n\nS^7\n1\n\n";

// Exponents 0, 3, 7, 12.
const Series four_terms = {{0, {{1, 0}}}, {3, {{2, 1}}}, {7, {{1, 4}, {2, 9}}}, {12, {{3, 0}, {1, 1}}}};

class ExportTest : public test_support::TempDirTest {
 protected:
  // Exports into a fresh file of the temporary folder; returns its content.
  std::string exported(const SPoly& s, std::uint16_t position, ulong og) {
    const std::string file = path("export.txt");
    EXPECT_EQ(s.Ausgabe_in_Datei(file.c_str(), position, og), 1);
    return read_file(file);
  }
};

TEST_F(ExportTest, WorkedExampleGivesEightLines) {
  EXPECT_EQ(exported(make_spoly(worked_example()), 0, 7), worked_example_text);
}

TEST_F(ExportTest, RangeFromZeroToSixGivesFiveLines) {
  SPoly s = make_spoly(worked_example());
  const auto position = s.Startposition(0, 6);
  ASSERT_EQ(position, 0);
  EXPECT_EQ(exported(s, static_cast<std::uint16_t>(position), 6), "Anzahl = 1\n\nS^5\nT^2 + 2 T^3\n\n");
}

TEST_F(ExportTest, RangesEndAtTheLastExponentNotAboveTheUpperBound) {
  const SPoly s = make_spoly(four_terms);
  const struct {
    std::uint16_t position;
    ulong og;
    std::string expected;
  } cases[] = {
      {1, 5, "Anzahl = 1\n\nS^3\n2 T\n\n"},                          // one stored term
      {1, 10, "Anzahl = 2\n\nS^3\n2 T\n\nS^7\nT^4 + 2 T^9\n\n"},     // og between stored exponents
      {2, 12, "Anzahl = 2\n\nS^7\nT^4 + 2 T^9\n\nS^12\n3 + T\n\n"},  // og equal to the largest
      {3, 12, "Anzahl = 1\n\nS^12\n3 + T\n\n"},
      {0, 12, "Anzahl = 4\n\nS^0\n1\n\nS^3\n2 T\n\nS^7\nT^4 + 2 T^9\n\nS^12\n3 + T\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(exported(s, c.position, c.og), c.expected) << c.position << ".." << c.og;
}

TEST_F(ExportTest, AnExistingLongerFileKeepsNothingOfItsFormerContent) {
  const std::string file = write_file("export.txt", std::string(100000, 'x') + "\nold end\n");
  EXPECT_EQ(make_spoly(worked_example()).Ausgabe_in_Datei(file.c_str(), 0, 7), 1);
  EXPECT_EQ(read_file(file), worked_example_text);
}

TEST_F(ExportTest, MissingDirectoryFailsAndCreatesNothing) {
  const std::string file = path("no_such_folder/export.txt");
  EXPECT_EQ(make_spoly(worked_example()).Ausgabe_in_Datei(file.c_str(), 0, 7), 0);
  EXPECT_FALSE(std::filesystem::exists(path("no_such_folder")));
  EXPECT_TRUE(std::filesystem::is_empty(dir()));
}

TEST_F(ExportTest, AFolderAsFileNameFails) {
  std::filesystem::create_directory(path("folder"));
  EXPECT_EQ(make_spoly(worked_example()).Ausgabe_in_Datei(path("folder").c_str(), 0, 7), 0);
  EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
}

TEST_F(ExportTest, AReadOnlyFileFailsAndIsLeftAsItWas) {
  const std::string file = write_file("read_only.txt", "former content\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  if (access(file.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore file permissions";
  EXPECT_EQ(make_spoly(worked_example()).Ausgabe_in_Datei(file.c_str(), 0, 7), 0);
  EXPECT_EQ(read_file(file), "former content\n");
}

TEST_F(ExportTest, AFullDeviceReportsFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(make_spoly(worked_example()).Ausgabe_in_Datei("/dev/full", 0, 7), 0);
  // A file too big for the stream buffer fails while writing, not only on closing.
  Series big;
  for (ulong i = 0; i < 20000; ++i) big.push_back({i, {{2, i}, {3, i + 1}}});
  EXPECT_EQ(make_spoly(big).Ausgabe_in_Datei("/dev/full", 0, 19999), 0);
}

TEST_F(ExportTest, EmptySeriesWritesTheCountZero) {
  const SPoly s;
  for (const ulong og : {ulong{0}, ulong{0xFFFFFFFFu}}) EXPECT_EQ(exported(s, 0, og), "Anzahl = 0\n\n") << og;
}

}  // namespace
