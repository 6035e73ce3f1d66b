#include "base/bitmap_ops.h"

#include "base/parallel.h"

namespace base {

namespace {

enum class Op { kOr, kAnd };

Bitmap Apply(Op op, const Bitmap& a, const Bitmap& b) {
  return op == Op::kOr ? base::Or(a, b) : base::And(a, b);
}

// An entry of a chain, kept while the chain is: an intersection's containers come sized
// for the smaller operand, so they are shrunk to the result.
BitmapPtr ChainEntry(Op op, const Bitmap& a, const Bitmap& b) {
  Bitmap entry = Apply(op, a, b);
  if (op == Op::kAnd) entry.ShrinkToFit();
  return base::Share(std::move(entry));
}

// The forward and the backward chain depend on each other's inputs only, so they are built
// as two tasks.
Cumulative BidirectionalCumulative(std::span<const BitmapPtr> bitmaps, Op op, int threads) {
  Cumulative c;
  const size_t n = bitmaps.size();
  if (n == 0) return c;
  c.forward.resize(n);
  c.backward.resize(n);
  ParallelFor(2, threads, [&](int direction) {
    if (direction == 0) {
      c.forward[0] = base::Share(bitmaps[0]->Clone());
      for (size_t k = 1; k < n; ++k) {
        c.forward[k] = ChainEntry(op, *c.forward[k - 1], *bitmaps[k]);
      }
    } else {
      c.backward[n - 1] = base::Share(bitmaps[n - 1]->Clone());
      for (size_t k = n - 1; k-- > 0;) {
        c.backward[k] = ChainEntry(op, *bitmaps[k], *c.backward[k + 1]);
      }
    }
  });
  return c;
}

// The aggregate of every bitmap but the i-th; `alone` stands in when there is only one.
BitmapPtr AllButOne(const Cumulative& c, size_t i, Op op, const BitmapPtr& alone) {
  const size_t n = c.forward.size();
  if (n == 1) return alone;
  if (i == 0) return c.backward[1];
  if (i == n - 1) return c.forward[n - 2];
  return base::Share(Apply(op, *c.forward[i - 1], *c.backward[i + 1]));
}

}  // namespace

double IdxSumFloat32s(const Bitmap& bits, std::span<const float> s) {
  double sum = 0;
  Bitmap::Reader reader(bits);
  uint32_t buf[Bitmap::kBatch];
  while (size_t n = reader.Next(buf)) {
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

Cumulative BidirectionalCumulativeOr(std::span<const BitmapPtr> bitmaps, int threads) {
  return BidirectionalCumulative(bitmaps, Op::kOr, threads);
}

Cumulative BidirectionalCumulativeAnd(std::span<const BitmapPtr> bitmaps, int threads) {
  return BidirectionalCumulative(bitmaps, Op::kAnd, threads);
}

BitmapPtr UnionOfOthers(const Cumulative& c, size_t i) {
  return AllButOne(c, i, Op::kOr, base::MakeEmptyBitmap());
}

BitmapPtr IntersectionOfOthers(const Cumulative& c, size_t i) {
  return AllButOne(c, i, Op::kAnd, nullptr);
}

}  // namespace base
