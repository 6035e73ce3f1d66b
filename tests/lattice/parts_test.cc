/*
 * Checks Parts, a fixed set of bitmaps indexed by member, and SumWeights, the matching set of
 * weight sums in 32 or 64 bits. Make fills each member with ids of its own range and Shifted
 * computes the ids expected there, so an operation that mixes up members fails. The bitmap tests
 * watch both results and inputs, because bitmaps are held by pointer and may be shared. The number
 * of members depends on the edition, so loops run to kSize.
 */
#include "lattice/parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "editions.h"
#include "lattice/weights.h"

namespace lattice {
namespace {

using Ids = std::vector<uint32_t>;

// A Parts whose member m holds the ids {10*m + k : k in ids}, so members differ.
template <Edition E>
Parts<E> Make(const Ids& ids) {
  // Member 2 of Make({1, 2, 3}) holds 21, 22 and 23. Ids must stay below 10, or the ranges of
  // neighbouring members would overlap.
  Parts<E> p;
  for (int m = 0; m < Parts<E>::kSize; ++m) {
    base::Bitmap b;
    for (uint32_t id : ids) b.Add(10 * m + id);
    p[m] = base::Share(std::move(b));
  }
  return p;
}

// Keeps the order of ids, which matters because the result is compared element by element with
// ToVector.
Ids Shifted(int m, const Ids& ids) {
  Ids out;
  for (uint32_t id : ids) out.push_back(10 * m + id);
  return out;
}

template <typename E>
class PartsTest : public ::testing::Test {};
TYPED_TEST_SUITE(PartsTest, Editions, EditionNames);

TYPED_TEST(PartsTest, MakeEmptyPartsHasOneFreshBitmapPerMember) {
  using E = TypeParam;
  const Parts<E> p = Parts<E>::MakeEmptyParts();
  for (int m = 0; m < Parts<E>::kSize; ++m) {
    ASSERT_NE(p[m], nullptr);
    EXPECT_TRUE(p[m]->IsEmpty());
    if (m > 0) {
      // If two members shared one empty bitmap, adding a record to one would show up in the other.
      EXPECT_NE(p[m], p[m - 1]);
    }
  }
}

TYPED_TEST(PartsTest, MemberWiseOperationsLeaveTheirInputsUnchanged) {
  using E = TypeParam;
  const Parts<E> x = Make<E>({1, 2, 3});
  const Parts<E> y = Make<E>({2, 3, 4});
  struct Case {
    const char* name;
    Parts<E> got;
    Ids want;
  };
  // And and Or change the Parts they are called on, so each works on a copy. The checks of x at
  // the end catch an operation that writes through to a bitmap of x.
  Parts<E> in_place_and = x;
  in_place_and.And(y);
  Parts<E> in_place_or = x;
  in_place_or.Or(y);
  const Case cases[] = {
      {"And", in_place_and, {2, 3}},        {"Or", in_place_or, {1, 2, 3, 4}},
      {"AndWith", x.AndWith(y), {2, 3}},    {"OrWith", x.OrWith(y), {1, 2, 3, 4}},
      {"AndNotWith", x.AndNotWith(y), {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int m = 0; m < Parts<E>::kSize; ++m) EXPECT_EQ(c.got[m]->ToVector(), Shifted(m, c.want));
  }
  // The bitmaps x refers to may be shared elsewhere: they must keep their records.
  for (int m = 0; m < Parts<E>::kSize; ++m) {
    EXPECT_EQ(x[m]->ToVector(), Shifted(m, {1, 2, 3}));
    EXPECT_EQ(y[m]->ToVector(), Shifted(m, {2, 3, 4}));
  }
}

TYPED_TEST(PartsTest, CloneCopiesEveryMember) {
  using E = TypeParam;
  const Parts<E> x = Make<E>({5, 6});
  const Parts<E> c = x.Clone();
  for (int m = 0; m < Parts<E>::kSize; ++m) {
    // A different address with equal contents tells a deep copy from a second pointer to the same
    // bitmap.
    EXPECT_NE(c[m], x[m]);
    EXPECT_EQ(*c[m], *x[m]);
  }
}

TYPED_TEST(PartsTest, GetCardinality) {
  using E = TypeParam;
  Parts<E> p = Parts<E>::MakeEmptyParts();
  p.pos = base::Share(base::Bitmap::Of({0, 1, 2}));
  p.pox = base::Share(base::Bitmap::Of({3, 4}));
  p.nex = base::Share(base::Bitmap::Of({5}));
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    // Pos and Neg already hold every record of an F1 partition.
    p.poz = base::Share(base::Bitmap::Of({0, 1}));
    p.nez = base::Share(base::Bitmap::Of({7}));
    EXPECT_EQ(p.GetCardinality(), 3u);
  } else {
    // Without rule set coverage the members are disjoint and all count: 3 in pos, 2 in pox, 1 in
    // nex and none in neg.
    EXPECT_EQ(p.GetCardinality(), 6u);
  }
}

template <typename E>
class SumWeightsTest : public ::testing::Test {};
TYPED_TEST_SUITE(SumWeightsTest, Editions, EditionNames);

TYPED_TEST(SumWeightsTest, AddAndIsZero) {
  using E = TypeParam;
  SumWeights32<E> a;
  EXPECT_TRUE(a.IsZero());
  SumWeights32<E> b;
  // Uses the last member, so a loop that stops one short would miss it. Two halves add up to 1
  // exactly.
  b[Parts<E>::kSize - 1] = 0.5f;
  a.Add(b);
  a.Add(b);
  EXPECT_FALSE(a.IsZero());
  EXPECT_EQ(a[Parts<E>::kSize - 1], 1.0f);
  EXPECT_TRUE(SumWeights64<E>().IsZero());
}

TYPED_TEST(SumWeightsTest, To32RoundsToNearestAndTo64IsExact) {
  using E = TypeParam;
  // 1 + 2^-24 + 2^-30 lies just above the midpoint between 1 and the next float32, so the
  // nearest float32 is 1 + 2^-23; truncation would give 1.
  const double above = 1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -30);
  const float up = 1.0f + std::ldexp(1.0f, -23);
  SumWeights64<E> w;
  // Multiples of 0.1 have no exact binary form, so these members have to be rounded as well.
  for (int m = 0; m < SumWeights64<E>::kSize; ++m) w[m] = m == 0 ? above : 0.1 * m;
  const SumWeights32<E> n = w.To32();
  EXPECT_EQ(n.pos, up);
  for (int m = 1; m < SumWeights64<E>::kSize; ++m) EXPECT_EQ(n[m], static_cast<float>(0.1 * m));
  const SumWeights64<E> back = n.To64();
  // Every float32 is also a float64, so widening must give back the same number and the comparison
  // can be exact.
  for (int m = 0; m < SumWeights64<E>::kSize; ++m) EXPECT_EQ(back[m], static_cast<double>(n[m]));
}

}  // namespace
}  // namespace lattice
