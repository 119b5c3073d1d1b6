// SPoly::Ausgabe_von_Koeffizient and SPoly::Ausgabe_auf_Bildschirm: the exact
// console text, the page-size dialog and its odd answers.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

using test_support::Console;
using test_support::make_spoly;
using test_support::Series;
using test_support::worked_example;
using velkor::SPoly;
using velkor::ulong;

// Exponents 0, 3, 7, 12 with coefficients of different text forms.
const Series four_terms = {{0, {{1, 0}}}, {3, {{2, 1}}}, {7, {{1, 4}, {2, 9}}}, {12, {{3, 0}, {1, 1}}}};

std::string introduction(std::size_t count) {
  return "\n\nIn diesem Bereich befinden sich " + std::to_string(count) +
         " nichttriviale\n"
         "Koeffizienten. Geben Sie zum Anzeigen jeweils\n"
         "eine natürliche Zahl n ein, um die nächsten n\n"
         "Koeffizienten anzuzeigen, oder 0 zum Abbrechen.\n\n";
}

const std::string prompt = "\n> ";

// The three lines of a stored term.
std::string term(ulong exponent, const std::string& coefficient_line) {
  return "S^" + std::to_string(exponent) + "\n" + coefficient_line + "\n\n";
}

const std::string term0 = term(0, "1");
const std::string term3 = term(3, "2 T");
const std::string term7 = term(7, "T^4 + 2 T^9");
const std::string term12 = term(12, "3 + T");

// Runs the output with scripted input; keeps what was written and what input is left.
class ScreenOutputTest : public ::testing::Test {
 protected:
  void single(const SPoly& s, ulong exponent) {
    Console console("");
    s.Ausgabe_von_Koeffizient(exponent);
    output_ = console.output();
  }
  void paged(const SPoly& s, std::uint16_t position, ulong og, const std::string& input) {
    Console console(input);
    s.Ausgabe_auf_Bildschirm(position, og);
    output_ = console.output();
    rest_ = console.rest_of_input();
  }
  std::string output_;
  std::string rest_;
};

TEST_F(ScreenOutputTest, SingleCoefficientOfTheWorkedExample) {
  const SPoly s = make_spoly(worked_example());
  single(s, 5);
  EXPECT_EQ(output_, "\nDer Koeffizient bei S^5 ist :\nT^2 + 2 T^3\n");
  single(s, 6);
  EXPECT_EQ(output_, "\nDer Koeffizient bei S^6 ist Null.\n");
}

TEST_F(ScreenOutputTest, SingleCoefficientBelowBetweenAtAndAtTheLargest) {
  const SPoly s = make_spoly({{2, {{1, 0}}}, {3, {{2, 1}}}, {7, {{1, 4}, {2, 9}}}, {12, {{3, 0}, {1, 1}}}});
  const struct {
    ulong exponent;
    std::string expected;
  } cases[] = {
      {0, "\nDer Koeffizient bei S^0 ist Null.\n"},    // below the first stored exponent
      {1, "\nDer Koeffizient bei S^1 ist Null.\n"},
      {2, "\nDer Koeffizient bei S^2 ist :\n1\n"},     // the first stored one
      {5, "\nDer Koeffizient bei S^5 ist Null.\n"},    // between two stored exponents
      {7, "\nDer Koeffizient bei S^7 ist :\nT^4 + 2 T^9\n"},
      {11, "\nDer Koeffizient bei S^11 ist Null.\n"},  // just below the largest
      {12, "\nDer Koeffizient bei S^12 ist :\n3 + T\n"},
  };
  for (const auto& c : cases) {
    single(s, c.exponent);
    EXPECT_EQ(output_, c.expected) << c.exponent;
  }
}

TEST_F(ScreenOutputTest, WorkedExampleAnswersOneThenFive) {
  const SPoly s = make_spoly(worked_example());
  paged(s, 0, 7, "1 5 9");
  EXPECT_EQ(output_, introduction(2) + prompt + "\n" + term(5, "T^2 + 2 T^3") + prompt + "\n" + term(7, "1"));
  EXPECT_EQ(rest_, " 9");  // no third prompt, nothing more read
}

TEST_F(ScreenOutputTest, ThreeTermsAnswersTwoAndTwo) {
  const SPoly s = make_spoly(four_terms);
  paged(s, 0, 7, "2 2 9");
  EXPECT_EQ(output_, introduction(3) + prompt + "\n" + term0 + term3 + prompt + "\n" + term7);
  EXPECT_EQ(rest_, " 9");
}

