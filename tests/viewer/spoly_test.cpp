// SPoly: ownership, assignment, destruction, deg and Startposition.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "test_allocator.h"
#include "test_support.h"

namespace {

using test_allocator::Counter;
using test_support::describe;
using test_support::make_spoly;
using test_support::make_tpoly;
using test_support::Series;
using velkor::SPoly;
using velkor::TPoly;
using velkor::ulong;

const Series four_terms = {{0, {{1, 0}}}, {3, {{2, 1}}}, {7, {{1, 0}, {1, 4}}}, {12, {{3, 2}}}};

TEST(SPolyDeg, LastStoredExponentOrMinusOne) {
  EXPECT_EQ(SPoly().deg(), -1);
  EXPECT_EQ(make_spoly({{0, {{1, 0}}}, {3, {{1, 0}}}, {7, {{1, 0}}}}).deg(), 7);
  EXPECT_EQ(make_spoly({{0, {{1, 0}}}}).deg(), 0);
  // the same 32 bits, read as a signed number
  EXPECT_EQ(make_spoly({{2147483648u, {{1, 0}}}}).deg(), INT32_MIN);
  EXPECT_EQ(make_spoly({{4294967295u, {{1, 0}}}}).deg(), -1);
}

struct RangeCase {
  ulong ug, og;
  std::int32_t position;
};

TEST(SPolyStartposition, Table) {
  SPoly s = make_spoly(four_terms);
  const RangeCase cases[] = {
      {4, 10, 2}, {4, 6, -1}, {3, 12, 1}, {0, 2, 0}, {8, 12, 3}, {1, 2, -1}, {12, 12, 3},
      {0, 12, 0}, {7, 7, 2},  {0, 0, 0},  {5, 6, -1},
  };
  for (const auto& c : cases) {
    const std::int32_t r = s.Startposition(c.ug, c.og);
    EXPECT_EQ(r, c.position) << c.ug << ".." << c.og;
    if (r == -1)
      EXPECT_EQ(static_cast<std::uint32_t>(r), 0xFFFFFFFFu);
    else
      EXPECT_EQ(static_cast<std::uint32_t>(r) >> 16, 0u);
  }
}

TEST(SPolyStartposition, OutsideItsPreconditionStaysInsideTheArray) {
  SPoly empty;
  EXPECT_EQ(empty.Startposition(0, 0), -1);
  SPoly s = make_spoly(four_terms);
  EXPECT_EQ(s.Startposition(13, 20), -1);
  EXPECT_EQ(s.Startposition(4294967295u, 4294967295u), -1);
}

TEST(SPolyStartposition, ThePositionOfTheLastOfMaximallyManyTerms) {
  Series many;
  for (ulong i = 0; i < 65535; ++i) many.push_back({2 * i, {{1, 0}}});
  SPoly s = make_spoly(many);
  EXPECT_EQ(s.Startposition(2 * 65534, 2 * 65534), 65534);
  EXPECT_EQ(s.Startposition(2 * 65534 - 1, 2 * 65534), 65534);
  EXPECT_EQ(s.Startposition(2 * 65534 + 1, 4294967295u), -1);
}

TEST(SPoly, ConstructionIsADeepCopy) {
  const ulong e[] = {1, 4};
  std::unique_ptr<TPoly[]> k(new TPoly[2]);
  k[0] = make_tpoly({{1, 0}, {1, 1}});
  k[1] = make_tpoly({{2, 5}});
  Counter allocations;
  const SPoly s(2, e, k.get());
  EXPECT_EQ(allocations.count(), 2 + 2 * 2);
  k[0].koeff[0] = 9;
  EXPECT_EQ(describe(s), "2 terms: S^1 [1*T^0, 1*T^1] S^4 [2*T^5]");
  EXPECT_NE(s.exp, e);
  EXPECT_NE(s.koeff[1].exp, k[1].exp);
}

TEST(SPoly, ConstructionWithNoTermsAllocatesNothing) {
  Counter allocations;
  const SPoly s(0, nullptr, nullptr);
  EXPECT_EQ(s.Anzahl, 0);
  EXPECT_EQ(s.deg(), -1);
  EXPECT_EQ(allocations.count(), 0);
}

TEST(SPolyAssignment, SelfAssignmentChangesAndAllocatesNothing) {
  SPoly s = make_spoly(four_terms);
  const std::string before = describe(s);
  const ulong* e = s.exp;
  const TPoly* k = s.koeff;
  SPoly& alias = s;
  Counter allocations;
  EXPECT_EQ(&(s = alias), &s);
  EXPECT_EQ(allocations.count(), 0);
  EXPECT_EQ(s.exp, e);
  EXPECT_EQ(s.koeff, k);
  EXPECT_EQ(describe(s), before);
}

TEST(SPolyAssignment, EqualCountsKeepArraysAndUnchangedCoefficientsKeepTheirs) {
  SPoly target = make_spoly({{1, {{1, 0}}}, {2, {{1, 0}, {1, 1}}}});
  const SPoly source = make_spoly({{5, {{3, 7}}}, {9, {{2, 1}, {4, 6}, {1, 8}}}});
  const ulong* e = target.exp;
  const TPoly* k = target.koeff;
  const ulong* unchanged_exp = target.koeff[0].exp;
  Counter allocations;
  target = source;
  EXPECT_EQ(allocations.count(), 2);  // only the coefficient that grew from 2 to 3 terms
  EXPECT_EQ(target.exp, e);
  EXPECT_EQ(target.koeff, k);
  EXPECT_EQ(target.koeff[0].exp, unchanged_exp);
  EXPECT_EQ(describe(target), describe(source));
}

TEST(SPolyAssignment, DifferentCountsAllocateEverythingOnce) {
  SPoly target = make_spoly({{1, {{1, 0}}}});
  const SPoly source = make_spoly(four_terms);
  Counter allocations;
  target = source;
  EXPECT_EQ(allocations.count(), 2 + 2 * 4);
  EXPECT_EQ(describe(target), describe(source));
}

TEST(SPolyAssignment, EmptyIntoFilledReleasesEverything) {
  SPoly target = make_spoly(four_terms);
  const SPoly empty;
  Counter allocations;
  target = empty;  // the leak checker sees anything left behind
  EXPECT_EQ(allocations.count(), 0);
  EXPECT_EQ(target.Anzahl, 0);
  EXPECT_EQ(target.deg(), -1);
}

TEST(SPolyAssignment, TheCopyIsIndependent) {
  SPoly source = make_spoly(four_terms);
  SPoly target;
  target = source;
  const std::string copied = describe(target);
  source.exp[0] = 99;
  source.koeff[2].exp[1] = 99;
  source = SPoly();
  EXPECT_EQ(describe(target), copied);
  EXPECT_EQ(copied, "4 terms: S^0 [1*T^0] S^3 [2*T^1] S^7 [1*T^0, 1*T^4] S^12 [3*T^2]");
}

TEST(SPoly, DestructionMayBeRepeated) {
  alignas(SPoly) unsigned char storage[sizeof(SPoly)];
  SPoly* s = new (storage) SPoly;
  *s = make_spoly(four_terms);
  s->~SPoly();
  EXPECT_EQ(s->Anzahl, 0);
  s->~SPoly();
  EXPECT_EQ(s->deg(), -1);
}

using SPolyDeathTest = ::testing::Test;

TEST_F(SPolyDeathTest, ConstructionOutOfMemory) {
  const ulong e[] = {1, 4};
  std::unique_ptr<TPoly[]> k(new TPoly[2]);
  k[0] = make_tpoly({{1, 0}});
  k[1] = make_tpoly({{2, 5}});
  const std::string own =
      test_support::exactly("\nNicht genug Speicher vorhanden in Funktion SPoly::SPoly(unsigned, ulong*, TPoly*) !\n");
  const std::string coefficient = test_support::exactly("\nNicht genug Speicher vorhanden in Funktion TPoly::operator= !\n");
  const std::pair<long, std::string> cases[] = {{1, own}, {2, own}, {3, coefficient}, {6, coefficient}};
  for (const auto& [n, text] : cases) {
    EXPECT_EXIT(
        {
          test_allocator::fail_call(n);
          const SPoly s(2, e, k.get());
        },
        ::testing::ExitedWithCode(1), text)
        << n;
  }
}

TEST_F(SPolyDeathTest, AssignmentOutOfMemory) {
  const SPoly source = make_spoly(four_terms);
  const std::string own = test_support::exactly("\nNicht genug Speicher vorhanden in Funktion SPoly::operator= !\n");
  const std::string coefficient = test_support::exactly("\nNicht genug Speicher vorhanden in Funktion TPoly::operator= !\n");
  const std::pair<long, std::string> cases[] = {{1, own}, {2, own}, {3, coefficient}, {10, coefficient}};
  for (const auto& [n, text] : cases) {
    EXPECT_EXIT(
        {
          SPoly target;
          test_allocator::fail_call(n);
          target = source;
        },
        ::testing::ExitedWithCode(1), text)
        << n;
  }
}

}  // namespace
