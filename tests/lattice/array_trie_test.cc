/*
 * Checks array tries, whose record keys are 16-bit sets of features, against hand-worked weights
 * and against a Reference built from the same dataset. A trie comes straight from a dataset or out
 * of a map trie by projection or copy, and Step then conditions it on one bucket after another.
 * Such a step either keeps the features' numbering or, when enough children miss the bound,
 * reorders the survivors and translates through the parent. Steps with reuse may overwrite the
 * storage of the trie they start from, so tests rebuild or copy it first.
 */
#include "lattice/array_trie.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "editions.h"
#include "lattice/trie_testutil.h"

namespace lattice {
namespace {

using base::Bitmap;
using testing::DatasetOf;
using ::testing::ElementsAre;
using testing::RandomDataset;
using testing::RandomWalk;
using testing::Rec;
using testing::Reference;
using testing::SupportScore;
using testing::TrieNode;
using ::testing::UnorderedElementsAre;

// The support bound that a bucket of exactly this Pos weight (and nothing excluded) ties.
template <Edition E>
double BoundAt(float pos) {
  // A bucket must score above the bound, so one of exactly this weight fails: BoundAt(8) rejects
  // weight 8 and lets 9 through.
  SumWeights32<E> w;
  w.pos = pos;
  return SupportScore(w);
}

std::vector<int> Range(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

// The gap is fixed at 8: a step reorders only when at least eight children miss the bound. A bound
// of −1e9 lets all of them pass and so rules reordering out. The child score decides the order of
// the survivors after a reordering.
template <Edition E>
ArrayTriePtr<E> Step(const ArrayTriePtr<E>& t, int b, double bound, bool reuse) {
  return t->Conditioned({.suffix = b,
                         .reuse = reuse,
                         .reorder_gap = 8,
                         .pos_supp_bound = bound,
                         .child_score = JaccardScore<E>});
}

template <typename E>
class MakeArrayTrieTest : public ::testing::Test {};
TYPED_TEST_SUITE(MakeArrayTrieTest, Editions, EditionNames);

TYPED_TEST(MakeArrayTrieTest, MoreThan16FeaturesStop) {
  using E = TypeParam;
  // Keys have one bit per feature, so features 0 to 15 fit and a seventeenth does not. The number
  // of features counts, not how many the records carry: the one record here has a single feature.
  // The abort happens in a child process, which lets the test go on.
  EXPECT_EXIT(MakeArrayTrie(DatasetOf<E>(17, {{kPos, 1, {16}}})),
              ::testing::KilledBySignal(SIGABRT), "Number of features should be <= 16\\.");
}

// Twelve features: every record carries feature 11; positive record i (weight i + 1) also
// carries features i and 10, for i = 0 .. 9. Conditioning the root on 11 gives a node whose
// bucket-10 child has children 0 .. 9 of positive weight 1 .. 10.
// Each test runs with and without reuse.
template <typename E>
class ReorderTest : public ::testing::Test {
 protected:
  // Called anew for each reuse setting, since a step with reuse may write into the storage of
  // node_.
  void Build(bool reuse) {
    std::vector<Rec> recs;
    for (int i = 0; i < 10; ++i) recs.push_back({kPos, float(i + 1), {i, 10, 11}});
    recs.push_back({kNeg, 1, {10, 11}});
    ds_ = DatasetOf<E>(12, recs);
    // The low bound keeps all eleven children 0 to 10 under their own numbers, so tests can name
    // buckets of node_ by feature.
    node_ = Step(MakeArrayTrie(ds_), 11, -1e9, reuse);
  }
  DatasetPtr<E> ds_;
  ArrayTriePtr<E> node_;
};
TYPED_TEST_SUITE(ReorderTest, Editions, EditionNames);

TYPED_TEST(ReorderTest, NeverBelowTheGap) {
  using E = TypeParam;
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "with reuse" : "without reuse");
    this->Build(reuse);
    // Bucket 7 has the children 0 to 6. All seven miss the bound, yet seven is below the gap of 8,
    // so the step keeps them all, has no parent link and simply appends 7 to the prefix.
    const ArrayTriePtr<E> c = Step(this->node_, 7, BoundAt<E>(100), reuse);
    EXPECT_EQ(c->NumChild(), 7);
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_THAT(c->prefix(), ElementsAre(11, 7));
  }
}

TYPED_TEST(ReorderTest, NoPromisingChildLeavesAnEmptyNode) {
  using E = TypeParam;
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "with reuse" : "without reuse");
    this->Build(reuse);
    // Bucket 8 has the children 0 to 7, all of weight 0 because no record joins two features below
    // 10. Eight misses reach the gap and nobody survives.
    const ArrayTriePtr<E> c = Step(this->node_, 8, BoundAt<E>(100), reuse);
    EXPECT_EQ(c->NumChild(), 0);
    // With no features left there is one possible key, the empty one.
    EXPECT_EQ(c->Tree().size(), 1u);
    // After a reordering the prefix holds the node's own numbers. The suffix takes the number
    // after the last child, here 0, and parent_idx maps it back to 8 in the parent.
    EXPECT_THAT(c->prefix(), ElementsAre(0));
    EXPECT_EQ(c->parent_idx()[0], 8);
    EXPECT_EQ(c->parent(), this->node_);
    // Only positive record 8 carries feature 8, and its weight is 8 + 1 = 9.
    EXPECT_EQ(c->sum_weights().pos, 9);
    EXPECT_THAT(c->PosLeaves(), ::testing::IsEmpty());
    // Item 108 comes from this node's prefix through parent_idx, and 111 from the parent's prefix.
    EXPECT_THAT(c->ToDataset(0)->prefix(), UnorderedElementsAre(108, 111));
  }
}

