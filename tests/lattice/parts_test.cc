#include "lattice/parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/edition.h"
#include "lattice/weights.h"

namespace lattice {
namespace {

using Ids = std::vector<uint32_t>;

// A Parts whose member m holds the ids {10*m + k : k in ids}, so members differ.
Parts Make(const Ids& ids) {
  Parts p;
  for (int m = 0; m < Parts::kSize; ++m) {
    base::Bitmap b;
    for (uint32_t id : ids) b.Add(10 * m + id);
    p[m] = base::Share(std::move(b));
  }
  return p;
}

Ids Shifted(int m, const Ids& ids) {
  Ids out;
  for (uint32_t id : ids) out.push_back(10 * m + id);
  return out;
}

TEST(PartsTest, NewEmptyPartsHasOneFreshBitmapPerMember) {
  const Parts p = Parts::NewEmptyParts();
  for (int m = 0; m < Parts::kSize; ++m) {
    ASSERT_NE(p[m], nullptr);
    EXPECT_TRUE(p[m]->IsEmpty());
    if (m > 0) {
      EXPECT_NE(p[m], p[m - 1]);
    }
  }
}

TEST(PartsTest, MemberWiseOperationsLeaveTheirInputsUnchanged) {
  const Parts x = Make({1, 2, 3});
  const Parts y = Make({2, 3, 4});
  struct Case {
    const char* name;
    Parts got;
    Ids want;
  };
  Parts inPlaceAnd = x;
  inPlaceAnd.And(y);
  Parts inPlaceOr = x;
  inPlaceOr.Or(y);
  const Case cases[] = {
      {"And", inPlaceAnd, {2, 3}},
      {"Or", inPlaceOr, {1, 2, 3, 4}},
      {"AndWith", x.AndWith(y), {2, 3}},
      {"OrWith", x.OrWith(y), {1, 2, 3, 4}},
      {"AndNotWith", x.AndNotWith(y), {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int m = 0; m < Parts::kSize; ++m) EXPECT_EQ(c.got[m]->ToVector(), Shifted(m, c.want));
  }
  // The bitmaps x refers to may be shared elsewhere: they must keep their records.
  for (int m = 0; m < Parts::kSize; ++m) {
    EXPECT_EQ(x[m]->ToVector(), Shifted(m, {1, 2, 3}));
    EXPECT_EQ(y[m]->ToVector(), Shifted(m, {2, 3, 4}));
  }
}

TEST(PartsTest, CloneCopiesEveryMember) {
  const Parts x = Make({5, 6});
  const Parts c = x.Clone();
  for (int m = 0; m < Parts::kSize; ++m) {
    EXPECT_NE(c[m], x[m]);
    EXPECT_EQ(*c[m], *x[m]);
  }
}

TEST(PartsTest, GetCardinality) {
  Parts p = Parts::NewEmptyParts();
  p.pos = base::Share(base::Bitmap::Of({0, 1, 2}));
  p.pox = base::Share(base::Bitmap::Of({3, 4}));
  p.nex = base::Share(base::Bitmap::Of({5}));
  if constexpr (base::kF1) {
    // Pos and Neg already hold every record of an F1 partition.
    p.poz = base::Share(base::Bitmap::Of({0, 1}));
    p.nez = base::Share(base::Bitmap::Of({7}));
    EXPECT_EQ(p.GetCardinality(), 3u);
  } else {
    EXPECT_EQ(p.GetCardinality(), 6u);
  }
}

TEST(SumWeightsTest, AddAndIsZero) {
  SumWeights32 a;
  EXPECT_TRUE(a.IsZero());
  SumWeights32 b;
  b[Parts::kSize - 1] = 0.5f;
  a.Add(b);
  a.Add(b);
  EXPECT_FALSE(a.IsZero());
  EXPECT_EQ(a[Parts::kSize - 1], 1.0f);
  EXPECT_TRUE(SumWeights64().IsZero());
}

TEST(SumWeightsTest, To32RoundsToNearestAndTo64IsExact) {
  // 1 + 2^-24 + 2^-30 lies just above the midpoint between 1 and the next float32, so the
  // nearest float32 is 1 + 2^-23; truncation would give 1.
  const double above = 1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -30);
  const float up = 1.0f + std::ldexp(1.0f, -23);
  SumWeights64 w;
  for (int m = 0; m < SumWeights64::kSize; ++m) w[m] = m == 0 ? above : 0.1 * m;
  const SumWeights32 n = w.To32();
  EXPECT_EQ(n.pos, up);
  for (int m = 1; m < SumWeights64::kSize; ++m) EXPECT_EQ(n[m], static_cast<float>(0.1 * m));
  const SumWeights64 back = n.To64();
  for (int m = 0; m < SumWeights64::kSize; ++m) EXPECT_EQ(back[m], static_cast<double>(n[m]));
}

}  // namespace
}  // namespace lattice
