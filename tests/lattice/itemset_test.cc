#include "lattice/itemset.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.h"

namespace lattice {
namespace {

TEST(ItemsetText, JoinsTheIdsByBlanksInTheirOrder) {
  struct Case {
    std::vector<int> ids;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{7}, "7"},
      {{3, 17}, "3 17"},
      {{0, 12, 5}, "0 12 5"},  // order is kept, not sorted
      {{-1, 2147483647}, "-1 2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemsetText(c.ids), c.text);
}

TEST(SameItems, ComparesAsMultisets) {
  struct Case {
    std::vector<int> x, y;
    bool same;
  } cases[] = {
      {{}, {}, true},
      {{3, 1}, {3, 1}, true},
      {{3, 1}, {1, 3}, true},
      {{1, 1, 2}, {1, 2, 2}, false},  // same elements, different counts
      {{1, 2}, {1, 2, 3}, false},     // a prefix is not equal
      {{1}, {}, false},
  };
  for (const Case& c : cases) {
    std::vector<int> x = c.x, y = c.y;
    EXPECT_EQ(SameItems(x, y), c.same) << ItemsetText(c.x) << " | " << ItemsetText(c.y);
    EXPECT_EQ(x, c.x);  // inputs are not sorted in place
    EXPECT_EQ(y, c.y);
  }
}

// The beam frontier orders nodes by their printed itemsets; the comparison must agree with
// comparing the texts, which is how the order is defined.
TEST(PrintedBefore, AgreesWithComparingTheBracketedTexts) {
  const std::vector<std::vector<int>> fixed = {
      {}, {3}, {12}, {1, 2}, {12, 3}, {1}, {1, 23}, {12, 3, 4}, {-1}, {0}, {2147483647}, {3, 3},
  };
  std::vector<std::vector<int>> all = fixed;
  std::mt19937 gen(5);
  for (int i = 0; i < 300; ++i) {
    std::vector<int> ids(gen() % 4);
    for (int& id : ids) id = static_cast<int>(gen() % 130);
    all.push_back(ids);
  }
  for (const auto& x : all) {
    for (const auto& y : all) {
      EXPECT_EQ(PrintedBefore(x, y), base::BracketedIds(x) < base::BracketedIds(y))
          << base::BracketedIds(x) << " vs " << base::BracketedIds(y);
    }
  }
}

}  // namespace
}  // namespace lattice