TEST_F(ScreenOutputTest, NegativeThenOneThenZero) {
  const SPoly s = make_spoly(four_terms);
  paged(s, 0, 12, "-1 1 0 9");
  EXPECT_EQ(output_, introduction(4) + prompt + "???\n\n" + prompt + "\n" + term0 + prompt);
  EXPECT_EQ(rest_, " 9");
}

TEST_F(ScreenOutputTest, RangesEndAtTheLastExponentNotAboveTheUpperBound) {
  const SPoly s = make_spoly(four_terms);
  const struct {
    std::uint16_t position;
    ulong og;
    std::size_t count;
    std::string terms;
  } cases[] = {
      {1, 5, 1, term3},                     // one stored term in the range
      {1, 10, 2, term3 + term7},            // og between stored exponents
      {2, 12, 2, term7 + term12},           // og equal to the largest
      {0, 12, 4, term0 + term3 + term7 + term12},
      {3, 12, 1, term12},
  };
  for (const auto& c : cases) {
    paged(s, c.position, c.og, "30000 9");
    EXPECT_EQ(output_, introduction(c.count) + prompt + "\n" + c.terms) << c.position << ".." << c.og;
    EXPECT_EQ(rest_, " 9");
  }
}

TEST_F(ScreenOutputTest, OneTermRangeIsShownByAnyPositiveAnswer) {
  const SPoly s = make_spoly(four_terms);
  for (const std::string answer : {"1", "2", "32767", "65537"}) {
    paged(s, 3, 12, answer);
    EXPECT_EQ(output_, introduction(1) + prompt + "\n" + term12) << answer;
  }
}

// The first answer decides the first page; a second answer 0 ends the output after it.
TEST_F(ScreenOutputTest, PageSizeWords) {
  const SPoly s = make_spoly(four_terms);
  const struct {
    std::string word;
    std::string after_first_prompt;
  } cases[] = {
      {"3x", "\n" + term0 + term3 + term7 + prompt},  // digits up to the first other character
      {"65537", "\n" + term0 + prompt},               // low 16 bits: 1
      {"+2", "\n" + term0 + term3 + prompt},
      {"-1", "???\n\n" + prompt},
      {"65535", "???\n\n" + prompt},                  // low 16 bits: -1
      {"32768", "???\n\n" + prompt},                  // low 16 bits: -32768
      {"65536", ""},                                  // low 16 bits: 0
      {"x3", ""},                                   // not a number: 0
      {"-", ""},
      {"0", ""},
  };
  for (const auto& c : cases) {
    paged(s, 0, 12, c.word + " 0 9");
    EXPECT_EQ(output_, introduction(4) + prompt + c.after_first_prompt) << c.word;
    EXPECT_EQ(rest_, c.after_first_prompt.empty() ? " 0 9" : " 9") << c.word;
  }
}

TEST_F(ScreenOutputTest, EndOfInputCountsAsZero) {
  const SPoly s = make_spoly(four_terms);
  paged(s, 0, 12, "");
  EXPECT_EQ(output_, introduction(4) + prompt);
  paged(s, 0, 12, "1\n");
  EXPECT_EQ(output_, introduction(4) + prompt + "\n" + term0 + prompt);
}

TEST_F(ScreenOutputTest, AMebibytePageSizeWordIsReadAndConvertedWhole) {
  const SPoly s = make_spoly(four_terms);
  // Leading zeros over the whole word, then the value: a word cut into pieces would
  // read as 0 (ending the output) and leave its tail as the next answers.
  const std::string big = std::string(1 << 20, '0') + "2";
  paged(s, 0, 12, big + " 1 0 9");
  EXPECT_EQ(output_, introduction(4) + prompt + "\n" + term0 + term3 + prompt + "\n" + term7 + prompt);
  EXPECT_EQ(rest_, " 9");
  // Digits then letters: the letters are ignored, the next word is the next answer.
  paged(s, 0, 12, "1" + std::string(1 << 20, 'x') + " 5");
  EXPECT_EQ(output_, introduction(4) + prompt + "\n" + term0 + prompt + "\n" + term3 + term7 + term12);
}

TEST_F(ScreenOutputTest, EmptySeriesAnnouncesZeroAndReadsNothing) {
  const SPoly s;
  for (const ulong og : {ulong{0}, ulong{7}, ulong{0xFFFFFFFFu}}) {
    paged(s, 0, og, "1 2");
    EXPECT_EQ(output_, introduction(0)) << og;
    EXPECT_EQ(rest_, "1 2") << og;
  }
}

}  // namespace