// Under bucket 10 the children 0 to 9 weigh 1 to 10. Against a bound of 8 the weights 1 to 8 fail,
// which is exactly the gap of eight, and features 8 and 9 remain.
TYPED_TEST(ReorderTest, EightHopelessChildrenReorder) {
  using E = TypeParam;
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "with reuse" : "without reuse");
    this->Build(reuse);
    const ArrayTriePtr<E> c = Step(this->node_, 10, BoundAt<E>(8), reuse);  // 9 and 10 pass, 9 ties
    ASSERT_EQ(c->NumChild(), 2);
    EXPECT_EQ(c->LookUpItem(0), 109);  // the better child first
    EXPECT_EQ(c->LookUpItem(1), 108);
    EXPECT_EQ(c->Buckets()[0].weights.pos, 10);
    EXPECT_EQ(c->Buckets()[1].weights.pos, 9);
    // Children take the numbers 0 and 1, so the suffix becomes 2; parent_idx below reads 0 as 9, 1
    // as 8 and 2 as 10, with the unused slots zero.
    EXPECT_THAT(c->prefix(), ElementsAre(2));
    EXPECT_THAT(c->parent_idx(),
                ::testing::ElementsAreArray({9, 8, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const DatasetPtr<E> d = c->ToDataset(0);
    EXPECT_THAT(d->prefix(), ElementsAre(110, 111));
    // All ten positive records carry both 10 and 11, so none is lost on the way back to a dataset.
    EXPECT_EQ(d->parts().pos->Cardinality(), 10u);
    // Translating to a dataset must leave the prefixes of both the node and its parent as they
    // were.
    EXPECT_THAT(c->prefix(), ElementsAre(2));
    EXPECT_THAT(this->node_->prefix(), ElementsAre(11));

    // The reordered child steps on, still translating through its parent.
    const ArrayTriePtr<E> g = Step(c, 1, -1e9, reuse);
    // Suffix 1 is the reordered node's number for feature 8, hence 108; a lookup without
    // parent_idx would give 101.
    EXPECT_THAT(g->ToDataset(0)->prefix(), ElementsAre(108, 110, 111));
  }
}

TYPED_TEST(ReorderTest, SevenHopelessChildrenDoNot) {
  using E = TypeParam;
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "with reuse" : "without reuse");
    this->Build(reuse);
    // One child fewer fails than in the test above: weights 1 to 7 make seven misses, one short of
    // the gap, so even the hopeless children stay.
    const ArrayTriePtr<E> c = Step(this->node_, 10, BoundAt<E>(7), reuse);  // 8, 9 and 10 pass
    EXPECT_EQ(c->NumChild(), 10);
    EXPECT_EQ(c->parent(), nullptr);
    // Child 9 is still feature 9, which shows that nothing was renumbered.
    EXPECT_EQ(c->LookUpItem(9), 109);
  }
}

