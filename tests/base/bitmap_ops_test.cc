/*
 * Tests the bitmap helpers on small sets whose results can be worked out by hand: weighted sizes,
 * writes through a bitmap, the greatest id, and running unions with the union of all but one.
 * Weighted results are compared exactly, without a tolerance. For the unions, the tests check both
 * the ids and whether two results are the same object.
 */
#include "base/bitmap_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace base {
namespace {

using Ids = std::vector<uint32_t>;

BitmapPtr Of(std::initializer_list<uint32_t> ids) { return base::Share(Bitmap::Of(ids)); }
Ids IdsOf(const BitmapPtr& b) { return b->ToVector(); }

TEST(WeightedSizeTest, EmptyBitmapWeighsNothing) {
  const std::vector<float> weights(10, 2.5f);
  EXPECT_EQ(WeightedSize(Bitmap(), weights), 0.0);
  // An empty weight list means that no weights are given, and then the size is the number of ids.
  EXPECT_EQ(WeightedSize(Bitmap(), {}), 0.0);
}

TEST(WeightedSizeTest, WeightListOrCardinality) {
  std::vector<float> weights(10, 1.0f);
  weights[3] = 0.5f;
  weights[9] = 0.5f;
  const Bitmap b = Bitmap::Of({3, 9});
  EXPECT_EQ(WeightedSize(b, weights), 1.0);
  EXPECT_EQ(WeightedSize(b, {}), 2.0);
  // Without weights the size is the exact cardinality, even past float32's integer range.
  const Bitmap big = Bitmap::Range(0, (1u << 24) + 1);
  // 2^24 + 1 is the first whole number a float32 cannot hold; a float32 count would give 16777216.
  EXPECT_EQ(WeightedSize(big, {}), 16777217.0);
}

TEST(WeightedSizeTest, SumsInFloat64InAscendingIdOrder) {
  // 1e8 + 1 + 1 ... would lose the ones in float32; the float64 accumulator keeps them.
  std::vector<float> weights(40, 1.0f);
  weights[0] = 1e8f;
  const Bitmap all = Bitmap::Range(0, 40);
  // Near 1e8 neighbouring float32 values are 8 apart, so adding 1 would round back each time. Id 0
  // gives 1e8 and the other 39 ids give 1 each.
  EXPECT_EQ(IdxSumFloat32s(all, weights), 1e8 + 39);
}

TEST(WeightedSizeTest, AndAndNotMatchTheMaterialisedSets) {
  const Bitmap a = Bitmap::Of({1, 2, 3, 40, 41, 100000});
  const Bitmap b = Bitmap::Of({2, 3, 4, 41, 100000, 100001});
  // The list must reach the greatest id, 100001, hence 100002 entries.
  std::vector<float> weights(100002);
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = 0.1f * static_cast<float>(i % 7 + 1);
  for (std::span<const float> w : {std::span<const float>(weights), std::span<const float>()}) {
    // The intersection is {2, 3, 41, 100000} and the difference {1, 40}, so the pass without
    // weights compares 4 and 2.
    EXPECT_EQ(WeightedSizeAnd(a, b, w), WeightedSize(base::And(a, b), w));
    EXPECT_EQ(WeightedSizeAndNot(a, b, w), WeightedSize(base::AndNot(a, b), w));
  }
}

TEST(IdxWriteUint8Test, WritesOnlyTheIdsOfTheBitmap) {
  std::vector<uint8_t> s(6, 7);
  IdxWriteUint8(Bitmap::Of({1, 4}), s, 2);
  EXPECT_EQ(s, (std::vector<uint8_t>{7, 2, 7, 7, 2, 7}));
}

TEST(MaximumBitTest, ZeroForEmptyAndForTheBitmapOfZero) {
  // A result of 0 does not tell an empty bitmap from one holding only id 0; a caller that cares
  // must test for emptiness itself.
  EXPECT_EQ(MaximumBit(Bitmap()), 0u);
  EXPECT_EQ(MaximumBit(Bitmap::Of({0})), 0u);
  EXPECT_EQ(MaximumBit(Bitmap::Of({7, 70000})), 70000u);
}

// forward[i] unites the inputs from 0 to i, and backward[i] those from i to the last.
TEST(BidirectionalCumulativeTest, PrefixAndSuffixUnions) {
  const std::vector<BitmapPtr> in = {Of({1, 2, 3}), Of({2, 3, 4}), Of({3, 4, 5})};
  const Cumulative o = BidirectionalCumulativeOr(in);
  ASSERT_EQ(o.forward.size(), 3u);
  ASSERT_EQ(o.backward.size(), 3u);
  EXPECT_EQ(IdsOf(o.forward[0]), (Ids{1, 2, 3}));
  EXPECT_EQ(IdsOf(o.forward[1]), (Ids{1, 2, 3, 4}));
  EXPECT_EQ(IdsOf(o.forward[2]), (Ids{1, 2, 3, 4, 5}));
  EXPECT_EQ(IdsOf(o.backward[0]), (Ids{1, 2, 3, 4, 5}));
  EXPECT_EQ(IdsOf(o.backward[1]), (Ids{2, 3, 4, 5}));
  EXPECT_EQ(IdsOf(o.backward[2]), (Ids{3, 4, 5}));
  // The inputs are left as they were.
  EXPECT_EQ(IdsOf(in[1]), (Ids{2, 3, 4}));
}

TEST(BidirectionalCumulativeTest, OneBitmapGivesTwoSeparateCopies) {
  const std::vector<BitmapPtr> in = {Of({4, 8})};
  const Cumulative a = BidirectionalCumulativeOr(in);
  ASSERT_EQ(a.forward.size(), 1u);
  ASSERT_EQ(a.backward.size(), 1u);
  EXPECT_EQ(IdsOf(a.forward[0]), (Ids{4, 8}));
  EXPECT_EQ(IdsOf(a.backward[0]), (Ids{4, 8}));
  // These compare pointers, not ids: even with a single input, neither list may share the input's
  // bitmap or the other's.
  EXPECT_NE(a.forward[0], in[0]);
  EXPECT_NE(a.backward[0], in[0]);
  EXPECT_NE(a.forward[0], a.backward[0]);
}

TEST(BidirectionalCumulativeTest, EmptyListGivesEmptyLists) {
  const Cumulative c = BidirectionalCumulativeOr({});
  EXPECT_TRUE(c.forward.empty());
  EXPECT_TRUE(c.backward.empty());
}

TEST(OthersTest, SingleBitmapHasNoOthers) {
  const std::vector<BitmapPtr> in = {Of({1, 2})};
  // With one input there is neither a prefix nor a suffix to unite, and the result is an empty
  // bitmap rather than a null pointer.
  EXPECT_TRUE(UnionOfOthers(BidirectionalCumulativeOr(in), 0)->IsEmpty());
}

TEST(OthersTest, AllButTheIthOfThree) {
  const std::vector<BitmapPtr> in = {Of({1, 2, 5}), Of({2, 3}), Of({3, 5})};
  const Cumulative unions = BidirectionalCumulativeOr(in);
  struct Case {
    size_t i;
    Ids united;
  };
  // For i = 1 the answer joins forward[0], {1, 2, 5}, with backward[2], {3, 5}, giving {1, 2, 3,
  // 5}. Id 2 stays because the first bitmap holds it too.
  for (const Case& t : {Case{0, {2, 3, 5}}, Case{1, {1, 2, 3, 5}}, Case{2, {1, 2, 3, 5}}}) {
    SCOPED_TRACE(t.i);
    EXPECT_EQ(IdsOf(UnionOfOthers(unions, t.i)), t.united);
  }
  // At the ends the union is the list's own bitmap, not a copy.
  EXPECT_EQ(UnionOfOthers(unions, 0), unions.backward[1]);
  EXPECT_EQ(UnionOfOthers(unions, 2), unions.forward[1]);
}

}  // namespace
}  // namespace base
