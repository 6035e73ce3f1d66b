#include "base/dense_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/bitmap.h"

namespace base {
namespace {

std::vector<uint32_t> IdsOf(const DenseWindow& w) {
  std::vector<uint32_t> ids;
  const DenseBitSet& bits = w.Bits();
  for (size_t i = bits.NextSet(0); i < bits.Size(); i = bits.NextSet(i + 1)) {
    ids.push_back(w.First() + static_cast<uint32_t>(i));
  }
  return ids;
}

// The window runs from the word of the least id to the word of the greatest, so that a
// class of records far from id 0 costs words only for its own span.
TEST(DenseWindowTest, SpansTheWordsFromTheLeastToTheGreatestId) {
  struct Case {
    std::vector<uint32_t> ids;
    uint32_t first;
    size_t size;
  };
  for (const Case& c : std::vector<Case>{{{}, 0, 0},
                                         {{5}, 0, 64},
                                         {{63, 64}, 0, 128},
                                         {{130, 200, 319}, 128, 192},
                                         {{1000001}, 1000000, 64}}) {
    const DenseWindow w(Bitmap::FromSorted(c.ids));
    EXPECT_EQ(w.First(), c.first);
    EXPECT_EQ(w.Bits().Size(), c.size);
    EXPECT_EQ(IdsOf(w), c.ids);
  }
}

// Ids of the counted bitmap outside the window count nothing; inside, those the window holds.
TEST(DenseWindowTest, CountsOnlyTheIdsItHolds) {
  const DenseWindow w(Bitmap::Of({130, 131, 200, 319}));
  EXPECT_EQ(w.CountIn(Bitmap::Of({0, 127, 131, 132, 200, 320, 5000})), 2u);
  EXPECT_EQ(w.CountIn(Bitmap()), 0u);
  EXPECT_EQ(DenseWindow().CountIn(Bitmap::Of({0, 1})), 0u);
}

// A window holding a subset keeps the frame's span, so that two copies pair word by word.
TEST(DenseWindowTest, HoldingASubsetKeepsTheSpan) {
  const DenseWindow frame(Bitmap::Of({130, 131, 200, 319}));
  const DenseWindow part = frame.Holding(Bitmap::Of({200}));
  EXPECT_EQ(part.First(), frame.First());
  EXPECT_EQ(part.Bits().Size(), frame.Bits().Size());
  EXPECT_EQ(IdsOf(part), (std::vector<uint32_t>{200}));
}

}  // namespace
}  // namespace base
