/*
 * Takes the bitmap through building, querying, copying, moving, set operations and reading in
 * batches, and compares the ids it yields with lists written out or rebuilt id by id. The
 * word-window operations (OrInto, AndNotInto, CountIn) each run over four bitmaps of different
 * inner layout and six windows, with the expected words or count computed from ToVector. ToVector
 * is thus the reference for those tests, and the first test pins it against literal lists. Random
 * contents come from fixed seeds, so a failure repeats on the next run.
 */
#include "base/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace base {
namespace {

using Ids = std::vector<uint32_t>;

TEST(BitmapTest, BuildersAndQueries) {
  // Of takes ids in any order and with duplicates: these four arguments become three ascending
  // ids. 70000 lies past 65535, so the ids fall into two chunks of 65536.
  Bitmap b = Bitmap::Of({9, 3, 3, 70000});
  EXPECT_EQ(b.ToVector(), (Ids{3, 9, 70000}));
  EXPECT_EQ(b.Cardinality(), 3u);
  EXPECT_TRUE(b.Contains(70000));
  EXPECT_FALSE(b.Contains(4));
  EXPECT_EQ(b.Maximum(), 70000u);

  // Ranges are half open: 2 to 5 gives 2, 3, 4, and equal ends give nothing.
  EXPECT_EQ(Bitmap::Range(2, 5).ToVector(), (Ids{2, 3, 4}));
  EXPECT_TRUE(Bitmap::Range(5, 5).IsEmpty());
  Ids sorted{1, 4, 100};
  EXPECT_EQ(Bitmap::FromSorted(sorted).ToVector(), sorted);

  Bitmap r;
  r.AddRange(10, 12);
  r.AddRange(12, 10);  // an empty range adds nothing
  EXPECT_EQ(r.ToVector(), (Ids{10, 11}));
}

TEST(BitmapTest, MaximumAndSelectAtTheEdges) {
  EXPECT_EQ(Bitmap().Maximum(), 0u);
  EXPECT_EQ(Bitmap::Of({0}).Maximum(), 0u);
  Bitmap b = Bitmap::Of({5, 8, 13});
  uint32_t id = 0;
  // Select counts ranks from 0, so of three ids rank 2 is the last and rank 3 returns false.
  ASSERT_TRUE(b.Select(0, &id));
  EXPECT_EQ(id, 5u);
  ASSERT_TRUE(b.Select(2, &id));
  EXPECT_EQ(id, 13u);
  EXPECT_FALSE(b.Select(3, &id));
}

TEST(BitmapTest, CloneIsIndependentAndMovesLeaveNoDoubleFree) {
  Bitmap a = Bitmap::Of({1, 2});
  Bitmap c = a.Clone();
  c.Add(3);
  EXPECT_EQ(a.ToVector(), (Ids{1, 2}));
  EXPECT_EQ(c.ToVector(), (Ids{1, 2, 3}));

  // When the test ends, a, c, moved and target are all destroyed, so a move has to leave its
  // source owning nothing that the new holder still uses.
  Bitmap moved = std::move(c);
  Bitmap target = Bitmap::Of({99});
  target = std::move(moved);
  EXPECT_EQ(target.ToVector(), (Ids{1, 2, 3}));
  target = std::move(target);  // self-move keeps the bitmap alive
  EXPECT_EQ(target.Cardinality(), 3u);
}

// Bitmaps with every container kind (array, bitset, run) across chunk boundaries, and
// windows of words that cut containers at either end.
struct Window {
  // The id that bit 0 of the first word stands for; each window below starts at a multiple of 64.
  uint32_t first;
  // Length in 64-bit words: the window covers the ids from first up to, but not including, first +
  // 64 * words.
  size_t words;
};
// The first window covers every id the bitmaps hold, up to 204799. The third runs from 65408 to
// 65663, two words on either side of the chunk boundary at 65536. The fourth starts inside the
// long run that ends at 69999 and goes on past it. The last reaches beyond the greatest id.
constexpr Window kWindows[] = {{0, 3200},   {64, 10},    {65536 - 128, 4},
                               {69952, 20}, {130944, 3}, {192000, 500}};

std::vector<Bitmap> EveryContainerKind() {
  std::mt19937 rng(5);
  Bitmap sparse, dense, runs;
  for (uint32_t id = 0; id < 200000; ++id) {
    // One id in 97 leaves about 675 in a chunk of 65536, few enough for an array; the two in three
    // of the next line leave about 43700, which call for a bitset. Both lines draw from the same
    // generator, so another draw in this loop changes both bitmaps.
    if (rng() % 97 == 0) sparse.Add(id);
    if (rng() % 3 != 0) dense.Add(id);
  }
  runs.AddRange(100, 70000);
  runs.AddRange(131000, 131100);
  runs.RunOptimize();
  // Short runs, several to a word.
  Bitmap short_runs;
  // Three ids in every ten from a chunk boundary on: 131072 to 131074, then 131082 to 131084, so
  // that a 64-bit word meets six or seven runs.
  for (uint32_t lo = 65536 * 2; lo < 65536 * 2 + 30000; lo += 10) short_runs.AddRange(lo, lo + 3);
  short_runs.RunOptimize();
  std::vector<Bitmap> out;
  out.push_back(std::move(sparse));
  out.push_back(std::move(dense));
  out.push_back(std::move(runs));
  out.push_back(std::move(short_runs));
  return out;
}

TEST(BitmapTest, OrIntoSetsTheBitsOfTheWindow) {
  const std::vector<Bitmap> bitmaps = EveryContainerKind();
  for (const Bitmap& b : bitmaps) {
    const Bitmap* bits = &b;
    for (const Window& w : kWindows) {
      SCOPED_TRACE(testing::Message() << w.first << " + " << w.words << " words");
      std::vector<uint64_t> words(w.words, 0);
      words[0] = 1;  // bits already set stay set
      bits->OrInto(w.first, words);
      std::vector<uint64_t> want(w.words, 0);
      want[0] = 1;
      for (uint32_t id : bits->ToVector()) {
        // The lower bound is tested first, so the unsigned difference cannot wrap. In the window
        // at 65408, id 65536 has offset 128 and sets bit 0 of word 2.
        if (id >= w.first && id - w.first < 64 * w.words) {
          want[(id - w.first) / 64] |= uint64_t{1} << ((id - w.first) % 64);
        }
      }
      EXPECT_EQ(words, want);
    }
  }
}

TEST(BitmapTest, AndNotIntoClearsTheBitsOfTheWindow) {
  const std::vector<Bitmap> bitmaps = EveryContainerKind();
  std::mt19937_64 rng(13);
  for (const Bitmap& bits : bitmaps) {
    for (const Window& w : kWindows) {
      SCOPED_TRACE(testing::Message() << w.first << " + " << w.words << " words");
      std::vector<uint64_t> words(w.words);
      // Starting from mixed words shows both kinds of error: a set bit that should have been
      // cleared and a clear bit that got set.
      for (uint64_t& word : words) word = rng() | rng();  // about three quarters of the bits
      std::vector<uint64_t> want = words;
      for (uint32_t id : bits.ToVector()) {
        // For an id below the window this wraps to a huge number; the test on the next line
        // rejects such an id before it can index a word.
        const uint64_t at = id - uint64_t{w.first};
        if (id >= w.first && at < 64 * w.words) want[at / 64] &= ~(uint64_t{1} << (at % 64));
      }
      bits.AndNotInto(w.first, words);
      EXPECT_EQ(words, want);
    }
  }
}

// CountIn is the size of the intersection with the window's dense set: ids outside the
// window count nothing.
TEST(BitmapTest, CountInCountsTheIdsSetInTheWindow) {
  const std::vector<Bitmap> bitmaps = EveryContainerKind();
  std::mt19937_64 rng(9);
  for (const Bitmap& bits : bitmaps) {
    for (const Window& w : kWindows) {
      SCOPED_TRACE(testing::Message() << w.first << " + " << w.words << " words");
      std::vector<uint64_t> words(w.words);
      for (uint64_t& word : words) word = rng() & rng();  // about a quarter of the bits
      uint64_t want = 0;
      for (uint32_t id : bits.ToVector()) {
        const uint64_t at = id - uint64_t{w.first};
        if (id >= w.first && at < 64 * w.words) want += (words[at / 64] >> (at % 64)) & 1;
      }
      EXPECT_EQ(bits.CountIn(w.first, words), want);
    }
  }
}

TEST(BitmapTest, SetOperations) {
  const Bitmap a = Bitmap::Of({1, 2, 3, 4});
  const Bitmap b = Bitmap::Of({3, 4, 5});
  EXPECT_EQ(And(a, b).ToVector(), (Ids{3, 4}));
  EXPECT_EQ(Or(a, b).ToVector(), (Ids{1, 2, 3, 4, 5}));
  EXPECT_EQ(AndNot(a, b).ToVector(), (Ids{1, 2}));
  EXPECT_EQ(a.AndCardinality(b), 2u);
  EXPECT_EQ(a.AndNotCardinality(b), 2u);

  // The in-place forms run on a clone, each on the result of the one before, so that a can be
  // checked unchanged at the end.
  Bitmap x = a.Clone();
  x.AndInPlace(b);
  EXPECT_EQ(x.ToVector(), (Ids{3, 4}));
  x.OrInPlace(Bitmap::Of({9}));
  EXPECT_EQ(x.ToVector(), (Ids{3, 4, 9}));
  x.AndNotInPlace(Bitmap::Of({3}));
  EXPECT_EQ(x.ToVector(), (Ids{4, 9}));
  EXPECT_EQ(a.ToVector(), (Ids{1, 2, 3, 4}));  // operands untouched
}

TEST(BitmapTest, ShrinkToFitKeepsTheIdsAndGivesBackSpareCapacity) {
  // Two large arrays that share one id: the intersection's array comes sized for the
  // smaller operand, a thousand slots for one id.
  std::vector<uint32_t> evens, odds;
  for (uint32_t id = 0; id < 2000; id += 2) evens.push_back(id);
  for (uint32_t id = 1; id < 2000; id += 2) odds.push_back(id);
  // The even id 1000 is the one both lists share. It is appended out of order, hence the sort
  // before FromSorted.
  odds.push_back(1000);
  std::sort(odds.begin(), odds.end());
  Bitmap shared = And(Bitmap::FromSorted(evens), Bitmap::FromSorted(odds));
  const uint64_t before = shared.MemoryBytes();
  shared.ShrinkToFit();
  EXPECT_EQ(shared.ToVector(), (Ids{1000}));
  // At two bytes a slot, the 999 spare slots come to nearly 2000 bytes, so a saving of over 1000
  // leaves room for overhead. Adding on the left avoids a subtraction that could wrap in unsigned
  // arithmetic.
  EXPECT_LT(shared.MemoryBytes() + 1000, before);

  Bitmap empty;
  empty.ShrinkToFit();
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(BitmapTest, MultiWayOperations) {
  const Bitmap a = Bitmap::Of({1, 2, 3});
  const Bitmap b = Bitmap::Of({2, 3, 4});
  const Bitmap c = Bitmap::Of({3, 9});
  const Bitmap empty;
  std::vector<const Bitmap*> three{&a, &b, &c};
  EXPECT_EQ(Bitmap::OrMany(three).ToVector(), (Ids{1, 2, 3, 4, 9}));
  EXPECT_EQ(Bitmap::AndMany(three).ToVector(), (Ids{3}));
  EXPECT_TRUE(Bitmap::OrMany({}).IsEmpty());
  // The intersection of no bitmaps is empty here, not the set of every id, so it cannot serve as a
  // neutral start for further intersections.
  EXPECT_TRUE(Bitmap::AndMany({}).IsEmpty());

  std::vector<const Bitmap*> with_empty{&a, &empty, &b};
  EXPECT_TRUE(Bitmap::AndMany(with_empty).IsEmpty());
  std::vector<const Bitmap*> one{&a};
  Bitmap single = Bitmap::AndMany(one);
  single.Add(50);  // the result is a copy, not the input
  EXPECT_FALSE(a.Contains(50));
}

TEST(BitmapTest, ReaderAndForEachVisitEveryIdInOrder) {
  // More ids than one batch, spread over several containers.
  Bitmap b;
  Ids want;
  // The step gives 67 ids over the first four chunks; the 40 consecutive ids added below lie in
  // the fifth.
  for (uint32_t id = 0; id < 200000; id += 3001) {
    b.Add(id);
    want.push_back(id);
  }
  b.AddRange(300000, 300040);
  for (uint32_t id = 300000; id < 300040; ++id) want.push_back(id);
  b.RunOptimize();

  Ids read;
  Bitmap::Reader reader(b);
  uint32_t buf[Bitmap::kBatch];
  // Next returns how many ids it wrote, and 0 ends the reading; just the first n entries of buf
  // are valid.
  while (size_t n = reader.Next(buf)) {
    // An assertion, because a larger n would make the insert below read past the end of buf.
    ASSERT_LE(n, Bitmap::kBatch);
    read.insert(read.end(), buf, buf + n);
  }
  EXPECT_EQ(read, want);

  Ids visited;
  b.ForEach([&](uint32_t id) { visited.push_back(id); });
  EXPECT_EQ(visited, want);

  size_t calls = 0;
  Bitmap().ForEach([&](uint32_t) { ++calls; });
  EXPECT_EQ(calls, 0u);
}

TEST(BitmapTest, EqualityAndSharing) {
  // Bitmaps compare by their ids, whatever order they were added in, while the last check of this
  // test compares pointers.
  EXPECT_TRUE(Bitmap::Of({1, 5}) == Bitmap::Of({5, 1}));
  EXPECT_FALSE(Bitmap::Of({1, 5}) == Bitmap::Of({1}));
  BitmapPtr shared = Share(Bitmap::Of({4}));
  EXPECT_EQ(shared->ToVector(), (Ids{4}));
  EXPECT_TRUE(MakeEmptyBitmap()->IsEmpty());
  EXPECT_NE(MakeEmptyBitmap(), MakeEmptyBitmap());  // each call makes a fresh bitmap
}

}  // namespace
}  // namespace base
