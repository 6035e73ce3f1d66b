/*
 * Checks how sampling warms the learner's itemset cache: records are drawn from a pool, a search
 * is run for each draw, and the itemsets found are cached. FillCache is observed through the
 * cache, its log listing and the state it leaves the learner's random generator in.
 * ParallelSampleAndSearch is called directly on a prepared objective, and its result is compared
 * with the cached itemsets. Draws depend on the generator's state, so tests that compare draws or
 * runs reseed it first.
 */
#include "learner/sampling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/random.h"
#include "editions.h"
#include "lattice/itemset.h"
#include "learner/learner_fixture.h"

namespace learner {
namespace {

using namespace learnertest;  // NOLINT: the fixture's vocabulary
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// The fixed seed makes the record ids written out in the pools below name the same rows in every
// run.
Table SampleTable() {
  return RandomTable({.num_features = 10, .num_rows = 80, .density = 0.5}, 17);
}

template <lattice::Edition E>
objective::ObjectiveParams<E> Params(const Table& t) {
  objective::ObjectiveParams<E> p{
      {.beta_pos = 1, .beta_neg = 1, .beta_complex = 0.1, .beta_diverse = 0.1}};
  if constexpr (requires { p.data_pos; }) p.data_pos = t.NumPos();
  return p;
}

SubmodularLearner Learner() {
  SubmodularLearner l = MakeSubmodularLearner(4);
  l.settings.parallelism = 2;
  return l;
}

// The log of FillCache: the count line, then one line per cached itemset in cache order.
void ExpectCacheListing(const std::string& log, const SubmodularLearner& l) {
  std::vector<std::string> lines;
  for (const std::string& line : LinesWith(log, "---]]]> ")) lines.push_back(WithoutStamp(line));
  // Stops this helper before lines[0] and begin() + 1 are used on a list that may be empty. Two
  // cached itemsets, for example, need three lines.
  ASSERT_THAT(lines, SizeIs(l.itemset_cache.size() + 1)) << log;
  EXPECT_EQ(lines[0], "---]]]> Cached " + std::to_string(l.itemset_cache.size()) + " itemsets:");
  std::vector<std::string> texts;
  for (const std::vector<int>& itemset : l.itemset_cache) {
    texts.push_back("---]]]> " + lattice::ItemsetText(itemset));
  }
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()),
              ::testing::ElementsAreArray(texts));
}

// The next draw of the learner's generator after FillCache, against the one after `draws`
// ranks of a pool of poolSize records, then a generator for each search, were drawn by hand
// from the same seed.
void ExpectDrawnRanks(SubmodularLearner& l, const std::function<void()>& fill, int draws,
                      int pool_size) {
  // Seeding replaces the learner's generator, so earlier use of it does not matter. The hand-made
  // generator must start from the same seed.
  l.random = base::Random(99);
  fill();
  const double after = l.random.Real();
  base::Random by_hand(99);
  for (int i = 0; i < draws; ++i) by_hand.Int(pool_size);
  // The split follows the rank draws, the same order as in FillCache; one draw more or less on
  // either side would normally change the next Real().
  by_hand.Split(draws);
  // Exact equality is right for these doubles, as equal generator states yield identical values.
  EXPECT_EQ(after, by_hand.Real()) << draws << " draws expected";
}

template <typename E>
class FillCacheTest : public ::testing::Test {};
TYPED_TEST_SUITE(FillCacheTest, Editions, EditionNames);

TYPED_TEST(FillCacheTest, EmptyPoolOnlyLogsTheCache) {
  using E = TypeParam;
  const Table t = SampleTable();
  SubmodularLearner l = Learner();
  // The entries, one of them the empty itemset, must survive in this order, and the listing then
  // has three lines.
  l.itemset_cache.Insert(std::vector<int>{1, 4});
  l.itemset_cache.Insert(std::vector<int>{});
  const objective::ObjectiveParams<E> p = Params<E>(t);
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  std::string log;
  // With zero draws the loop over ranks does not run, so the pool size of 1 has no effect.
  ExpectDrawnRanks(
      l, [&] { log = Captured([&] { FillCache(l, root, p, base::Bitmap(), 100); }); }, 0, 1);
  EXPECT_THAT(l.itemset_cache, ::testing::ElementsAre(std::vector<int>{1, 4}, std::vector<int>{}));
  ExpectCacheListing(log, l);
}

