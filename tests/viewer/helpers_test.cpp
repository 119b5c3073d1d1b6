// lpow, the decimal conversion, word input and the out-of-memory exit.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "test_support.h"
#include "vel_fnc.h"

namespace {

using velkor::byte;
using velkor::ulong;

ulong power_by_multiplication(ulong b, byte e) {
  ulong r = 1;
  for (int i = 0; i < e; ++i) r *= b;
  return r;
}

TEST(Lpow, AgreesWithRepeatedMultiplicationModulo2To32) {
  for (ulong b : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 65535u, 4294967295u})
    for (int e = 0; e <= 255; ++e)
      ASSERT_EQ(velkor::lpow(b, static_cast<byte>(e)), power_by_multiplication(b, static_cast<byte>(e)))
          << b << "^" << e;
}

TEST(Lpow, KnownValues) {
  EXPECT_EQ(velkor::lpow(0, 0), 1u);
  EXPECT_EQ(velkor::lpow(3, 6), 729u);
  EXPECT_EQ(velkor::lpow(2, 31), 2147483648u);
  EXPECT_EQ(velkor::lpow(2, 32), 0u);
  EXPECT_EQ(velkor::lpow(9, 10), 3486784401u);
}

struct DecimalCase {
  const char* word;
  std::int32_t value;
  std::int16_t value16;
};

TEST(Dezimalwert, Table) {
  const DecimalCase cases[] = {
      {"0", 0, 0},
      {"42", 42, 42},
      {"abc", 0, 0},
      {"12abc", 12, 12},
      {"3x", 3, 3},
      {"+7", 7, 7},
      {"-0", 0, 0},
      {"-5", -5, -5},
      {"", 0, 0},
      {"+", 0, 0},
      {"-", 0, 0},
      {"--5", 0, 0},
      {"+-5", 0, 0},
      {"x12", 0, 0},
      {"  42", 42, 42},
      {"\t\n\r\v\f9", 9, 9},
      {"2147483647", 2147483647, -1},
      {"2147483648", INT32_MIN, 0},
      {"4294967295", -1, -1},
      {"4294967296", 0, 0},
      {"-4294967295", 1, 1},
      {"32767", 32767, 32767},
      {"32768", 32768, -32768},
      {"65535", 65535, -1},
      {"65536", 65536, 0},
      {"100000", 100000, -31072},
      {"99999999999999999999", static_cast<std::int32_t>(1661992959u), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(velkor::Dezimalwert(c.word), c.value) << '"' << c.word << '"';
    EXPECT_EQ(velkor::Dezimalwert_16(c.word), c.value16) << '"' << c.word << '"';
  }
}

TEST(Dezimalwert, AMebibyteOfDigitsWrapsModulo2To32) {
  // 10^k is divisible by 2^32 for k >= 32, so this is 1 * 10^(2^20 - 1) = 0 modulo 2^32.
  EXPECT_EQ(velkor::Dezimalwert("1" + std::string((1u << 20) - 1, '0')), 0);
  EXPECT_EQ(velkor::Dezimalwert(std::string(1u << 20, '9')), -1);
}

TEST(WortLesen, ReadsWordsWholeAndReportsEndOfInput) {
  const std::string long_word(1u << 20, 'w');
  std::istringstream in("  eins\tzwei\n\n" + long_word + " x");
  in.width(3);  // a width left on the stream must not cut the word
  std::string w;
  ASSERT_TRUE(velkor::Wort_lesen(in, w));
  EXPECT_EQ(w, "eins");
  ASSERT_TRUE(velkor::Wort_lesen(in, w));
  EXPECT_EQ(w, "zwei");
  ASSERT_TRUE(velkor::Wort_lesen(in, w));
  EXPECT_EQ(w, long_word);
  ASSERT_TRUE(velkor::Wort_lesen(in, w));
  EXPECT_EQ(w, "x");
  EXPECT_FALSE(velkor::Wort_lesen(in, w));
  EXPECT_EQ(w, "");
  EXPECT_FALSE(velkor::Wort_lesen(in, w));
}

TEST(WortLesen, OnlyWhiteSpaceIsEndOfInput) {
  std::istringstream in(" \n\t ");
  std::string w = "alt";
  EXPECT_FALSE(velkor::Wort_lesen(in, w));
  EXPECT_EQ(w, "");
}

TEST(SpeicherErschoepftDeathTest, WritesBothTextsAndExitsWithStatus1) {
  EXPECT_EXIT(velkor::Speicher_erschoepft("TPoly::operator= !\n"), ::testing::ExitedWithCode(1),
              test_support::exactly("\nNicht genug Speicher vorhanden in Funktion TPoly::operator= !\n"));
}

}  // namespace
