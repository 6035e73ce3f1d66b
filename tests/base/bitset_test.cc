#include "base/bitset.h"

#include <gtest/gtest.h>

#include <vector>

namespace base {
namespace {

std::vector<size_t> SetPositions(const DenseBitSet& s) {
  std::vector<size_t> out;
  for (size_t i = s.NextSet(0); i < s.Size(); i = s.NextSet(i + 1)) out.push_back(i);
  return out;
}

TEST(DenseBitSetTest, SetClearTestAcrossWordBoundaries) {
  DenseBitSet s(130);
  for (size_t i : {0, 63, 64, 129}) s.Set(i);
  s.Clear(63);
  EXPECT_EQ(SetPositions(s), (std::vector<size_t>{0, 64, 129}));
  EXPECT_TRUE(s.Test(64));
  EXPECT_FALSE(s.Test(63));
  EXPECT_EQ(s.Count(), 3u);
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
  EXPECT_EQ(SetPositions(s), (std::vector<size_t>{1, 69}));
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

}  // namespace
}  // namespace base
