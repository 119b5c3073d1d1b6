#include "format/series_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/series_rows_output.h"

namespace vgen {
namespace {

template <class Integer>
void append_number(std::string& text, Integer value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

// The coefficient in the viewer's text form, appended: a constant term shows its
// coefficient (1 too); then per term " + " (not before the first), the coefficient and a
// blank unless it is 1, and the power of T. Written through a pointer into a buffer of
// the thread's with room for the longest possible text, then appended.
void append_coefficient_text(std::string& text, const TPolynomial& c) {
  if (c.exponents.empty()) {
    text += '0';
    return;
  }
  constexpr std::size_t kLongestTerm = 3 + 3 + 1 + 2 + 10;  // " + ", "255", " ", "T^", 2^32-1
  thread_local std::vector<char> buffer;  // grown once, not filled per coefficient
  const std::size_t room = kLongestTerm * c.exponents.size();
  if (buffer.size() < room) buffer.resize(room);
  char* const begin = buffer.data();
  char* out = begin;
  char* const end = begin + room;
  std::size_t i = 0;
  if (c.exponents[0] == 0) {
    out = std::to_chars(out, end, unsigned{c.coefficients[0]}).ptr;
    i = 1;
  }
  for (; i < c.exponents.size(); ++i) {
    if (i > 0) {
      std::memcpy(out, " + ", 3);
      out += 3;
    }
    if (c.coefficients[i] > 1) {
      out = std::to_chars(out, end, unsigned{c.coefficients[i]}).ptr;
      *out++ = ' ';
    }
    *out++ = 'T';
    if (c.exponents[i] != 1) {
      *out++ = '^';
      out = std::to_chars(out, end, c.exponents[i]).ptr;
    }
  }
  text.append(begin, out);
}

const char* variable_of(const SeriesInfo& info) {
  return info.normalisation == Normalisation::Classical ? "u^" : "S^";
}

// "S^e\n<coefficient>\n\n" of one stored term.
void append_term_text(std::string& text, const char* variable, long long power, const TPolynomial& c) {
  text += variable;
  append_number(text, power);
  text += '\n';
  append_coefficient_text(text, c);
  text += "\n\n";
}

}  // namespace

std::string coefficient_text(const TPolynomial& c) {
  std::string text;
  append_coefficient_text(text, c);
  return text;
}

std::string coefficient_text_at(const Series& series, const SeriesInfo& info, long long power) {
  const long long stored = power - info.power_offset;
  for (const SeriesTerm& t : series)
    if (static_cast<long long>(t.power) == stored) return coefficient_text(t.coefficient);
  return "0";
}

void write_series_text(std::ostream& out, SeriesView series, const SeriesInfo& info) {
  out << "Anzahl = " << series.size() << "\n\n";
  const char* variable = variable_of(info);
  std::string text;
  for (const SeriesTerm& t : series) {
    text.clear();
    append_term_text(text, variable, static_cast<long long>(t.power) + info.power_offset, t.coefficient);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
}

void write_series_text_rows(std::ostream& out, const SeriesRows& rows, const SeriesInfo& info, unsigned jobs) {
  out << "Anzahl = " << rows.size() << "\n\n";
  const char* variable = variable_of(info);
  const long long offset = info.power_offset;
  write_rows_in_blocks(out, rows, jobs, [&](std::size_t i, const TPolynomial& c, std::string& block) {
    append_term_text(block, variable, static_cast<long long>(rows.power(i)) + offset, c);
  });
}

}  // namespace vgen
