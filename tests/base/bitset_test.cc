#include "base/bitset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace base {
namespace {

TEST(DenseBitSetTest, SetClearTestAcrossWordBoundaries) {
  DenseBitSet s(130);
  for (size_t i : {0, 63, 64, 129}) s.Set(i);
  s.Clear(63);
  EXPECT_EQ(s.Positions(), (std::vector<int>{0, 64, 129}));
  EXPECT_TRUE(s.Test(64));
  EXPECT_FALSE(s.Test(63));
  EXPECT_EQ(s.Count(), 3u);
}

// The gains of a heuristic step are counted for the items outside a set, one task each, so
// the two lists must split 0 .. Size() − 1 exactly, including the last partial word.
TEST(DenseBitSetTest, PositionsAndClearPositionsSplitTheRange) {
  struct Case {
    size_t size;
    std::vector<int> set;
  } cases[] = {
      {0, {}}, {3, {}}, {3, {0, 1, 2}}, {67, {0, 63, 64, 66}},  // 67: a partial last word
  };
  for (const Case& c : cases) {
    DenseBitSet s(c.size);
    for (int i : c.set) s.Set(i);
    std::vector<int> clear;
    for (int i = 0; i < static_cast<int>(c.size); ++i) {
      if (std::find(c.set.begin(), c.set.end(), i) == c.set.end()) clear.push_back(i);
    }
    EXPECT_EQ(s.Positions(), c.set) << c.size;
    EXPECT_EQ(s.ClearPositions(), clear) << c.size;
    for (int i : c.set) {
      std::vector<int> with_i = clear;
      with_i.insert(std::lower_bound(with_i.begin(), with_i.end(), i), i);
      EXPECT_EQ(s.ClearPositionsAnd(i), with_i) << c.size << " " << i;
    }
  }
}

TEST(DenseBitSetTest, NextSetAtOrAfterAPosition) {
  DenseBitSet s(200);
  s.Set(5);
  s.Set(150);
  struct Case {
    size_t from, want;
  } cases[] = {
      {0, 5},     {5, 5}, {6, 150}, {64, 150}, {150, 150}, {151, 200},  // nothing left: Size()
      {200, 200},                                                       // at the end
      {999, 200},                                                       // past the end
  };
  for (const Case& c : cases) EXPECT_EQ(s.NextSet(c.from), c.want) << c.from;
}

TEST(DenseBitSetTest, ComplementFlipsOnlyPositionsBelowSize) {
  // 70 leaves 58 unused bits in the last word; they must stay clear after a complement.
  DenseBitSet s(70);
  s.Set(1);
  s.Set(69);
  s.Complement();
  EXPECT_EQ(s.Count(), 68u);
  EXPECT_FALSE(s.Test(1));
  EXPECT_FALSE(s.Test(69));
  EXPECT_EQ(s.NextSet(69), 70u);
  EXPECT_EQ(s.NextSet(68), 68u);
  s.Complement();
  EXPECT_EQ(s.Positions(), (std::vector<int>{1, 69}));
}

TEST(DenseBitSetTest, EmptyAndFullWordSizes) {
  DenseBitSet empty;
  empty.Complement();
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.NextSet(0), 0u);

  DenseBitSet full(128);
  full.Complement();
  EXPECT_EQ(full.Count(), 128u);
  EXPECT_EQ(full.NextSet(127), 127u);
}

// The counting kernels against counting position by position, on sizes around word
// boundaries, with weights added in ascending order.
TEST(DenseBitSetTest, CountsAndWeightedSumsOfPairs) {
  std::mt19937 rng(3);
  for (size_t n : {0, 1, 63, 64, 65, 200, 1000}) {
    for (double density : {0.05, 0.5, 0.95}) {
      SCOPED_TRACE(testing::Message() << n << " positions, density " << density);
      std::bernoulli_distribution in(density);
      std::uniform_real_distribution<float> draw(0, 2);
      DenseBitSet a(n), b(n);
      std::vector<float> weights(n);
      size_t both = 0, only_a = 0;
      double w_both = 0, w_only_a = 0;
      for (size_t i = 0; i < n; ++i) {
        const bool x = in(rng), y = in(rng);
        weights[i] = draw(rng);
        if (x) a.Set(i);
        if (y) b.Set(i);
        if (x && y) ++both, w_both += weights[i];
        if (x && !y) ++only_a, w_only_a += weights[i];
      }
      EXPECT_EQ(CountAnd(a, b), both);
      EXPECT_EQ(CountAndNot(a, b), only_a);
      EXPECT_EQ(WeightedSumAnd(a, b, weights), w_both);
      EXPECT_EQ(WeightedSumAndNot(a, b, weights), w_only_a);

      DenseBitSet u = a, v = a;
      u |= b;
      v &= b;
      EXPECT_EQ(u.Count(), CountAnd(a, a) + CountAndNot(b, a));
      EXPECT_EQ(v.Count(), both);
    }
  }
}

}  // namespace
}  // namespace base
