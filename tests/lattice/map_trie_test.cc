/*
 * Checks the map trie, which stores each record as a bit mask of its feature columns and files the
 * mask in the bucket of its highest set bit. Building it adds each key's weights to the key
 * without that top bit, so a bucket sums the records that contain its feature. Columns 0 to 15
 * live in a 16-bit tree and higher ones in a 64-bit map. Hand-computed cases cover building,
 * conditioning and pruning; random walks then compare whole chains of conditioned tries with a
 * Reference made from the same dataset.
 */
#include "lattice/map_trie.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "editions.h"
#include "lattice/trie_testutil.h"

namespace lattice {
namespace {

using testing::DatasetOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RandomDataset;
using testing::RandomWalk;
using testing::Rec;
using testing::Reference;
using testing::SupportScore;
using testing::TrieNode;
using ::testing::UnorderedElementsAre;

// Start node for a random walk: the unconditioned trie with all its columns as candidates, in
// ascending order.
template <Edition E>
TrieNode<E> RootNode(const MapTriePtr<E>& t) {
  TrieNode<E> node{.map = t, .root = true};
  for (int i = 0; i < t->NumChild(); ++i) node.features.push_back(i);
  return node;
}

// Keys 0b011, 0b011 and 0b110 with weights 1, 1 and 2, all positive.
template <Edition E>
DatasetPtr<E> ThreeRecords(float w0 = 1, float w1 = 1, float w2 = 2) {
  return DatasetOf<E>(3, {{kPos, w0, {0, 1}}, {kPos, w1, {0, 1}}, {kPos, w2, {1, 2}}});
}

template <typename E>
class MakeMapTrieTest : public ::testing::Test {};
TYPED_TEST_SUITE(MakeMapTrieTest, Editions, EditionNames);

TYPED_TEST(MakeMapTrieTest, SweepSumsEveryPrefixOnce) {
  using E = TypeParam;
  const MapTriePtr<E> t = MakeMapTrie(ThreeRecords<E>());
  ASSERT_EQ(t->NumChild(), 3);
  EXPECT_EQ(t->storage64().NumBuckets(), 0);
  // Clearing the top bit turns 0b011 into 0b001 and 0b110 into 0b010, each passing on weight 2.
  // Bucket 1 then holds 0b011 and 0b010 and sums to 4, the weight of all three records, since each
  // contains feature 1.
  const auto tree = t->storage16().Tree();
  EXPECT_EQ(tree[0b011].pos, 2);  // the two equal keys share one entry
  EXPECT_EQ(tree[0b110].pos, 2);
  EXPECT_EQ(tree[0b001].pos, 2);  // prefixes added by the sweep
  EXPECT_EQ(tree[0b010].pos, 2);
  EXPECT_THAT(t->storage16().Buckets()[0].records, ElementsAre(0b001));
  EXPECT_THAT(t->storage16().Buckets()[1].records, UnorderedElementsAre(0b011, 0b010));
  EXPECT_THAT(t->storage16().Buckets()[2].records, ElementsAre(0b110));
  EXPECT_EQ(t->WeightsOfBucket(0).pos, 2);
  EXPECT_EQ(t->WeightsOfBucket(1).pos, 4);
  EXPECT_EQ(t->WeightsOfBucket(2).pos, 2);
  EXPECT_EQ(t->LookUpItem(2), 102);
}

template <typename E>
class MapTrieConditionedTest : public ::testing::Test {};
TYPED_TEST_SUITE(MapTrieConditionedTest, Editions, EditionNames);

TYPED_TEST(MapTrieConditionedTest, ChildOfTheHighestBucket) {
  using E = TypeParam;
  for (bool reuse : {false, true}) {
    // Built anew in each round, because a reused child takes over storage of its parent.
    const MapTriePtr<E> t = MakeMapTrie(ThreeRecords<E>());
    const MapTriePtr<E> c = t->Conditioned({.suffix = 2, .reuse = reuse});
    ASSERT_EQ(c->NumChild(), 2) << reuse;
    // The one key of bucket 2 is 0b110; without the suffix bit it becomes 0b10 with weight 2. Its
    // own parent is the empty key, so the child's bucket 0 stays empty.
    EXPECT_THAT(c->storage16().Buckets()[1].records, ElementsAre(0b10)) << reuse;
    EXPECT_EQ(c->WeightsOfBucket(1).pos, 2) << reuse;
    EXPECT_THAT(c->storage16().Buckets()[0].records, IsEmpty()) << reuse;
    EXPECT_EQ(c->WeightsOfBucket(0).pos, 0) << reuse;
    EXPECT_EQ(c->sum_weights().pos, 2) << reuse;
    EXPECT_THAT(c->prefix(), ElementsAre(2));
  }
}

TYPED_TEST(MapTrieConditionedTest, BucketZeroGivesAnEmptyChild) {
  using E = TypeParam;
  const MapTriePtr<E> t = MakeMapTrie(ThreeRecords<E>());
  const MapTriePtr<E> c = t->Conditioned({.suffix = 0});
  EXPECT_EQ(c->NumChild(), 0);
  // No columns lie below 0, so the empty key is the one entry left in the tree.
  EXPECT_EQ(c->storage16().Tree().size(), 1u);
  testing::ExpectSameWeights(c->sum_weights(), t->WeightsOfBucket(0), "bucket 0");
}

TYPED_TEST(MakeMapTrieTest, RecordWithoutCandidateFeatureOnlyCountsInSumWeights) {
  using E = TypeParam;
  // The two records without features have the empty key, which belongs to no bucket. The totals
  // are 1 + 4 = 5 positive and 2 + 8 = 10 negative, while bucket 0 sees just 1 and 2.
  const DatasetPtr<E> ds =
      DatasetOf<E>(2, {{kPos, 1, {0}}, {kPos, 4, {}}, {kNeg, 2, {0, 1}}, {kNeg, 8, {}}});
  const MapTriePtr<E> t = MakeMapTrie(ds);
  EXPECT_EQ(t->sum_weights().pos, 5);
  EXPECT_EQ(t->sum_weights().neg, 10);
  EXPECT_EQ(t->WeightsOfBucket(0).pos, 1);
  EXPECT_EQ(t->WeightsOfBucket(0).neg, 2);
  EXPECT_EQ(t->WeightsOfBucket(1).neg, 2);
  EXPECT_EQ(t->WeightsOfBucket(1).pos, 0);
}

TYPED_TEST(MakeMapTrieTest, ZeroWeightsStillListEveryPrefixOnce) {
  using E = TypeParam;
  // A zero weight must not be read as "key not seen yet": the second 0b011 would then be listed
  // again, and conditioning on the bucket would meet it twice.
  const MapTriePtr<E> t = MakeMapTrie(ThreeRecords<E>(0, 0, 0));
  EXPECT_THAT(t->storage16().Buckets()[0].records, ElementsAre(0b001));
  EXPECT_THAT(t->storage16().Buckets()[1].records, UnorderedElementsAre(0b011, 0b010));
  EXPECT_THAT(t->storage16().Buckets()[2].records, ElementsAre(0b110));
  EXPECT_TRUE(t->WeightsOfBucket(1).IsZero());
}

TYPED_TEST(MakeMapTrieTest, Bucket16LivesInTheMap) {
  using E = TypeParam;
  // Bit 16 is the first that does not fit a 16-bit key, so 17 features need one bucket in the map.
  // The records give the keys 1<<16 | 0b1000 and 1<<16.
  std::vector<Rec> recs = {{kPos, 1, {16, 3}}, {kNeg, 1, {16}}, {kPos, 1, {0, 5}}};
  const MapTriePtr<E> wide = MakeMapTrie(DatasetOf<E>(17, recs));
  EXPECT_EQ(wide->storage16().NumBuckets(), 16);
  ASSERT_EQ(wide->storage64().NumBuckets(), 1);
  EXPECT_THAT(wide->storage64().Buckets()[0].records,
              UnorderedElementsAre(uint64_t{1} << 16 | 0b1000, uint64_t{1} << 16));
  EXPECT_EQ(wide->storage64().WeightsOf(uint64_t{1} << 16 | 0b1000).pos, 1);
  EXPECT_EQ(wide->WeightsOfBucket(16).neg, 1);
  EXPECT_EQ(wide->WeightsOfBucket(16).pos, 1);
  // A 64-bit key's parent lives in the 16-bit storage.
  EXPECT_EQ(wide->storage16().Tree()[0b1000].pos, 1);

  // The same records with their top feature moved from 16 to 15 fit the 16-bit tree entirely,
  // which fixes the boundary from the other side.
  recs[0].features = {15, 3};
  recs[1].features = {15};
  const MapTriePtr<E> narrow = MakeMapTrie(DatasetOf<E>(16, recs));
  EXPECT_EQ(narrow->storage64().NumBuckets(), 0);
  EXPECT_EQ(narrow->NumChild(), 16);
}

TYPED_TEST(MakeMapTrieTest, MoreThan64FeaturesStop) {
  using E = TypeParam;
  // Each feature takes one bit of a 64-bit key, so the 65th has no place and building must abort.
  EXPECT_EXIT(MakeMapTrie(DatasetOf<E>(65, {{kPos, 1, {64}}})), ::testing::KilledBySignal(SIGABRT),
              "Number of features should be <= 64\\.");
}

TYPED_TEST(MakeMapTrieTest, LeafWeightsByTypeCode) {
  using E = TypeParam;
  // Weights are distinct powers of two, so a sum shows which records went into it. The record of
  // weight 16 has no feature and must be missing from bucket 0. With rule set coverage pos is 1 +
  // 4 = 5 and neg is 2 + 8 = 10.
  const DatasetPtr<E> ds = DatasetOf<E>(
      1, {{kPos, 1, {0}}, {kNeg, 2, {0}}, {kPox, 4, {0}}, {kNex, 8, {0}}, {kPox, 16, {}}});
  const SumWeights32<E> w = MakeMapTrie(ds)->WeightsOfBucket(0);
  EXPECT_EQ(w.pox, 4);
  EXPECT_EQ(w.nex, 8);
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    // The excluded classes are covered by the rule set, so they also count as covered.
    EXPECT_EQ(w.pos, 5);
    EXPECT_EQ(w.neg, 10);
  } else {
    EXPECT_EQ(w.pos, 1);
    EXPECT_EQ(w.neg, 2);
  }
}

template <typename E>
class MapTrieTest : public ::testing::Test {};
TYPED_TEST_SUITE(MapTrieTest, Editions, EditionNames);

TYPED_TEST(MapTrieTest, NumChildAfterPruningExcludesAnExactTie) {
  using E = TypeParam;
  // Buckets with Pos weights 3, 1 and 2.
  const DatasetPtr<E> ds =
      DatasetOf<E>(3, {{kPos, 1, {0, 1}}, {kPos, 2, {0, 2}}, {kNeg, 5, {1, 2}}});
  const MapTriePtr<E> t = MakeMapTrie(ds);
  // Passes a bare positive weight through SupportScore, so the bound is on the scale that the
  // edition uses and a tie is exact.
  auto bound = [](float pos) {
    SumWeights32<E> w;
    w.pos = pos;
    return SupportScore(w);
  };
  EXPECT_EQ(t->NumChildAfterPruning(bound(2)), 1);  // bucket 2 ties: dropped
  // Buckets 0 and 2 pass with 3 and 2, bucket 1 fails with 1. The result counts the passing
  // buckets; cutting failing ones off the top would give 3 here.
  EXPECT_EQ(t->NumChildAfterPruning(bound(1.5f)), 2);
  EXPECT_EQ(t->NumChildAfterPruning(bound(1)), 2);
  EXPECT_EQ(t->NumChildAfterPruning(-1e9), 3);
  EXPECT_EQ(t->NumChildAfterPruning(bound(3)), 0);
}

TYPED_TEST(MapTrieTest, ToDatasetLeavesThePrefixAlone) {
  using E = TypeParam;
  const DatasetPtr<E> ds = RandomDataset<E>(7, 10, /*weighted=*/false);
  // Conditioning on 5 leaves columns 0 to 4 with their numbers, so the second suffix still means
  // column 2 of the dataset. The trie's prefix keeps the order of conditioning, while the dataset
  // made from it lists the ids the other way round.
  const MapTriePtr<E> t = MakeMapTrie(ds)->Conditioned({.suffix = 5})->Conditioned({.suffix = 2});
  const DatasetPtr<E> got = t->ToDataset(0);
  EXPECT_THAT(t->prefix(), ElementsAre(5, 2));
  EXPECT_THAT(got->prefix(), ElementsAre(ds->feature_ids()[2], ds->feature_ids()[5]));
}

TYPED_TEST(MapTrieConditionedTest, ReuseKeepsTheHigherBuckets) {
  using E = TypeParam;
  const DatasetPtr<E> ds = RandomDataset<E>(11, 24, /*weighted=*/true);
  // Bucket 20 is conditioned on below, so the dataset must keep at least 21 features.
  ASSERT_GT(ds->NumChild(), 20);
  const MapTriePtr<E> t = MakeMapTrie(ds);
  const Reference ref(ds);
  auto check = [&](int b) {
    TrieNode<E> node{.map = t->Conditioned({.suffix = b}), .itemset = {b}};
    for (int i = 0; i < b; ++i) node.features.push_back(i);
    ref.Check(node);
  };
  // Each reused child takes over the storage below its bucket; the siblings above still
  // condition correctly, and so does the next reused sibling.
  for (int b : {3, 10, 17, 20}) {
    // Buckets are reused in ascending order, since reuse spoils what lies below the bucket but not
    // the siblings above. Buckets 3 and 10 are in the 16-bit tree, 17 and 20 in the 64-bit map.
    const MapTriePtr<E> c = t->Conditioned({.suffix = b, .reuse = true});
    TrieNode<E> node{.map = c, .itemset = {b}};
    for (int i = 0; i < b; ++i) node.features.push_back(i);
    ref.Check(node);
    for (int above = b + 1; above < t->NumChild(); above += 3) check(above);
  }
}

template <typename E>
class MapTrieCrossCheckTest : public ::testing::Test {};
TYPED_TEST_SUITE(MapTrieCrossCheckTest, Editions, EditionNames);

TYPED_TEST(MapTrieCrossCheckTest, RandomWalksMatchTheBitmaps) {
  using E = TypeParam;
  struct Case {
    uint32_t seed;
    int features;
    bool weighted;
  } cases[] = {{1, 22, true}, {2, 26, false}, {3, 30, true}, {4, 20, true}, {5, 40, false}};
  int copies = 0, projections = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
    const DatasetPtr<E> ds = RandomDataset<E>(c.seed, c.features, c.weighted);
    // More than 16 features are needed for the walk to start with keys in both storages.
    ASSERT_GT(ds->NumChild(), 16);
    const Reference ref(ds);
    RandomWalk walk(c.seed, ref, /*maxNodes=*/200);
    walk.Run(RootNode<E>(MakeMapTrie(ds)), /*depth=*/6);
    copies += walk.Copies();
    projections += walk.Projections();
  }
  // Summed over all seeds, so one walk may lack either kind, but the test fails if the walks
  // together never met one of them.
  EXPECT_GT(copies, 0);
  EXPECT_GT(projections, 0);
}

}  // namespace
}  // namespace lattice
