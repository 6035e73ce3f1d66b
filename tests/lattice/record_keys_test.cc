/*
 * These tests cover the bit keys that describe a node's records and the trie buckets that collect
 * such keys. Record16sOfBits and Record64sOfBits turn a bitmap into one bit of each record's key;
 * GatherBits64To16 and Reorder16 renumber the bits of a key. A key's highest set bit selects its
 * trie bucket, and the remaining bits name its parent node. Buckets hold 16- or 64-bit keys
 * together with the sum of the weights added to them.
 */
#include "lattice/record_keys.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "editions.h"

namespace lattice {
namespace {

// Each mask bit, from the lowest up, becomes the next result bit. In the first case mask bits 1, 2
// and 3 become 0, 1 and 2; src has 1 and 3, giving 0b101, while its bit 0 is outside the mask and
// is dropped.
TEST(GatherBits64To16Test, Cases) {
  struct Case {
    uint64_t src, mask;
    uint16_t want;
    const char* why;
  } cases[] = {
      {0b1011, 0b1110, 0b101, "mask bits 1, 2, 3; src holds bits 1 and 3 of them"},
      {~uint64_t{0}, (uint64_t{1} << 20) - 1, 0xFFFF, "20 mask bits: only the 16 lowest count"},
      {uint64_t{1} << 17, (uint64_t{1} << 20) - 1, 0, "src bit beyond the 16th mask bit is lost"},
      {uint64_t{1} << 15, (uint64_t{1} << 20) - 1, 0x8000, "16th mask bit lands on bit 15"},
      {(uint64_t{1} << 63) | (uint64_t{1} << 40), (uint64_t{1} << 63) | (uint64_t{1} << 40) | 1,
       0b110, "high sparse mask bits renumbered in ascending order"},
      {0xFFFF, 0, 0, "empty mask"},
  };
  for (const Case& c : cases) EXPECT_EQ(GatherBits64To16(c.src, c.mask), c.want) << c.why;
}

// order[j] is where bit j goes, not where it comes from. A swap looks the same either way, but
// collide tells them apart: 0b001000 gives 0x8000, whereas the inverse reading would give 0, as no
// entry of collide is 3.
TEST(Reorder16Test, Cases) {
  std::array<uint8_t, 16> identity;
  for (int j = 0; j < 16; ++j) identity[j] = static_cast<uint8_t>(j);
  std::array<uint8_t, 16> swap01 = identity;
  std::swap(swap01[0], swap01[1]);
  std::array<uint8_t, 16> collide = identity;
  collide[3] = collide[5] = 15;
  std::array<uint8_t, 16> wrap = identity;
  wrap[2] = 18;  // taken mod 16

  struct Case {
    // Held by reference, so the arrays above must outlive the cases.
    const std::array<uint8_t, 16>& order;
    uint16_t src, want;
    const char* why;
  } cases[] = {
      {swap01, 0b01, 0b10, "bits 0 and 1 swap"},
      {swap01, 0b11, 0b11, "both set stay set"},
      {collide, 0b101000, 0x8000, "bits 3 and 5 both go to 15, combined by OR"},
      {collide, 0b001000, 0x8000, "one of them alone also sets 15"},
      {collide, 0x8001, 0x8001, "bit 15 and bit 0 keep their places"},
      {wrap, 0b100, 0b100, "position 18 wraps to 2"},
      {identity, 0xBEEF, 0xBEEF, "identity"},
  };
  for (const Case& c : cases) EXPECT_EQ(Reorder16(c.order, c.src), c.want) << c.why;
}

// The bucket is the index of the highest set bit and the parent is the key with that bit cleared:
// 0b0110 has bucket 2 and parent 0b0010. A key with a single bit has parent 0. Every key here is
// nonzero, since 0 has no highest bit.
TEST(TrieKeyTest, BucketAndParent) {
  EXPECT_EQ(TrieBucketIdx16(0b0110), 2);
  EXPECT_EQ(TrieParentNode16(0b0110), 0b0010);
  EXPECT_EQ(TrieBucketIdx16(0b1000), 3);
  EXPECT_EQ(TrieParentNode16(0b1000), 0);
  EXPECT_EQ(TrieBucketIdx16(0x8001), 15);
  EXPECT_EQ(TrieParentNode16(0x8001), 1);
  EXPECT_EQ(TrieBucketIdx64(uint64_t{1} << 63 | 5), 63);
  EXPECT_EQ(TrieParentNode64(uint64_t{1} << 63 | 5), 5u);
  // Bit 16 is the first that a 16-bit key cannot hold, so narrowing the argument would fail here.
  EXPECT_EQ(TrieBucketIdx64(uint64_t{1} << 16), 16);
}

TEST(Bits2RecordsTest, SetsBitKOfTheNodesRecords) {
  const base::Bitmap bits = base::Bitmap::Of({2, 7, 9});  // 9 is not a record of the node
  RecordKeys16 keys16({2, 5, 7});
  // A bit set beforehand on record 7 shows that new bits are ORed in: its key ends as 0b1001, not
  // 0b1000.
  keys16.keys[2] = 0b1;
  Record16sOfBits(bits, keys16, 3);
  EXPECT_EQ(keys16.keys, (std::vector<uint16_t>{0b1000, 0, 0b1001}));
  Record16sOfBits(bits, keys16, 17);  // beyond the key width: nothing changes
  EXPECT_EQ(keys16.keys, (std::vector<uint16_t>{0b1000, 0, 0b1001}));
  RecordKeys64 keys64({2, 5, 7});
  Record64sOfBits(bits, keys64, 40);
  // 64 is the first position past the key; C++ leaves a 64-bit shift by 64 undefined, so the call
  // has to skip it.
  Record64sOfBits(bits, keys64, 64);
  EXPECT_EQ(keys64.keys, (std::vector<uint64_t>{uint64_t{1} << 40, 0, uint64_t{1} << 40}));
}

TEST(Bits2RecordsTest, DenseAndSparseRecordIds) {
  // Records close together are found through a table, records far apart by merging; ids
  // that are not records (below, between and above them) are ignored either way.
  std::vector<uint32_t> sparse = {3, 40, 41, 42};
  for (uint32_t id = 1000; id < 1100; id += 3) sparse.push_back(id);
  sparse.push_back(900000);
  struct Case {
    std::vector<uint32_t> ids;
    bool table;
  } cases[] = {{{3, 4, 5, 7, 8, 9, 12}, true}, {sparse, false}};
  for (const Case& c : cases) {
    RecordKeys16 keys(c.ids);
    // A filled rank marks the table method; checking it ensures that each case really exercises
    // the path it is meant for.
    EXPECT_EQ(!keys.rank.empty(), c.table);
    // For the dense case 0 lies below, 6 between and 41 above the records; for the sparse one 0,
    // 1004 and 900001 play these parts.
    base::Bitmap bits = base::Bitmap::Of({0, 3, 6, 9, 12, 41, 1000, 1003, 1004, 900000, 900001});
    Record16sOfBits(bits, keys, 5);
    for (size_t r = 0; r < c.ids.size(); ++r) {
      EXPECT_EQ(keys.keys[r], bits.Contains(c.ids[r]) ? 0b100000 : 0) << c.ids[r];
    }
  }
}

template <typename E>
class RecordIdsTest : public ::testing::Test {};
TYPED_TEST_SUITE(RecordIdsTest, Editions, EditionNames);

TYPED_TEST(RecordIdsTest, UnionOfTheMembersAscending) {
  using E = TypeParam;
  Parts<E> p = Parts<E>::MakeEmptyParts();
  p.pos = base::Share(base::Bitmap::Of({4, 1}));
  p.neg = base::Share(base::Bitmap::Of({9, 2}));
  p.nex = base::Share(base::Bitmap::Of({7}));
  // The members' ids interleave, so joining them one after another would give 1, 4, 2, 9, 7; the
  // result has to be merged or sorted.
  EXPECT_EQ(RecordIds(p), (std::vector<uint32_t>{1, 2, 4, 7, 9}));
}

template <typename E>
class TrieBucketTest : public ::testing::Test {};
TYPED_TEST_SUITE(TrieBucketTest, Editions, EditionNames);

TYPED_TEST(TrieBucketTest, AppendAddsWeightsAndResetKeepsCapacity) {
  using E = TypeParam;
  SumWeights32<E> w;
  w.pos = 1.5f;
  w.neg = 2;
  TrieBucket16<E> b = MakeTrieBucket16<E>(3);
  b.Append(0b1001, w);
  // True means the key is already in the bucket: the weights are added but no key is. Three calls
  // thus give 3 * 1.5 = 4.5 and 3 * 2 = 6 with only two keys.
  b.AddWeightsAndAppendIfNot(true, 0b1001, w);
  b.AddWeightsAndAppendIfNot(false, 0b1010, w);
  EXPECT_EQ(b.records, (std::vector<uint16_t>{0b1001, 0b1010}));
  EXPECT_EQ(b.weights.pos, 4.5f);
  EXPECT_EQ(b.weights.neg, 6.0f);

  // Pushed straight into records, leaving 102 keys, so the 100 pushed after Reset fit in the old
  // buffer.
  for (uint16_t k = 0; k < 100; ++k) b.records.push_back(k);
  const size_t capacity = b.records.capacity();
  const uint16_t* data = b.records.data();
  b.Reset();
  EXPECT_TRUE(b.records.empty());
  EXPECT_TRUE(b.weights.IsZero());
  for (uint16_t k = 0; k < 100; ++k) b.records.push_back(k);
  EXPECT_EQ(b.records.capacity(), capacity);
  EXPECT_EQ(b.records.data(), data) << "refilling to the former size must not allocate";
}

TYPED_TEST(TrieBucketTest, InitialCapacities) {
  using E = TypeParam;
  struct Case {
    int i;
    size_t want;
  } cases[] = {{0, 1}, {1, 2}, {5, 32}, {6, 64}, {7, 64}, {15, 64}};
  // Exp2b(i, 6) is 2 to the power min(i, 6): 32 for 5, and 64 from 6 on. Keys whose highest bit is
  // i have i free lower bits, so bucket i can see at most 2^i distinct keys.
  for (const Case& c : cases) {
    EXPECT_EQ(Exp2b(c.i, 6), c.want) << c.i;
    // At least, not exactly, because a vector may reserve more than it is asked for.
    EXPECT_GE(MakeTrieBucket16<E>(c.i).records.capacity(), c.want) << c.i;
  }
  EXPECT_GE(MakeTrieBucket64<E>().records.capacity(), 64u);
}

}  // namespace
}  // namespace lattice
