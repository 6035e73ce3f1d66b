#include "tuning/folds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tuning {
namespace {

TEST(StratifiedFoldsTest, EveryRecordInOneFoldWithEachClassSpreadEvenly) {
  struct Case {
    int num_pos, num_neg, k;
  } cases[] = {{10, 20, 5}, {7, 3, 3}, {1, 1, 2}, {0, 9, 4}, {5, 0, 10}, {101, 333, 7}};
  for (const Case& c : cases) {
    const std::vector<int> folds = StratifiedFolds(c.num_pos, c.num_neg, c.k, 42);
    ASSERT_EQ(folds.size(), static_cast<size_t>(c.num_pos + c.num_neg));
    std::vector<int> pos(c.k), neg(c.k), all(c.k);
    for (int id = 0; id < c.num_pos + c.num_neg; ++id) {
      ASSERT_GE(folds[id], 0);
      ASSERT_LT(folds[id], c.k);
      (id < c.num_pos ? pos : neg)[folds[id]]++;
      all[folds[id]]++;
    }
    // Each class is dealt in turn: its fold sizes differ by at most one, and so do the
    // folds' total sizes, as the negatives go on where the positives stopped.
    for (const std::vector<int>* sizes : {&pos, &neg, &all}) {
      const auto [lo, hi] = std::minmax_element(sizes->begin(), sizes->end());
      EXPECT_LE(*hi - *lo, 1) << c.num_pos << " " << c.num_neg << " " << c.k;
    }
  }
}

TEST(StratifiedFoldsTest, TheSameSeedGivesTheSameFoldsAndAnotherShuffles) {
  EXPECT_EQ(StratifiedFolds(50, 50, 5, 7), StratifiedFolds(50, 50, 5, 7));
  EXPECT_NE(StratifiedFolds(50, 50, 5, 7), StratifiedFolds(50, 50, 5, 8));
}

}  // namespace
}  // namespace tuning