template <typename E>
class ArrayTrieReorderTest : public ::testing::Test {};
TYPED_TEST_SUITE(ArrayTrieReorderTest, Editions, EditionNames);

TYPED_TEST(ArrayTrieReorderTest, KeysDifferingInDroppedFeaturesMerge) {
  using E = TypeParam;
  for (bool reuse : {false, true}) {
    // Under feature 10: {9, 0} weight 1, {9, 1} weight 2, {8} weight 4. Features 8 and 9
    // are kept, 0 and 1 dropped; 8 scores higher and becomes feature 0.
    const DatasetPtr<E> ds = DatasetOf<E>(
        11, {{kPos, 1, {10, 9, 0}}, {kPos, 2, {10, 9, 1}}, {kPos, 4, {10, 8}}, {kNeg, 1, {3}}});
    // Features 0 to 7 weigh at most 2 and miss the bound of 2.5, which makes eight and triggers
    // the reordering. Feature 8 weighs 4 and feature 9 weighs 1 + 2 = 3.
    const ArrayTriePtr<E> c = Step(MakeArrayTrie(ds), 10, BoundAt<E>(2.5f), reuse);
    ASSERT_EQ(c->NumChild(), 2) << reuse;
    EXPECT_EQ(c->LookUpItem(0), 108);
    // Feature 9 is now bit 1. Both of its records shrink to the key 0b10, which must be listed
    // once and hold the sum 3.
    EXPECT_THAT(c->Buckets()[1].records, ElementsAre(0b10)) << reuse;
    EXPECT_EQ(c->Tree()[0b10].pos, 3) << reuse;
    EXPECT_THAT(c->Buckets()[0].records, ElementsAre(0b01)) << reuse;
    EXPECT_EQ(c->Tree()[0b01].pos, 4) << reuse;
    // Only editions with this flag keep a list of positive leaves, so the others have nothing to
    // compare.
    if constexpr (E::kListsPositiveLeaves) {
      EXPECT_THAT(c->PosLeaves(), UnorderedElementsAre(0b10, 0b01));
    }
  }
}

template <typename E>
class ProjectAsArrayTrieTest : public ::testing::Test {};
TYPED_TEST_SUITE(ProjectAsArrayTrieTest, Editions, EditionNames);

TYPED_TEST(ProjectAsArrayTrieTest, KeepsBucketsAboveTheBoundInOrder) {
  using E = TypeParam;
  // Buckets of Pos weight 5, 0 and 3; records {0} and {0, 1} merge once 1 is dropped.
  const DatasetPtr<E> ds = DatasetOf<E>(3, {{kPos, 2, {0}}, {kPos, 3, {0, 2}}, {kNeg, 1, {0, 1}}});
  const MapTriePtr<E> m = MakeMapTrie(ds);
  // Feature 1 has no positive weight and is dropped. Features 0 and 2 move up to 0 and 1 in their
  // old order, and map_trie_idx leads back to the map trie's buckets.
  const ArrayTriePtr<E> p = m->ProjectAsArrayTrie(BoundAt<E>(1));
  ASSERT_EQ(p->NumChild(), 2);
  EXPECT_EQ(p->map_trie_idx()[0], 0);
  EXPECT_EQ(p->map_trie_idx()[1], 2);
  EXPECT_EQ(p->LookUpItem(1), 102);
  // An entry also counts records that go on to higher features: the key {0} gets 2 from the record
  // {0} and 3 from {0, 2}.
  EXPECT_EQ(p->Tree()[0b01].pos, 5);
  EXPECT_EQ(p->Tree()[0b01].neg, 1);
  // Feature 2 is now bit 1, so the record {0, 2} has the key 0b11.
  EXPECT_THAT(p->Buckets()[1].records, ElementsAre(0b11));
  const Reference ref(ds);
  ref.Check({.array = p, .features = {0, 2}, .root = true});
}

