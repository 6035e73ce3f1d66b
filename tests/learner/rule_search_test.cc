/*
 * Checks rule search, the step from a candidate to a rule, and their log lines against values
 * worked out independently of the search. A typical test builds a small random table, a learner
 * and the objective's parameters, makes a root dataset from the three and hands it to SearchRule
 * with some warm-start itemsets. It then reads two results: the returned candidates and the
 * learner's itemset cache, which the search changes as a side effect. Learners are built inside
 * the tests, so no cached itemset carries over from one run to another. The suites are typed, so a
 * body runs once per edition, with compile-time branches where editions differ.
 */
#include "learner/rule_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editions.h"
#include "lattice/itemset.h"
#include "learner/itemset_cache.h"
#include "learner/learner_fixture.h"

namespace learner {
namespace {

using namespace learnertest;  // NOLINT: the fixture's vocabulary
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

constexpr double kTol = 1e-9;

// The rule length of 3 is also the bound of the brute-force check below, so the two must change
// together. A limit of 1h is meant to be out of reach, while 0ns makes the search stop at once.
SubmodularLearner Learner(bool only_heuristic, std::chrono::nanoseconds limit) {
  SubmodularLearner l = MakeSubmodularLearner(4);
  l.settings.max_rule_length = 3;
  l.settings.parallelism = 2;
  l.settings.time_limit = limit;
  l.settings.only_heuristic = only_heuristic;
  l.settings.exact_in_heuristic = false;
  return l;
}

template <lattice::Edition E>
objective::ObjectiveParams<E> Params(const Table& t) {
  objective::ObjectiveParams<E> p{
      {.beta_pos = 1, .beta_neg = 0.6, .beta_complex = 0.1, .beta_diverse = 0.1}};
  // Resolved per edition: where the parameters have no data_pos, the assignment is discarded at
  // compile time. This works because p's type depends on E.
  if constexpr (requires { p.data_pos; }) p.data_pos = t.NumPos();
  return p;
}

// Ten features keep brute force cheap: there are 10 + 45 + 120 = 175 nonempty itemsets of up to
// three features.
Table SmallTable(unsigned seed) {
  return RandomTable({.num_features = 10, .num_rows = 80, .density = 0.5, .weighted = true}, seed);
}

template <typename E>
class RecordRuleTest : public ::testing::Test {};
TYPED_TEST_SUITE(RecordRuleTest, Editions, EditionNames);

TYPED_TEST(RecordRuleTest, SortsTheItemsetAndTakesTheNodesWholeCoverage) {
  using E = TypeParam;
  // Half of the positives are already covered (excluded), yet the rule covers every record
  // that carries its itemset: its coverage as a rule, not its gain.
  const Table t = SmallTable(5);
  SubmodularLearner l = Learner(false, 1h);
  const objective::ObjectiveParams<E> p = Params<E>(t);
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  // Positive ids run from 0 to NumPos() - 1 and negatives follow, so these half-open ranges drop
  // the first half of the positives and, in editions that exclude covered negatives, the first
  // five negatives.
  const lattice::DatasetPtr<E> rest = root->Exclude(
      base::Share(base::Bitmap::Range(0, t.NumPos() / 2)),
      E::kExcludesCoveredNegatives ? base::Share(base::Bitmap::Range(t.NumPos(), t.NumPos() + 5))
                                   : nullptr);

  // A plain dataset node for [9 2 5], and an array-trie node for [9 2].
  lattice::DatasetCondition<E> leaf{
      .suffix_indices = rest->FeatureIdsToIndices(std::vector<int>{9, 2, 5}),
      .without_children = true};
  lattice::DatasetCondition<E> inner{.suffix_indices =
                                         rest->FeatureIdsToIndices(std::vector<int>{9, 2})};
  struct Case {
    lattice::DatasetEnvironment<E> env;
    Itemset solution, sorted;
  };
  // Each solution is out of order, so a rule that merely copied it would fail against the sorted
  // itemset.
  const Case cases[] = {
      {lattice::DatasetEnvironment<E>::Of(rest->Conditioned(&leaf)), {9, 2, 5}, {2, 5, 9}},
      {lattice::DatasetEnvironment<E>::Cheapest(rest->Conditioned(&inner)), {9, 2}, {2, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.RepresentationName());
    lattice::Candidate<E> candidate{
        .score = 1, .env = c.env, .state = c.solution, .solution = c.solution};
    const model::RulePtr rule = RecordRule(candidate);
    EXPECT_EQ(candidate.solution, c.solution);  // the candidate keeps its order
    EXPECT_EQ(rule->itemset, c.sorted);
    // Expected coverage comes from the whole table, not from rest. A rule built from the node's
    // remaining records alone would lack any excluded positive that carries the itemset.
    const Coverage want = CoverageOf(t, c.sorted);
    EXPECT_EQ(IdsOf(*rule->pos_bits), want.pos);
    EXPECT_EQ(IdsOf(*rule->neg_bits), want.neg);
    // Rows are weighted, so these are sums of doubles whose last digits can depend on the order of
    // adding; hence a tolerance.
    EXPECT_NEAR(rule->pos_weight, WeightOf(t, want.pos), kTol);
    EXPECT_NEAR(rule->neg_weight, WeightOf(t, want.neg), kTol);
  }
}

template <typename E>
class StatsOfTest : public ::testing::Test {};
TYPED_TEST_SUITE(StatsOfTest, Editions, EditionNames);

TYPED_TEST(StatsOfTest, TheCandidatesObjectiveOrZeros) {
  using E = TypeParam;
  auto obj = std::make_shared<objective::IncrementalGainObjective<E>>(
      std::make_shared<const objective::ObjectiveParams<E>>(), 3);
  obj->stats.newly_hit_pos = 7;
  // The second candidate gets no objective, and StatsOf must then return zeroed statistics with
  // x_stats unset.
  lattice::Candidate<E> with{.obj = obj}, without;
  EXPECT_EQ(StatsOf(with).newly_hit_pos, 7);
  EXPECT_EQ(StatsOf(without).newly_hit_pos, 0);
  EXPECT_FALSE(StatsOf(without).x_stats.has_value());
}

template <typename E>
class LogLinesTest : public ::testing::Test {};
TYPED_TEST_SUITE(LogLinesTest, Editions, EditionNames);

TYPED_TEST(LogLinesTest, TheFiveFormats) {
  using E = TypeParam;
  lattice::Candidate<E> top{.score = 4.5, .solution = {3, 17}};
  objective::RuleStatistics<E> stats;
  stats.newly_hit_pos = 12;
  stats.newly_hit_neg = 2.5;
  stats.recur_hit_pos = 1.0 / 3.0;
  stats.complexity = 2;
  model::RuleSet set = model::MakeRuleSet({});
  // The set covers 20 positives and 3 negatives (psum, nsum).
  set.Add(model::MakeRule({1}, base::Share(base::Bitmap::Range(100, 120)),
                          base::Share(base::Bitmap::Range(200, 203)), {}));
  const model::RulePtr old =
      model::MakeRule({4, 9}, base::MakeEmptyBitmap(), base::MakeEmptyBitmap(), {});
  // This rule is not added to the set, so psum stays 20 and nsum 3; with it they would be 26 and
  // 4.
  const model::RulePtr fresh = model::MakeRule({3, 17}, base::Share(base::Bitmap::Range(0, 6)),
                                               base::Share(base::Bitmap::Of({40})), {});
  // For F1, pos and neg are the new rule's coverage, 6 ids from Range(0, 6) and the single id 40.
  // Otherwise they come from the statistics, 12 and 2.5. The sources hold different numbers, so
  // mixing them up fails the test. One third is printed as 0.3333.
  const std::string tail = IsF1<E> ? "\tscore=4.5\tpos=6\tneg=1\tpsum=20\tnsum=3\n"
                                   : "\tscore=4.5\tpos=12\tneg=2.5\trecur=0.3333\tcomplex=2"
                                     "\tpsum=20\tnsum=3\n";
  struct Case {
    std::function<void()> log;
    std::string want;
  };
  // The times cover three scales: 250ms stays in milliseconds, 1500ms becomes 1.5s, and 123500ms
  // becomes 2m3.5s, since 123.5 = 2 * 60 + 3.5. The iteration number is printed as passed, so 0
  // shows as 0.
  const Case cases[] = {
      // Local search has no total and prints "-" for it.
      {[] { LogNotFound("Greedy", 3, -1, 1500ms); },
       "---> [Greedy] iter=3/-\ttime=1.5s: No candidate found.\n"},
      {[&] { LogNoImprovement("DistortedGreedy", 2, 7, 250ms, top); },
       "---> [DistortedGreedy] iter=2/7\ttime=250ms\titemset=[3 17]\tscore=4.5\tNo improvement.\n"},
      {[&] { LogFound("Greedy", 0, 4, 123500ms, top, stats, set, *fresh); },
       "---> [Greedy] iter=0/4\ttime=2m3.5s\titemset=[3 17]" + tail},
      {[&] { LogRemove("LocalSearch", 1, -1, 1s, *old); },
       "---> [LocalSearch] iter=1/-\ttime=1s\told=[4 9]: No candidate found.\n"},
      {[&] { LogReplace("LocalSearch", 1, -1, 1s, *old, top, stats, set, *fresh); },
       "---> [LocalSearch] iter=1/-\ttime=1s\told=[4 9]\tnew=[3 17]" + tail},
  };
  for (const Case& c : cases) {
    const std::string out = Captured(c.log);
    EXPECT_EQ(WithoutStamp(out), c.want);
  }
}

// The cached itemsets.
Itemsets CachedItemsets(const SubmodularLearner& l) {
  return Itemsets(l.itemset_cache.begin(), l.itemset_cache.end());
}

template <typename E>
class SearchRuleTest : public ::testing::Test {};
TYPED_TEST_SUITE(SearchRuleTest, Editions, EditionNames);

TYPED_TEST(SearchRuleTest, ExactSearchFindsTheBestGainAndCachesOnlyItsWarmStarts) {
  using E = TypeParam;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const Table t = SmallTable(seed);
    SubmodularLearner l = Learner(false, 1h);
    const objective::ObjectiveParams<E> p = Params<E>(t);
    const lattice::DatasetPtr<E> root = RootOf(l, t, p);
    // The unsorted {7, 1} is expected back as {1, 7}, because cached itemsets hold their ids in
    // ascending order.
    const Itemsets warms = {{7, 1}, {4}};
    SearchOutcome<E> out;
    Captured([&] { out = SearchRule(l, root, MakeIncrementalGainObjective(l, p), warms).value(); });
    ASSERT_THAT(out.candidates, SizeIs(1));
    const lattice::Candidate<E>& top = *out.candidates.front();
    EXPECT_NEAR(top.score, GainOf(t, p, {}, top.solution), kTol);
    // F1 is held only to a score that matches its itemset's gain. For the rest, every itemset up
    // to the length limit is tried, starting from the gain of the empty one.
    if constexpr (!IsF1<E>) {
      double best = GainOf(t, p, {}, {});
      for (const Itemset& s : AllItemsets(t.num_features, 3))
        best = std::max(best, GainOf(t, p, {}, s));
      // If no itemset has a positive gain, the returned score is not compared with the brute-force
      // maximum.
      if (best > 0) {
        EXPECT_NEAR(top.score, best, kTol);
      }
    }
    // The search finishes within its hour, so its result is proven and is not added. The
    // zero-limit test below shows the opposite case.
    EXPECT_THAT(CachedItemsets(l), UnorderedElementsAre(Itemset{1, 7}, Itemset{4}));
  }
}

TYPED_TEST(SearchRuleTest, SearchThatUsesItsWholeTimeCachesItsResult) {
  using E = TypeParam;
  // With no time at all the walk stops at once; the warm-started root is still returned,
  // unproven, so its itemset joins the cache.
  const Table t = SmallTable(2);
  SubmodularLearner l = Learner(false, 0ns);
  const objective::ObjectiveParams<E> p = Params<E>(t);
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  SearchOutcome<E> out;
  Captured([&] { out = SearchRule(l, root, MakeIncrementalGainObjective(l, p), {{3}}).value(); });
  // The number of candidates is left open, but an empty list would let the loop below pass without
  // checking anything.
  ASSERT_FALSE(out.candidates.empty());
  for (const lattice::CandidatePtr<E>& c : out.candidates) {
    EXPECT_TRUE(l.itemset_cache.Contains(c->solution)) << lattice::ItemsetText(c->solution);
  }
  EXPECT_TRUE(l.itemset_cache.Contains(Itemset{3}));
}

TYPED_TEST(SearchRuleTest, OnlyHeuristicReturnsTheOneBestWarmStart) {
  using E = TypeParam;
  // The heuristic's itemset is cached; nothing else than it and the warm starts is.
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const Table t = SmallTable(seed);
    SubmodularLearner l = Learner(true, 1h);
    const objective::ObjectiveParams<E> p = Params<E>(t);
    const lattice::DatasetPtr<E> root = RootOf(l, t, p);
    SearchOutcome<E> out;
    Captured([&] {
      out = SearchRule(l, root, MakeIncrementalGainObjective(l, p), {{2, 6}}).value();
    });
    ASSERT_THAT(out.candidates, SizeIs(1));
    const lattice::Candidate<E>& top = *out.candidates.front();
    // Only consistency is checked here: a heuristic need not reach the best gain, so there is no
    // brute-force comparison.
    EXPECT_NEAR(top.score, GainOf(t, p, {}, top.solution), kTol);
    EXPECT_TRUE(l.itemset_cache.Contains(top.solution));
    // At most two, not exactly two, because the heuristic's result may be {2, 6} itself.
    EXPECT_LE(l.itemset_cache.size(), 2u);
    EXPECT_TRUE(l.itemset_cache.Contains(Itemset{2, 6}));
  }
}

template <typename E>
class SearchRuleOfExactSearchTest : public SearchRuleTest<E> {};
// A typed suite runs its tests for each type in its list, so limiting a test to the editions that
// satisfy SearchesExactly takes a suite of its own.
TYPED_TEST_SUITE(SearchRuleOfExactSearchTest, EditionsWhere<SearchesExactly>, EditionNames);
TYPED_TEST(SearchRuleOfExactSearchTest, CoverageEditionStartsFromTheBestCachedItemset) {
  using E = TypeParam;
  const Table t = SmallTable(3);
  SubmodularLearner l = Learner(true, 1h);
  const objective::ObjectiveParams<E> p = Params<E>(t);
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  // Feature 0 covers positives of the root; the cached key names it.
  ASSERT_FALSE(CoverageOf(t, {0}).pos.empty());
  // The search below gets no warm starts, so the itemset named as the best cached one has to come
  // from this entry.
  l.itemset_cache.Insert(Itemset{0});
  const std::string log = Captured(
      [&] { EXPECT_TRUE(SearchRule(l, root, MakeIncrementalGainObjective(l, p), {}).ok()); });
  EXPECT_THAT(log, HasSubstr("---]]]> [BestCached] itemset=[0]\n"));
}

}  // namespace
}  // namespace learner
