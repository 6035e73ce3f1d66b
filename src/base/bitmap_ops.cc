/*
 * Weighs bitmaps by per-record floats and builds running unions from both ends of a list. With
 * both directions kept, the union without one member takes at most one further Or, not a pass over
 * the list.
 */
#include "base/bitmap_ops.h"

namespace base {

double IdxSumFloat32s(const Bitmap& bits, std::span<const float> s) {
  double sum = 0;
  Bitmap::Reader reader(bits);
  uint32_t buf[Bitmap::kBatch];
  while (size_t n = reader.Next(buf)) {
    // Indexed by record id, so s must reach past the largest id in bits.
    for (size_t k = 0; k < n; ++k) sum += static_cast<double>(s[buf[k]]);
  }
  return sum;
}

void IdxWriteUint8(const Bitmap& bits, std::span<uint8_t> s, uint8_t x) {
  bits.ForEach([&](uint32_t id) { s[id] = x; });
}

double WeightedSizeAndNot(const Bitmap& a, const Bitmap& b, std::span<const float> weights) {
  if (weights.empty()) return static_cast<double>(a.AndNotCardinality(b));
  return IdxSumFloat32s(base::AndNot(a, b), weights);
}

double WeightedSizeAnd(const Bitmap& a, const Bitmap& b, std::span<const float> weights) {
  if (weights.empty()) return static_cast<double>(a.AndCardinality(b));
  return IdxSumFloat32s(base::And(a, b), weights);
}

Cumulative BidirectionalCumulativeOr(std::span<const BitmapPtr> bitmaps) {
  Cumulative c;
  const size_t n = bitmaps.size();
  if (n == 0) return c;
  c.forward.resize(n);
  c.backward.resize(n);
  c.forward[0] = base::Share(bitmaps[0]->Clone());
  for (size_t k = 1; k < n; ++k) c.forward[k] = base::Share(Or(*c.forward[k - 1], *bitmaps[k]));
  c.backward[n - 1] = base::Share(bitmaps[n - 1]->Clone());
  // The test precedes the decrement, so unsigned k runs from n-2 to 0 without wrapping.
  for (size_t k = n - 1; k-- > 0;) c.backward[k] = base::Share(Or(*bitmaps[k], *c.backward[k + 1]));
  return c;
}

BitmapPtr UnionOfOthers(const Cumulative& c, size_t i) {
  const size_t n = c.forward.size();
  // Must come first: with one entry, i == 0 would read backward[1], past the end.
  if (n == 1) return base::MakeEmptyBitmap();
  if (i == 0) return c.backward[1];
  if (i == n - 1) return c.forward[n - 2];
  // For n = 4, i = 2: forward[1] (B0, B1) with backward[3] (B3).
  return base::Share(Or(*c.forward[i - 1], *c.backward[i + 1]));
}

}  // namespace base