TYPED_TEST(ProjectAsArrayTrieTest, ZeroWeightsStillListEveryKeyOnce) {
  using E = TypeParam;
  // A weight of zero must not be read as a key not seen yet: three records start with feature 0,
  // and such a test would list their common key three times. The bound of −1 keeps buckets of
  // score 0.
  const DatasetPtr<E> ds = DatasetOf<E>(
      4, {{kPos, 0, {0, 1, 3}}, {kPos, 0, {0, 2, 3}}, {kNeg, 0, {1, 3}}, {kPos, 0, {0, 3}}});
  const ArrayTriePtr<E> p = MakeMapTrie(ds)->ProjectAsArrayTrie(-1);
  ASSERT_EQ(p->NumChild(), 4);
  const Reference ref(ds);
  ref.Check({.array = p, .features = {0, 1, 2, 3}, .root = true});
}

TYPED_TEST(ProjectAsArrayTrieTest, MoreThan16KeptBucketsStop) {
  using E = TypeParam;
  // The map trie accepts 17 features; the limit applies to the buckets that survive the bound, and
  // −1e9 keeps all 17.
  const DatasetPtr<E> ds = DatasetOf<E>(17, {{kPos, 1, Range(17)}});
  const MapTriePtr<E> m = MakeMapTrie(ds);
  EXPECT_EXIT(m->ProjectAsArrayTrie(-1e9), ::testing::KilledBySignal(SIGABRT),
              "The number of remaining children must be <= 16\\.");
}

// Compares what two tries mean, not how they are stored. Record lists are taken as sets, since
// their order may differ, and weights are compared only at listed keys.
template <Edition E>
void ExpectSameTrie(const ArrayTrie<E>& a, const ArrayTrie<E>& b) {
  ASSERT_EQ(a.NumChild(), b.NumChild());
  for (int i = 0; i < a.NumChild(); ++i) {
    const auto& ka = a.Buckets()[i].records;
    const auto& kb = b.Buckets()[i].records;
    EXPECT_EQ(std::set<uint16_t>(ka.begin(), ka.end()), std::set<uint16_t>(kb.begin(), kb.end()));
    testing::ExpectSameWeights(a.Buckets()[i].weights, b.Buckets()[i].weights, "bucket");
    for (uint16_t k : ka) testing::ExpectSameWeights(a.Tree()[k], b.Tree()[k], "entry");
  }
  testing::ExpectSameWeights(a.sum_weights(), b.sum_weights(), "SumWeights");
}

template <typename E>
class CopyToArrayTrieTest : public ::testing::Test {};
TYPED_TEST_SUITE(CopyToArrayTrieTest, Editions, EditionNames);

TYPED_TEST(CopyToArrayTrieTest, ShallowAndDeepCopiesAgree) {
  using E = TypeParam;
  const DatasetPtr<E> ds = RandomDataset<E>(21, 20, /*weighted=*/true);
  // Twenty features are too many for an array trie. Conditioning on 12 first leaves the features 0
  // to 11, which fit.
  const MapTriePtr<E> t = MakeMapTrie(ds)->Conditioned({.suffix = 12});
  const ArrayTriePtr<E> shallow = t->CopyToArrayTrie(true);
  const ArrayTriePtr<E> deep = t->CopyToArrayTrie(false);
  EXPECT_EQ(shallow->Tree().data(), t->storage16().Tree().data())
      << "a shallow copy shares the storage";
  EXPECT_NE(deep->Tree().data(), t->storage16().Tree().data());
  EXPECT_THAT(deep->prefix(), ElementsAre(12));
  for (int b = 0; b < 12; ++b) {
    // Without reuse, stepping leaves its source intact, so the same two copies serve all twelve
    // buckets.
    ExpectSameTrie(*Step(shallow, b, -1e9, false), *Step(deep, b, -1e9, false));
  }

  // Only the deep copy can be conditioned with reuse without touching the map trie.
  const std::vector<SumWeights32<E>> before(t->storage16().Tree().begin(),
                                            t->storage16().Tree().end());
  // Reuse may overwrite the deep copy's own storage; the loop below proves that none of it reaches
  // the map trie.
  const ArrayTriePtr<E> reused = Step(deep, 11, -1e9, true);
  const auto after = t->storage16().Tree();
  for (size_t k = 0; k < before.size(); ++k) {
    testing::ExpectSameWeights(after[k], before[k], "map trie entry " + std::to_string(k));
  }
  const Reference ref(ds);
  // Features 12 and 11 are spent, which leaves 0 to 10 as possible children.
  TrieNode<E> node{.array = reused, .itemset = {12, 11}, .features = Range(11)};
  ref.Check(node);
}

