#include "lattice/itemset.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace ruleset {
namespace {

TEST(IntsTextTest, RoundTripsThroughText) {
  struct Case {
    std::vector<int> ints;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{7}, "7"},
      {{3, 17}, "3 17"},
      {{0, 12, 5}, "0 12 5"},  // order is kept, not sorted
      {{-1, 2147483647}, "-1 2147483647"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ints2str(c.ints), c.text);
    EXPECT_EQ(str2ints(c.text), c.ints) << c.text;
  }
}

TEST(IntsTextTest, SplitsAtRunsOfWhiteSpace) {
  EXPECT_EQ(str2ints("  4\t 9\n10  "), (std::vector<int>{4, 9, 10}));
  EXPECT_TRUE(str2ints(" \t ").empty());
}

TEST(IntsTextDeathTest, MalformedFieldIsFatal) {
  for (const char* bad : {"3 x", "1.5", "12a", "99999999999"}) {
    EXPECT_EXIT(str2ints(bad), ::testing::KilledBySignal(SIGABRT), "str2ints") << bad;
  }
}

TEST(IntsEqualityTest, PositionalAndMultisetEquality) {
  struct Case {
    std::vector<int> x, y;
    bool positional, multiset;
  } cases[] = {
      {{}, {}, true, true},
      {{3, 1}, {3, 1}, true, true},
      {{3, 1}, {1, 3}, false, true},
      {{1, 1, 2}, {1, 2, 2}, false, false},  // same elements, different counts
      {{1, 2}, {1, 2, 3}, false, false},     // a prefix is not equal
      {{1}, {}, false, false},
  };
  for (const Case& c : cases) {
    std::vector<int> x = c.x, y = c.y;
    EXPECT_EQ(isEqualInts(x, y), c.positional) << ints2str(c.x) << " | " << ints2str(c.y);
    EXPECT_EQ(isEqualIntsAfterSorted(x, y), c.multiset) << ints2str(c.x) << " | " << ints2str(c.y);
    EXPECT_EQ(x, c.x);  // inputs are not sorted in place
    EXPECT_EQ(y, c.y);
  }
}

}  // namespace
}  // namespace ruleset
