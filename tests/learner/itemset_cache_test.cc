/*
 * Tests the learner's itemset cache and the functions that read it against a dataset. The dataset
 * tests share one route: LearnerWith fills a cache, HandTable supplies rows small enough to score
 * by hand, and RootOf turns them into a root whose children are the candidate features. Cached
 * itemsets hold feature ids, while ScanCache reports and CoverOf takes child positions, so IndexOf
 * links the two. Expected results are worked out by hand or recomputed from the plain rows, and
 * the typed suites repeat each check per edition.
 */
#include "learner/itemset_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editions.h"
#include "lattice/itemset.h"
#include "learner/learner_fixture.h"

namespace learner {
namespace {

using namespace learnertest;  // NOLINT: the fixture's vocabulary
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

SubmodularLearner LearnerWith(const Itemsets& itemsets) {
  SubmodularLearner l = MakeSubmodularLearner(4);
  // Insertion order matters: the scan order and the winner among equal gains both follow it.
  for (const Itemset& itemset : itemsets) l.itemset_cache.Insert(itemset);
  return l;
}

// Sixteen positives (rows 0-15) and eight negatives (rows 16-23) over five features:
//   f0 and f1: positives 0-9;  f2: positives 10-15 and negatives 16-17;
//   f3: nothing (no candidate of the root);  f4: positives 10-11 and every negative.
Table HandTable() {
  Table t;
  t.num_features = 5;
  for (int r = 0; r < 24; ++r) {
    // Positives fill the first rows, so the loader's numbering (positives first) makes every
    // record id equal its row number. The tests rely on this when they name records by row.
    const bool pos = r < 16;
    t.rows.push_back({static_cast<uint8_t>(r < 10), static_cast<uint8_t>(r < 10),
                      static_cast<uint8_t>((r >= 10 && r < 18)), 0,
                      static_cast<uint8_t>((r >= 10 && r < 12) || !pos)});
    t.labels.push_back(pos);
  }
  return t;
}

// Gains: [0] 9.9, [0 1] 9.8, [2] 1.9, [] 0, [0 2] -0.2 (covers nothing), [2 4] -2.2.
template <lattice::Edition E>
const objective::ObjectiveParams<E> kParams{
    {.beta_pos = 1, .beta_neg = 2, .beta_complex = 0.1, .beta_diverse = 0.1}};

TEST(ItemsetCache, HoldsEachSortedItemsetOnceInTheOrderFirstAdded) {
  ItemsetCache cache;
  std::vector<int> a = {17, 3};
  cache.Insert(a);
  cache.Insert(std::vector<int>{9});
  // The same itemset as the first insert once sorted, so it must neither add an entry nor move the
  // existing one.
  cache.Insert(std::vector<int>{3, 17});
  cache.Insert(std::vector<int>{});
  EXPECT_THAT(cache, ElementsAre(Itemset{3, 17}, Itemset{9}, Itemset{}));
  // Sorting must happen on the cache's side; the caller's vector keeps its order.
  EXPECT_THAT(a, ElementsAre(17, 3));
  EXPECT_TRUE(cache.Contains(std::vector<int>{17, 3}));
  EXPECT_TRUE(cache.Contains(std::vector<int>{}));
  // Lookup matches whole itemsets: a subset of the cached [3 17] is not a hit.
  EXPECT_FALSE(cache.Contains(std::vector<int>{3}));
}

template <typename E>
class ScanCacheTest : public ::testing::Test {};
TYPED_TEST_SUITE(ScanCacheTest, Editions, EditionNames);

TYPED_TEST(ScanCacheTest, VisitsTheItemsetsWhoseFeaturesAreAllCandidates) {
  using E = TypeParam;
  // Feature 17 does not exist and feature 3 carries no positive, so the root has neither.
  const Table t = HandTable();
  SubmodularLearner l = LearnerWith({{3, 17}, {0, 17}, {3}, {2, 4}, {0}, {}});
  const lattice::DatasetPtr<E> root = RootOf(l, t, kParams<E>);
  std::vector<std::pair<Itemset, std::vector<int>>> seen;
  ScanCache(l.itemset_cache, *root, [&](const Itemset& itemset, const std::vector<int>& indices) {
    seen.emplace_back(itemset, indices);
  });
  using Seen = std::pair<Itemset, std::vector<int>>;
  // Cache order is kept, and one missing feature drops the whole itemset: [0 17] is skipped
  // although 0 is a candidate. The empty itemset has no feature to miss, so it is visited with no
  // indices. Positions come from IndexOf because the root orders its children by score, not by
  // feature id.
  EXPECT_THAT(seen, ElementsAre(Seen{{2, 4}, {root->IndexOf(2), root->IndexOf(4)}},
                                Seen{{0}, {root->IndexOf(0)}}, Seen{{}, {}}));
}

template <typename E>
class CachedBestTest : public ::testing::Test {};
TYPED_TEST_SUITE(CachedBestTest, EditionsWhere<SearchesExactly>, EditionNames);

TYPED_TEST(CachedBestTest, BestGainOnTheGivenDataset) {
  using E = TypeParam;
  const Table t = HandTable();
  struct Case {
    // Here {} is an empty cache, while {{}} holds one entry, the empty itemset.
    Itemsets cached;
    bool exclude_f0;  // the positives of [0] already covered
    // At most one itemset; empty means that no best is expected.
    Itemsets want;
    const char* why;
  };
  const Case cases[] = {
      {{}, false, {}, "an empty cache has no best"},
      {{{}}, false, {}, "the empty itemset never wins"},
      {{{}, {2, 4}}, false, {{2, 4}}, "not even over a worse rule"},
      {{{0, 1}, {0}, {2}}, false, {{0}}, "the length term counts"},
      {{{1}, {0}}, false, {{1}}, "of equal gains the first cached wins"},
      {{{0}, {1}}, false, {{0}}, "whichever it is"},
      {{{0, 2}, {2, 4}}, false, {{2, 4}}, "an itemset that covers no positive never wins"},
      {{{0}, {2}}, true, {{2}}, "judged afresh against what is covered"},
      {{{0}, {3}}, true, {}, "nothing left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SubmodularLearner l = LearnerWith(c.cached);
    lattice::DatasetPtr<E> ds = RootOf(l, t, kParams<E>);
    // Ids 0-9 are the positives of [0]. Without them [0] covers no positive and drops out, leaving
    // [2] with its 6 positives and 2 negatives: 6 - 2·2 - 0.1 = 1.9.
    if (c.exclude_f0) ds = ds->Exclude(base::Share(base::Bitmap::Range(0, 10)), nullptr);
    Itemsets got;
    const std::string log = Captured([&] { got = CachedBest(l.itemset_cache, *ds, kParams<E>); });
    EXPECT_EQ(got, c.want);
    if (c.want.empty()) {
      EXPECT_THAT(log, IsEmpty());
    } else {
      // Compares the whole captured text, so a second log line would fail the test too.
      EXPECT_EQ(WithoutStamp(log),
                "---]]]> [BestCached] itemset=[" + lattice::ItemsetText(c.want[0]) + "]\n");
    }
  }
}

template <typename E>
class CoverOfTest : public ::testing::Test {};
TYPED_TEST_SUITE(CoverOfTest, Editions, EditionNames);

TYPED_TEST(CoverOfTest, RecordsCarryingEveryFeatureWithoutChildren) {
  using E = TypeParam;
  const Table t = HandTable();
  SubmodularLearner l = LearnerWith({});
  const lattice::DatasetPtr<E> root = RootOf(l, t, kParams<E>);
  // For [2 4] the cover is positives 10-11 and negatives 16-17, the rows where both columns are 1.
  const lattice::DatasetPtr<E> child = CoverOf(*root, {root->IndexOf(2), root->IndexOf(4)});
  EXPECT_EQ(child->NumChild(), 0);
  EXPECT_EQ(IdsOf(*child->parts().pos), CoverageOf(t, {2, 4}).pos);
  EXPECT_EQ(IdsOf(*child->parts().neg), CoverageOf(t, {2, 4}).neg);
}

}  // namespace
}  // namespace learner