TYPED_TEST(FillCacheTest, PoolSmallerThanTheSampleDrawsOneRankPerRecord) {
  using E = TypeParam;
  // A pool of 5 records and 100 samples: exactly 5 ranks are drawn (repeats allowed). Every
  // itemset found is made of the features of a drawn record, so some pool record carries it.
  const Table t = SampleTable();
  SubmodularLearner l = Learner();
  const objective::ObjectiveParams<E> p = Params<E>(t);
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  const base::Bitmap pool = base::Bitmap::Of({1, 4, 9, 16, 25});
  std::string log;
  // The number of draws is the smaller of pool size and sample count: min(5, 100) = 5.
  ExpectDrawnRanks(
      l, [&] { log = Captured([&] { FillCache(l, root, p, pool, 100); }); }, 5, 5);
  ASSERT_FALSE(l.itemset_cache.empty());
  for (const std::vector<int>& itemset : l.itemset_cache) {
    // Pool ids name positives, so looking at the positive coverage is enough to find a carrier
    // from the pool.
    const std::set<uint32_t> carriers = CoverageOf(t, itemset).pos;
    EXPECT_TRUE(std::any_of(carriers.begin(), carriers.end(), [&](uint32_t id) {
      return pool.Contains(id);
    })) << lattice::ItemsetText(itemset);
  }
  ExpectCacheListing(log, l);
}

// The rule searches' time limit does not cut the warming: a zero limit caches what an
// unlimited one does.
TYPED_TEST(FillCacheTest, TheSearchTimeLimitDoesNotCutTheWarming) {
  using E = TypeParam;
  const Table t = SampleTable();
  const objective::ObjectiveParams<E> p = Params<E>(t);
  const base::Bitmap pool = base::Bitmap::Of({1, 4, 9, 16, 25, 36});
  std::vector<std::vector<std::vector<int>>> cached;
  for (auto limit :
       {std::chrono::nanoseconds(0), std::chrono::nanoseconds(std::chrono::hours(1))}) {
    // A new learner and the same seed in each pass leave the time limit as the one difference
    // between the two runs.
    SubmodularLearner l = Learner();
    l.settings.time_limit = limit;
    const lattice::DatasetPtr<E> root = RootOf(l, t, p);
    l.random = base::Random(5);
    Captured([&] { FillCache(l, root, p, pool, 6); });
    cached.emplace_back(l.itemset_cache.begin(), l.itemset_cache.end());
  }
  // Vector equality covers order too, so with a parallelism of 2 the cache order must not depend
  // on which search ends first.
  EXPECT_EQ(cached[0], cached[1]);
  // Two empty caches would also be equal, so this keeps the comparison from passing for nothing.
  EXPECT_THAT(cached[0], Not(IsEmpty()));
}

template <typename E>
class ParallelSampleAndSearchTest : public ::testing::Test {};
TYPED_TEST_SUITE(ParallelSampleAndSearchTest, Editions, EditionNames);

TYPED_TEST(ParallelSampleAndSearchTest, ReturnsTheBestResultAndCachesEveryOne) {
  using E = TypeParam;
  const Table t = SampleTable();
  SubmodularLearner l = Learner();
  const objective::ObjectiveParams<E> p = Params<E>(t);
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  objective::DiffSubmodularObjectivePtr<E> obj =
      objective::MakeDiffSubmodularObjective(root, p, HeuristicSettingsOf(l).limits);
  obj->ComputeReusableStats();
  auto gain = [&](const objective::DraftRule<E>& s) { return obj->GainAt(s); };

  // Zero samples give no result and must leave the cache untouched.
  EXPECT_FALSE(ParallelSampleAndSearch(l, *obj, *root->parts().pos, 0).has_value());
  EXPECT_THAT(l.itemset_cache, IsEmpty());

  std::optional<objective::DraftRule<E>> best;
  Captured([&] { best = ParallelSampleAndSearch(l, *obj, *root->parts().pos, 20); });
  ASSERT_TRUE(best.has_value());
  // Sorted because the cache is looked up by ascending ids, while the draft rule's order is not
  // relied on.
  std::vector<int> ids = best->Itemset();
  std::sort(ids.begin(), ids.end());
  EXPECT_TRUE(l.itemset_cache.Contains(ids));
  for (const std::vector<int>& itemset : l.itemset_cache) {
    // Cached feature ids are mapped back to the root's indices, so both gains come from the same
    // objective and compare without a tolerance. Ties pass.
    const objective::DraftRule<E> s =
        objective::MakeDraftRule(*obj, root->FeatureIdsToIndices(itemset));
    EXPECT_GE(gain(*best), gain(s)) << lattice::ItemsetText(itemset);
  }
}

}  // namespace
}  // namespace learner
