#include "tuning/folds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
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

// A sample keeps each class's share of the records (at least k of a class that has them,
// so that every fold sees both classes) and is folded like a whole table.
TEST(SampledFoldsTest, TheSampleIsStratifiedAndFoldedEvenly) {
  struct Case {
    int num_pos, num_neg, k, sample, sampled_pos, sampled_neg;
  } cases[] = {
      {250, 750, 5, 100, 25, 75},    // shares kept exactly
      {30, 970, 5, 100, 5, 95},      // a rare class: its share, 3, is raised to k
      {2, 998, 5, 100, 2, 98},       // fewer than k: all of them
      {500, 500, 2, 1, 2, 2},        // a tiny sample still gives each fold both classes
      {333, 667, 3, 500, 167, 333},  // rounded shares add up to the sample
  };
  for (const Case& c : cases) {
    const std::vector<int> folds = SampledFolds(c.num_pos, c.num_neg, c.k, c.sample, 42);
    ASSERT_EQ(folds.size(), static_cast<size_t>(c.num_pos + c.num_neg));
    std::vector<int> pos(c.k), neg(c.k);
    for (int id = 0; id < c.num_pos + c.num_neg; ++id) {
      if (folds[id] == kNoFold) continue;
      ASSERT_GE(folds[id], 0);
      ASSERT_LT(folds[id], c.k);
      (id < c.num_pos ? pos : neg)[folds[id]]++;
    }
    const auto sum = [](const std::vector<int>& v) {
      return std::accumulate(v.begin(), v.end(), 0);
    };
    EXPECT_EQ(sum(pos), c.sampled_pos) << c.num_pos << " " << c.num_neg << " " << c.sample;
    EXPECT_EQ(sum(neg), c.sampled_neg) << c.num_pos << " " << c.num_neg << " " << c.sample;
    for (const std::vector<int>* sizes : {&pos, &neg}) {
      const auto [lo, hi] = std::minmax_element(sizes->begin(), sizes->end());
      EXPECT_LE(*hi - *lo, 1) << c.num_pos << " " << c.num_neg << " " << c.sample;
    }
  }
}

TEST(SampledFoldsTest, TheSameSeedGivesTheSameSampleAndAnotherDrawsAnother) {
  EXPECT_EQ(SampledFolds(400, 600, 5, 100, 7), SampledFolds(400, 600, 5, 100, 7));
  EXPECT_NE(SampledFolds(400, 600, 5, 100, 7), SampledFolds(400, 600, 5, 100, 8));
}

// No sampling leaves the folds exactly as they are without it, so a table no larger than
// the sample gives the same choice as a run without -cv-sample.
TEST(SampledFoldsTest, ASampleOfEveryRecordOrNoneIsNoSampling) {
  for (int64_t sample : {0, 1000, 1001, 1000000}) {
    EXPECT_EQ(SampledFolds(400, 600, 5, sample, 7), StratifiedFolds(400, 600, 5, 7)) << sample;
  }
}

}  // namespace
}  // namespace tuning
