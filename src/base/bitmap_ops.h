// Bitmap utilities: weighted sizes, a byte per record, and prefix/suffix aggregates of a
// list of bitmaps with the partitions derived from them.
//
// Bitmap arguments are only read. Results are new bitmaps unless said otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/bitmap.h"

namespace base {

using base::Bitmap;
using base::BitmapPtr;

// Sum of s[id] over the ids of bits, widened to float64 and added in ascending id order.
double IdxSumFloat32s(const Bitmap& bits, std::span<const float> s);

// s[id] = x for every id of bits.
void IdxWriteUint8(const Bitmap& bits, std::span<uint8_t> s, uint8_t x);

// IdxSumFloat32s when weights is not empty; the cardinality otherwise (no iteration).
inline double WeightedSize(const Bitmap& bits, std::span<const float> weights) {
  if (weights.empty()) return static_cast<double>(bits.Cardinality());
  return IdxSumFloat32s(bits, weights);
}

// Weighted size of a \ b, without materialising the difference when weights is empty.
double WeightedSizeAndNot(const Bitmap& a, const Bitmap& b, std::span<const float> weights);
// Weighted size of a & b, without materialising the intersection when weights is empty.
double WeightedSizeAnd(const Bitmap& a, const Bitmap& b, std::span<const float> weights);

// The largest id; 0 when bits is empty.
inline uint32_t MaximumBit(const Bitmap& bits) { return bits.Maximum(); }

// forward[k]: the union of B0..Bk; backward[k]: the union of Bk..B(n-1). Every entry is
// a new bitmap; an empty list gives two empty lists.
struct Cumulative {
  std::vector<BitmapPtr> forward;
  std::vector<BitmapPtr> backward;
};
Cumulative BidirectionalCumulativeOr(std::span<const BitmapPtr> bitmaps);

// The union of every bitmap of a BidirectionalCumulativeOr list but the i-th (an empty
// bitmap when the list holds one). At the ends of the list the result is the list's own
// bitmap, not a copy.
BitmapPtr UnionOfOthers(const Cumulative& c, size_t i);

}  // namespace base
