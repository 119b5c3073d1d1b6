// TPoly: ownership of its arrays, assignment, destruction and the text form.
#include <gtest/gtest.h>

#include <new>

#include "test_allocator.h"
#include "test_support.h"

namespace {

using test_allocator::Counter;
using test_support::describe;
using test_support::make_tpoly;
using test_support::Terms;
using test_support::text_form;
using velkor::byte;
using velkor::TPoly;
using velkor::ulong;

struct TextCase {
  Terms terms;
  const char* line;
};

TEST(TPolyTextForm, Table) {
  const TextCase cases[] = {
      {{{1, 0}}, "1\n"},
      {{{5, 0}}, "5\n"},
      {{{1, 0}, {1, 1}}, "1 + T\n"},
      {{{2, 0}, {3, 1}}, "2 + 3 T\n"},
      {{{1, 0}, {2, 1}, {1, 5}}, "1 + 2 T + T^5\n"},
      {{{2, 0}, {1, 3}}, "2 + T^3\n"},
      {{{1, 1}}, "T\n"},
      {{{3, 1}, {1, 2}}, "3 T + T^2\n"},
      {{{1, 4}, {2, 9}}, "T^4 + 2 T^9\n"},
      // beyond the documented examples
      {{{7, 1}}, "7 T\n"},
      {{{1, 2}}, "T^2\n"},
      {{{255, 0}, {255, 1}, {255, 2}}, "255 + 255 T + 255 T^2\n"},
      {{{1, 0}, {1, 1}, {1, 2}, {1, 3}}, "1 + T + T^2 + T^3\n"},
      {{{2, 4294967295u}}, "2 T^4294967295\n"},
      {{{1, 0}, {8, 4294967295u}}, "1 + 8 T^4294967295\n"},
      {{}, "0\n"},  // never printed by the program, but defined
  };
  for (const auto& c : cases) {
    const TPoly p = make_tpoly(c.terms);
    EXPECT_EQ(text_form(p), c.line) << describe(p);
  }
}

TEST(TPolyTextForm, ReturnsTheStreamAndDoesNotFlush) {
  std::ostringstream out;
  const TPoly p = make_tpoly({{2, 0}, {1, 3}});
  EXPECT_EQ(&(out << p << p), &out);
  EXPECT_EQ(out.str(), "2 + T^3\n2 + T^3\n");
}

TEST(TPoly, DefaultIsEmptyAndAllocatesNothing) {
  Counter allocations;
  const TPoly p;
  EXPECT_EQ(p.Anzahl, 0);
  EXPECT_EQ(allocations.count(), 0);
}

TEST(TPoly, ConstructionCopiesTheCallersArrays) {
  ulong e[] = {0, 1, 5, 99};
  byte k[] = {1, 2, 1, 9};
  Counter allocations;
  const TPoly p(3, e, k);
  EXPECT_EQ(allocations.count(), 2);
  e[0] = 42;
  k[0] = 42;
  EXPECT_EQ(describe(p), "[1*T^0, 2*T^1, 1*T^5]");
  EXPECT_NE(p.exp, e);
  EXPECT_NE(p.koeff, k);
}

TEST(TPoly, ConstructionWithNoTermsAllocatesNothing) {
  Counter allocations;
  const TPoly p(0, nullptr, nullptr);
  EXPECT_EQ(p.Anzahl, 0);
  EXPECT_EQ(allocations.count(), 0);
}

TEST(TPolyAssignment, SelfAssignmentChangesAndAllocatesNothing) {
  TPoly p = make_tpoly({{1, 0}, {2, 1}});
  const ulong* e = p.exp;
  const byte* k = p.koeff;
  TPoly& alias = p;
  Counter allocations;
  EXPECT_EQ(&(p = alias), &p);
  EXPECT_EQ(allocations.count(), 0);
  EXPECT_EQ(p.exp, e);
  EXPECT_EQ(p.koeff, k);
  EXPECT_EQ(describe(p), "[1*T^0, 2*T^1]");
}

TEST(TPolyAssignment, EqualCountsKeepTheTargetsArrays) {
  TPoly target = make_tpoly({{1, 0}, {2, 1}});
  const TPoly source = make_tpoly({{3, 4}, {4, 8}});
  const ulong* e = target.exp;
  const byte* k = target.koeff;
  Counter allocations;
  target = source;
  EXPECT_EQ(allocations.count(), 0);
  EXPECT_EQ(target.exp, e);
  EXPECT_EQ(target.koeff, k);
  EXPECT_EQ(describe(target), "[3*T^4, 4*T^8]");
}

TEST(TPolyAssignment, DifferentCountsGiveFreshArraysOfTheSourcesLength) {
  TPoly target = make_tpoly({{1, 0}});
  const TPoly source = make_tpoly({{3, 4}, {4, 8}, {5, 9}});
  Counter allocations;
  target = source;
  EXPECT_EQ(allocations.count(), 2);
  EXPECT_EQ(describe(target), "[3*T^4, 4*T^8, 5*T^9]");
  EXPECT_NE(target.exp, source.exp);
  EXPECT_NE(target.koeff, source.koeff);
}

TEST(TPolyAssignment, FilledIntoEmptyAndEmptyIntoFilled) {
  TPoly target;
  const TPoly filled = make_tpoly({{2, 1}, {1, 3}});
  {
    Counter allocations;
    target = filled;
    EXPECT_EQ(allocations.count(), 2);
    EXPECT_EQ(describe(target), "[2*T^1, 1*T^3]");
  }
  {
    const TPoly empty;
    Counter allocations;
    target = empty;
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_EQ(target.Anzahl, 0);
  }
}

TEST(TPolyAssignment, TheCopyIsIndependent) {
  TPoly source = make_tpoly({{1, 0}, {2, 1}});
  TPoly target;
  target = source;
  source.exp[0] = 7;
  source.koeff[1] = 7;
  EXPECT_EQ(describe(target), "[1*T^0, 2*T^1]");
}

TEST(TPoly, DestructionMayBeRepeated) {
  alignas(TPoly) unsigned char storage[sizeof(TPoly)];
  ulong e[] = {0, 2};
  byte k[] = {1, 1};
  TPoly* p = new (storage) TPoly(2, e, k);
  p->~TPoly();
  EXPECT_EQ(p->Anzahl, 0);
  p->~TPoly();  // releases nothing a second time (the sanitizers would see a double free)
  EXPECT_EQ(p->Anzahl, 0);
  TPoly* q = new (storage) TPoly;
  q->~TPoly();
  q->~TPoly();
}

using TPolyDeathTest = ::testing::Test;

TEST_F(TPolyDeathTest, ConstructionOutOfMemoryForEitherArray) {
  const ulong e[] = {0, 1};
  const byte k[] = {1, 1};
  const std::string text =
      test_support::exactly("\nNicht genug Speicher vorhanden in Funktion TPoly::TPoly(unsigned, ulong*, byte*) !\n");
  for (long n : {1, 2}) {
    EXPECT_EXIT(
        {
          test_allocator::fail_call(n);
          const TPoly p(2, e, k);
        },
        ::testing::ExitedWithCode(1), text)
        << n;
  }
}

TEST_F(TPolyDeathTest, AssignmentOutOfMemoryForEitherArray) {
  const TPoly source = make_tpoly({{1, 0}, {1, 1}});
  const std::string text = test_support::exactly("\nNicht genug Speicher vorhanden in Funktion TPoly::operator= !\n");
  for (long n : {1, 2}) {
    EXPECT_EXIT(
        {
          TPoly target = make_tpoly({{1, 0}});
          test_allocator::fail_call(n);
          target = source;
        },
        ::testing::ExitedWithCode(1), text)
        << n;
  }
}

}  // namespace