template <typename E>
class TrieWeightsTest : public ::testing::Test {};
TYPED_TEST_SUITE(TrieWeightsTest, Editions, EditionNames);

TYPED_TEST(TrieWeightsTest, MatchTheDatasetAfterRulesCoveredRecords) {
  using E = TypeParam;
  // Records 0, 1 (positive) and 4 (negative) are covered by earlier rules. F1 edition: they
  // belong to every feature and count into every node's Pox and Nex, as in the dataset.
  std::vector<base::BitmapPtr> pos = {base::Share(Bitmap::Of({0, 2})),
                                      base::Share(Bitmap::Of({0, 1, 3})),
                                      base::Share(Bitmap::Of({2, 3}))};
  std::vector<base::BitmapPtr> neg = {base::Share(Bitmap::Of({4, 5})),
                                      base::Share(Bitmap::Of({5, 6})),
                                      base::Share(Bitmap::Of({6}))};
  const std::vector<int> ids = {7, 8, 9};
  const DatasetPtr<E> root = MakeRootDataset<E>(pos, neg, ids, 4, 3, {});
  DatasetCondition<E> all;
  const DatasetPtr<E> ds =
      root->Exclude(base::Share(Bitmap::Of({0, 1})), base::Share(Bitmap::Of({4})))
          ->Conditioned(&all);
  ASSERT_EQ(ds->NumChild(), 3);
  const ArrayTriePtr<E> array = MakeArrayTrie(ds);
  const MapTriePtr<E> map = MakeMapTrie(ds);
  for (int i = 0; i < 3; ++i) {
    // Converted to the tries' 32-bit weights first, so that exact equality is a fair test.
    const SumWeights32<E> want = ds->feature_weights()[i].To32();
    for (const SumWeights32<E>& got : {array->Buckets()[i].weights, map->WeightsOfBucket(i)}) {
      for (int m : {kPos, kNeg, kPox, kNex}) EXPECT_EQ(got[m], want[m]) << i << " " << m;
    }
  }
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    // Positive records 0 and 1 are covered and count into every feature's Pox. The value is 2
    // whichever feature comes first, even for the one with positives {2, 3}, which carries neither
    // record.
    EXPECT_EQ(array->Buckets()[0].weights.pox, 2);
  }
}

template <typename E>
class ArrayTrieCrossCheckTest : public ::testing::Test {};
TYPED_TEST_SUITE(ArrayTrieCrossCheckTest, Editions, EditionNames);

// Walks random paths of up to six steps from tries with 16 features, the largest size allowed, and
// checks the visited nodes against the reference. Weighted and unweighted datasets both occur.
TYPED_TEST(ArrayTrieCrossCheckTest, RandomWalksMatchTheBitmaps) {
  using E = TypeParam;
  struct Case {
    uint32_t seed;
    bool weighted;
  } cases[] = {{31, true}, {32, false}, {33, true}, {34, true}, {35, false}, {36, true}};
  int reorderings = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
    const DatasetPtr<E> ds = RandomDataset<E>(c.seed, 16, c.weighted);
    const Reference ref(ds);
    TrieNode root{.array = MakeArrayTrie(ds), .root = true};
    root.features = Range(ds->NumChild());
    RandomWalk walk(c.seed, ref, /*maxNodes=*/200);
    walk.Run(root, /*depth=*/6);
    reorderings += walk.Reorderings();
  }
  // Guards the test itself: without a single reordering, the walks would pass without having
  // exercised that path. The count is summed over all seeds, as one walk alone may meet none.
  EXPECT_GT(reorderings, 0);
}

}  // namespace
}  // namespace lattice
