// The series file writer and reader against each other and against the
// viewer's loader, which is the reader that matters in the end.
#include <gtest/gtest.h>

#include <sstream>

#include "format/series_file_reader.h"
#include "format/series_file_writer.h"
#include "scratch_folder.h"
#include "series_terms.h"
#include "tool_test_support.h"
#include "vel_cls.h"

namespace {

using vgen::Series;
using vtest::make_series;

const std::string worked_example_bytes("\x02\x00\x05\x00\x00\x00\x07\x00\x00\x00"
                                       "\x02\x00\x02\x00\x00\x00\x03\x00\x00\x00\x01\x02"
                                       "\x01\x00\x00\x00\x00\x00\x01",
                                       29);

// Large exponents, every byte value of F_9's encoding, a long coefficient.
Series varied_series() {
  std::vector<vtest::Term> terms = {{0, {{1, 0}}}, {258, {{8, 0}, {1, 0x01020304}, {7, 0xFFFFFFFF}}}};
  vtest::Term long_one{0x7FFFFFFF, {}};
  for (std::uint32_t i = 0; i < 700; ++i) long_one.coefficient.push_back({static_cast<std::uint8_t>(1 + i % 8), 3 * i + 1});
  terms.push_back(long_one);
  terms.push_back({0xFFFFFFFF, {{2, 5}}});
  return make_series(terms);
}

TEST(SeriesFile, WorkedExampleBytes) {
  const Series example = make_series({{5, {{1, 2}, {2, 3}}}, {7, {{1, 0}}}});
  EXPECT_EQ(vgen::encode_series(example), worked_example_bytes);
  EXPECT_EQ(vgen::encoded_size(example), 29u);
  EXPECT_EQ(vgen::decode_series(worked_example_bytes, 3), example);
  EXPECT_EQ(vgen::encode_series({}), std::string(2, '\0'));
  EXPECT_EQ(vgen::decode_series(std::string(2, '\0'), 2), Series{});
}

TEST(SeriesFile, RoundTripThroughReaderAndViewerLoader) {
  const Series series = varied_series();
  const std::string bytes = vgen::encode_series(series);
  EXPECT_EQ(bytes.size(), vgen::encoded_size(series));
  std::ostringstream streamed;
  vgen::write_encoded_series(streamed, series);
  EXPECT_EQ(streamed.str(), bytes);  // the streaming writer gives the same bytes
  EXPECT_EQ(vgen::decode_series(bytes, 0), series);

  test_files::ScratchFolder folder;
  test_files::write_bytes(folder.file("P5_9"), bytes);
  EXPECT_EQ(vgen::read_series_file(folder.file("P5_9"), 0), series);
  velkor::SPoly loaded;
  ASSERT_EQ(loaded.Laden_aus_Datei(folder.file("P5_9").c_str()), 1);
  ASSERT_EQ(loaded.Anzahl, series.size());
  for (std::size_t j = 0; j < series.size(); ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(loaded.exp[j], series[j].power);
    const velkor::TPoly& c = loaded.koeff[j];
    ASSERT_EQ(c.Anzahl, series[j].coefficient.exponents.size());
    for (std::size_t i = 0; i < c.Anzahl; ++i) {
      EXPECT_EQ(c.exp[i], series[j].coefficient.exponents[i]);
      EXPECT_EQ(c.koeff[i], series[j].coefficient.coefficients[i]);
    }
  }
}

TEST(SeriesFile, WriterRefusesWhatTheLayoutCannotHold) {
  Series too_long(65536, {0, {{0}, {1}}});
  for (std::uint32_t j = 0; j < too_long.size(); ++j) too_long[j].power = j;
  EXPECT_THROW(vgen::encode_series(too_long), vgen::SeriesEncodingError);
  too_long.pop_back();
  EXPECT_EQ(vgen::encode_series(too_long).size(), 2 + 65535 * (4 + 7u));  // 65535 still fits

  Series wide = make_series({{0, {}}});
  for (std::uint32_t i = 0; i < 65536; ++i) wide[0].coefficient.exponents.push_back(i), wide[0].coefficient.coefficients.push_back(1);
  EXPECT_THROW(vgen::encode_series(wide), vgen::SeriesEncodingError);

  Series mismatched = make_series({{0, {{1, 0}}}});
  mismatched[0].coefficient.coefficients.push_back(1);
  EXPECT_THROW(vgen::encode_series(mismatched), vgen::SeriesEncodingError);

  std::ostringstream streamed;  // refused before a byte is written
  EXPECT_THROW(vgen::write_encoded_series(streamed, wide), vgen::SeriesEncodingError);
  EXPECT_TRUE(streamed.str().empty());
}

TEST(SeriesFile, ReaderNamesTheOffsetOfTheFirstFault) {
  const struct Case {
    std::string bytes;
    int p;
    std::uint64_t offset;
    const char* reason;
  } cases[] = {
      {std::string("\x01", 1), 2, 1, "file ends inside the term count"},
      {worked_example_bytes.substr(0, 9), 3, 9, "file ends inside the S-exponents"},
      {worked_example_bytes.substr(0, 11), 3, 11, "file ends inside the coefficient record of S^5, at its term count"},
      {worked_example_bytes.substr(0, 15), 3, 15, "in its T-exponents"},
      {worked_example_bytes.substr(0, 21), 3, 21, "in its coefficient bytes"},
      {worked_example_bytes + "xy", 3, 29, "2 bytes after the last coefficient record"},
      {worked_example_bytes, 2, 21, "coefficient byte 2 at T^3 in the coefficient record of S^5 is not below p = 2"},
      {std::string("\x02\x00\x07\x00\x00\x00\x07\x00\x00\x00", 10), 3, 6, "S-exponent 7 not above the previous one, 7"},
      {std::string("\x01\x00\x00\x00\x00\x00\x02\x00\x04\x00\x00\x00\x03\x00\x00\x00\x01\x01", 18), 3, 12,
       "T-exponent 3 not above the previous one, 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    try {
      vgen::decode_series(c.bytes, c.p);
      ADD_FAILURE() << "accepted";
    } catch (const vgen::SeriesLayoutError& e) {
      EXPECT_EQ(e.offset(), c.offset);
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
    }
  }
}

// The streaming pass reads what the whole reader reads, and reaches a fault only
// after handing over the terms before it.
TEST(SeriesFile, StreamingVisitsTheTermsUpToTheFirstFault) {
  const Series series = varied_series();
  test_files::ScratchFolder folder;
  test_files::write_bytes(folder.file("whole"), vgen::encode_series(series));
  Series streamed;
  vgen::scan_series_file(folder.file("whole"), 0, [&](const vgen::SeriesTerm& t) { streamed.push_back(t); });
  EXPECT_EQ(streamed, series);

  test_files::write_bytes(folder.file("cut"), worked_example_bytes.substr(0, 25));
  streamed.clear();
  try {
    vgen::scan_series_file(folder.file("cut"), 3, [&](const vgen::SeriesTerm& t) { streamed.push_back(t); });
    ADD_FAILURE() << "accepted";
  } catch (const vgen::SeriesLayoutError& e) {
    EXPECT_EQ(e.offset(), 25u);
    EXPECT_EQ(e.reason(), "file ends inside the coefficient record of S^7, in its T-exponents");
  }
  EXPECT_EQ(streamed, make_series({{5, {{1, 2}, {2, 3}}}}));
  EXPECT_THROW(vgen::scan_series_file(folder.path(), 2, [](const vgen::SeriesTerm&) {}), vgen::SeriesFileError);
}

// Records wider than the reader's 64 KiB blocks, and records across a block's end: the file
// read block by block gives the series and, for each fault, the offset and reason the image
// in memory gives (exponents not rising, a zero byte and a byte >= p late in a long record).
TEST(SeriesFile, RecordsAcrossBlocksReadAsTheImage) {
  std::vector<vtest::Term> terms;
  for (std::uint32_t s = 0; s < 40; ++s) {  // 40 records of 2000 terms: 400 KB, ends everywhere
    vtest::Term t{2 * s, {}};
    for (std::uint32_t i = 0; i < 2000; ++i) t.coefficient.push_back({static_cast<std::uint8_t>(1 + (i + s) % 4), 3 * i});
    terms.push_back(t);
  }
  vtest::Term wide{100, {}};  // one record of 150 KB
  for (std::uint32_t i = 0; i < 30000; ++i) wide.coefficient.push_back({static_cast<std::uint8_t>(1 + i % 4), 2 * i + 1});
  terms.push_back(wide);
  const Series series = make_series(terms);
  const std::string bytes = vgen::encode_series(series);
  // Offset of record j's T-exponents and coefficient bytes.
  std::vector<std::uint64_t> record_at;
  std::uint64_t at = 2 + 4 * series.size();
  for (const auto& t : series) {
    record_at.push_back(at + 2);
    at += 2 + 5 * t.coefficient.exponents.size();
  }
  const auto exponent_at = [&](std::size_t j, std::size_t i) { return record_at[j] + 4 * i; };
  const auto byte_at = [&](std::size_t j, std::size_t i) {
    return record_at[j] + 4 * series[j].coefficient.exponents.size() + i;
  };
  test_files::ScratchFolder folder;
  test_files::write_bytes(folder.file("whole"), bytes);
  EXPECT_EQ(vgen::read_series_file(folder.file("whole"), 5), series);

  const struct Case {
    std::uint64_t changed;  // the byte set to `byte`
    char byte;
    std::uint64_t offset;   // where the fault is named
    const char* reason;
  } cases[] = {
      {exponent_at(40, 29000) + 1, '\0', exponent_at(40, 29000), "T-exponent 145 not above the previous one, 57999"},
      {exponent_at(13, 1999), '\0', exponent_at(13, 1999), "T-exponent 5888 not above the previous one, 5994"},
      {byte_at(40, 29999), '\0', byte_at(40, 29999), "zero coefficient byte at T^59999 in the coefficient record of S^100"},
      {byte_at(16, 1990), '\x05', byte_at(16, 1990),
       "coefficient byte 5 at T^5970 in the coefficient record of S^32 is not below p = 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string broken = bytes;
    broken[c.changed] = c.byte;
    test_files::write_bytes(folder.file("broken"), broken);
    for (const bool from_file : {false, true}) {
      try {
        if (from_file) vgen::read_series_file(folder.file("broken"), 5);
        else vgen::decode_series(broken, 5);
        ADD_FAILURE() << "accepted";
      } catch (const vgen::SeriesLayoutError& e) {
        EXPECT_EQ(e.offset(), c.offset);
        EXPECT_EQ(e.reason(), c.reason);
      }
    }
  }
}

TEST(SeriesFile, UnreadableFilesNameThePath) {
  test_files::ScratchFolder folder;
  try {
    vgen::read_series_file(folder.file("absent"), 2);
    ADD_FAILURE() << "accepted";
  } catch (const vgen::SeriesFileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open " + folder.file("absent") + ": absent");
  }
  EXPECT_THROW(vgen::read_series_file(folder.path(), 2), vgen::SeriesFileError);
}

}  // namespace
