#include "learner/main_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "cli/program_settings.h"
#include "editions.h"
#include "lattice/itemset.h"
#include "learner/learner_fixture.h"
#include "learner/test_learner.h"

namespace learner {
namespace {

using namespace learnertest;  // NOLINT: the fixture's vocabulary
using clitest::ProgramLearner;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Printed scores are cut, not rounded, after four decimals.
constexpr double kPrinted = 1.1e-4;
constexpr double kTol = 1e-9;

// An exact search up to maxLen features with a time limit no test reaches, so that every
// search ends proven and the cache holds only what the learner hands on; -complex is
// tarvel's default, which an objective whose other weights come from the data takes.
SubmodularLearner ExactLearner(int k, int max_len = 3, int parallelism = 2) {
  SubmodularLearner l = learner::learnertest::TestLearner(k);
  l.settings.beta_complex = 0.1;
  l.settings.max_rule_length = max_len;
  l.settings.time_limit = std::chrono::hours(1);
  l.settings.parallelism = parallelism;
  l.settings.only_heuristic = false;
  l.settings.local_search_max_iter = 16;
  return l;
}

// tarvel's default weights.
template <lattice::Edition E>
objective::ObjectiveParams<E> TarvelParams() {
  return {{.beta_pos = 1, .beta_neg = 1, .beta_complex = 0.1, .beta_diverse = 0.1}};
}

// The weights a program of the edition uses: tarvel's options, or the ones suggested from
// the data for an objective that takes its weights from there.
template <lattice::Edition E>
objective::ObjectiveParams<E> EditionParams(const SubmodularLearner& l, const Table& t) {
  if constexpr (!E::kWeightsFromOptions) return SuggestParams<E>(l, t.NumPos(), t.NumNeg());
  return TarvelParams<E>();
}

// The round-i parameters of distorted greedy with K rounds.
template <lattice::Edition E>
objective::ObjectiveParams<E> Distorted(const objective::ObjectiveParams<E>& p, int k, int i) {
  const double scale = std::pow(1.0 - 1.0 / k, k - i - 1);
  objective::ObjectiveParams<E> s = p;
  const double linear = scale * (p.beta_pos + p.beta_diverse) - p.beta_diverse;
  s.beta_pos = ByEdition<E, double>({{"tarvel", linear}, {"vemmet", scale}, {"balacc", linear}});
  return s;
}

// The rule set after the three stages of the main loop.
template <lattice::Edition E>
model::RuleSet MainLoop(SubmodularLearner& l, const lattice::DatasetPtr<E>& root,
                        const objective::ObjectiveParams<E>& p) {
  model::RuleSet set = DistortedGreedy(l, root, p);
  Greedy(l, root, p, set);
  if (!l.settings.local_search_off) {
    LocalSearch(l, root, p, set);
  }
  return set;
}

// The best gain of any itemset of at most maxLen features (the empty one included) given
// the rules, recomputed from the rows.
template <lattice::Edition E>
double BestGain(const Table& t, const objective::ObjectiveParams<E>& p, const Itemsets& rules,
                int max_len) {
  double best = GainOf(t, p, rules, {});
  for (const Itemset& s : AllItemsets(t.num_features, max_len)) {
    best = std::max(best, GainOf(t, p, rules, s));
  }
  return best;
}

// The exact search finds the best itemset whenever it gains; otherwise it only reports
// something that does not gain (pruning stops at what cannot score above 0).
void ExpectBestScore(double logged, double best) {
  if (best > kPrinted) {
    EXPECT_NEAR(logged, best, kPrinted);
  } else {
    EXPECT_LE(logged, kPrinted);
  }
}

// Every rule covers exactly the records that carry its itemset; the set's bitmaps are the
// unions of its rules' and its weights their weighted sizes; EvalRuleSet equals the value
// recomputed from the rows.
template <lattice::Edition E>
void ExpectConsistent(const Table& t, const objective::ObjectiveParams<E>& p,
                      const model::RuleSet& set) {
  std::set<uint32_t> pos, neg;
  for (const model::RulePtr& r : set.rules()) {
    SCOPED_TRACE(lattice::ItemsetText(r->itemset));
    ASSERT_NE(r, model::DummyRule());
    const Coverage c = CoverageOf(t, r->itemset);
    EXPECT_EQ(IdsOf(*r->pos_bits), c.pos);
    EXPECT_EQ(IdsOf(*r->neg_bits), c.neg);
    EXPECT_NEAR(r->pos_weight, WeightOf(t, c.pos), kTol);
    EXPECT_NEAR(r->neg_weight, WeightOf(t, c.neg), kTol);
    EXPECT_FALSE(c.pos.empty());
    pos.insert(c.pos.begin(), c.pos.end());
    neg.insert(c.neg.begin(), c.neg.end());
  }
  EXPECT_EQ(IdsOf(set.pos_bits()), pos);
  EXPECT_EQ(IdsOf(set.neg_bits()), neg);
  EXPECT_NEAR(set.pos_weight(), WeightOf(t, pos), kTol);
  EXPECT_NEAR(set.neg_weight(), WeightOf(t, neg), kTol);
  const Itemsets rules = ItemsetsOf(set);
  if (!rules.empty()) {
    EXPECT_NEAR(p.EvalRuleSet(set), ValueOf(t, p, rules), kTol);
  }
}

template <typename E>
class SuggestParamsTest : public ::testing::Test {};
TYPED_TEST_SUITE(SuggestParamsTest, Editions, EditionNames);

TYPED_TEST(SuggestParamsTest, HundredPositivesThreeHundredNegatives) {
  using E = TypeParam;
  SubmodularLearner l = learner::learnertest::TestLearner(16, /*factor=*/0.5);  // max_rule_length 8
  l.settings.beta_complex = 0.3;  // -complex
  const objective::ObjectiveParams<E> p = SuggestParams<E>(l, 100, 300);
  // Coverage and F1 weigh both classes alike in total and cost -k rules of the longest
  // length as much as every positive; balanced accuracy weighs a negative P/N and takes
  // -complex as its length penalty.
  const lattice::ObjectiveWeights expected = ByEdition<E, lattice::ObjectiveWeights>(
      {{"tarvel",
        {.beta_pos = 4, .beta_neg = 8.0 / 3.0, .beta_complex = 0.78125, .beta_diverse = 1}},
       {"vemmet",
        {.beta_pos = 1, .beta_neg = 8.0 / 3.0, .beta_complex = 0.78125, .beta_diverse = 0.25}},
       {"balacc", {.beta_pos = 1, .beta_neg = 1.0 / 3.0, .beta_complex = 0.3, .beta_diverse = 0}}});
  EXPECT_EQ(p.beta_pos, expected.beta_pos);
  EXPECT_DOUBLE_EQ(p.beta_neg, expected.beta_neg);
  EXPECT_EQ(p.beta_complex, expected.beta_complex);
  EXPECT_EQ(p.beta_diverse, expected.beta_diverse);
  if constexpr (requires { p.data_pos; }) {
    EXPECT_EQ(p.data_pos, 100);
    EXPECT_EQ(p.factor_g, 0.5);  // -fac reaches the heuristic's ratio through the weights
  }
}

template <typename E>
class MakeIncrementalGainObjectiveTest : public ::testing::Test {};
TYPED_TEST_SUITE(MakeIncrementalGainObjectiveTest, Editions, EditionNames);

TYPED_TEST(MakeIncrementalGainObjectiveTest, ZeroStatisticsAndTheLearnersDepth) {
  using E = TypeParam;
  SubmodularLearner l = ExactLearner(4, 5);
  const objective::ObjectiveParams<E> p = TarvelParams<E>();
  auto obj = MakeIncrementalGainObjective(l, p);
  EXPECT_EQ(obj->constraints.max_depth, 5);
  EXPECT_EQ(obj->params->beta_neg, 1);
  EXPECT_EQ(obj->stats.upper_bound, 0);
  EXPECT_FALSE(obj->stats.x_stats.has_value());
}

// Sixteen positives, all carrying feature 0, and 20 negatives, `negOfA` of which carry it.
Table SingleFeature(int neg_of_a) {
  Table t;
  t.num_features = 1;
  for (int r = 0; r < 36; ++r) {
    const bool positive = r < 16;
    t.rows.push_back({static_cast<uint8_t>(positive || r - 16 < neg_of_a)});
    t.labels.push_back(positive);
  }
  return t;
}

template <typename E>
class DistortedGreedyTest : public ::testing::Test {};
TYPED_TEST_SUITE(DistortedGreedyTest, Editions, EditionNames);

TYPED_TEST(DistortedGreedyTest, ScalesThePositiveRewardRoundByRound) {
  using E = TypeParam;
  // K = 4, beta_pos 1, beta_diverse 0.1: the rounds search with beta_pos 0.75³·1.1 − 0.1 =
  // 0.3640625, then 0.51875, 0.725 and 1. With 12 negatives the rule [0] scores
  // 16·beta_pos − 12 and is found in the last round only. The F1 edition takes the scale
  // itself as beta_pos: 0.421875 in round 0, where ln F1 already gains.
  const Table t = SingleFeature(12);
  SubmodularLearner l = ExactLearner(4);
  objective::ObjectiveParams<E> p = TarvelParams<E>();
  p.beta_complex = 0;
  if constexpr (requires { p.data_pos; }) p.data_pos = 16;
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  model::RuleSet set = model::MakeRuleSet({});
  const std::string log = Captured([&] { set = DistortedGreedy(l, root, p); });
  const std::vector<StageLine> lines = StageLines(log, "DistortedGreedy");
  ASSERT_EQ(lines.size(), 4u) << log;
  EXPECT_THAT(ItemsetsOf(set), ElementsAre(Itemset{0}));
  if constexpr (IsF1<E>) {
    EXPECT_EQ(Distorted(p, 4, 0).beta_pos, 0.421875);
    EXPECT_TRUE(lines[0].found) << lines[0].text;
    EXPECT_NEAR(lines[0].score, 0.421875 * std::log(160.0) - std::log(44.0 / 16.0), kPrinted);
  } else {
    EXPECT_DOUBLE_EQ(Distorted(p, 4, 0).beta_pos, 0.3640625);
    const double expected[] = {16 * 0.3640625 - 12, 16 * 0.51875 - 12, 16 * 0.725 - 12, 4};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(lines[i].text);
      EXPECT_EQ(lines[i].iter, i);
      EXPECT_THAT(lines[i].itemset, ElementsAre(0));
      EXPECT_NEAR(lines[i].score, expected[i], kPrinted);
      EXPECT_EQ(lines[i].found, i == 3);
    }
    EXPECT_THAT(lines[0].text, HasSubstr("iter=0/4\t"));
    EXPECT_THAT(lines[0].text, HasSubstr("\tscore=-6.175\tNo improvement."));
    EXPECT_THAT(lines[3].text, HasSubstr("\tscore=4\tpos=16\tneg=12\trecur=0\tcomplex=1\tpsum=16"
                                         "\tnsum=12"));
  }
}

template <typename E>
class DistortedGreedyOfLinearGainsTest : public DistortedGreedyTest<E> {};
TYPED_TEST_SUITE(DistortedGreedyOfLinearGainsTest, EditionsWhere<GainIsLinear>, EditionNames);
TYPED_TEST(DistortedGreedyOfLinearGainsTest, ZeroScoreRoundHandsItsItemsetOnAsWarmStart) {
  using E = TypeParam;
  // K = 2 and beta_diverse 0: round 0 searches with beta_pos 0.5, where [0] (16 positives,
  // 8 negatives) scores exactly 0. It adds nothing; the next round receives [0] as warm
  // start (and caches it), then adds it with score 8. A search that ends in time caches
  // nothing itself, so the warm start is the cache's only key.
  const Table t = SingleFeature(8);
  SubmodularLearner l = ExactLearner(2);
  const objective::ObjectiveParams<E> p{
      {.beta_pos = 1, .beta_neg = 1, .beta_complex = 0, .beta_diverse = 0}};
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  model::RuleSet set = model::MakeRuleSet({});
  const std::string log = Captured([&] { set = DistortedGreedy(l, root, p); });
  const std::vector<StageLine> lines = StageLines(log, "DistortedGreedy");
  ASSERT_EQ(lines.size(), 2u) << log;
  EXPECT_THAT(lines[0].text, HasSubstr("iter=0/2\t"));
  EXPECT_THAT(lines[0].text, HasSubstr("\titemset=[0]\tscore=0\tNo improvement."));
  EXPECT_THAT(lines[1].text, HasSubstr("\titemset=[0]\tscore=8\tpos=16"));
  EXPECT_THAT(ItemsetsOf(set), ElementsAre(Itemset{0}));
  EXPECT_THAT(l.itemset_cache, UnorderedElementsAre(Itemset{0}));
}

// Sixteen positives and no negative; feature 0 carries half of the positives. The empty
// itemset covers them all and beats every rule.
Table EmptyItemsetBest() {
  Table t;
  t.num_features = 1;
  for (int r = 0; r < 16; ++r) {
    t.rows.push_back({static_cast<uint8_t>(r < 8)});
    t.labels.push_back(1);
  }
  return t;
}

template <lattice::Edition E>
objective::ObjectiveParams<E> EmptyBestParams() {
  objective::ObjectiveParams<E> p = TarvelParams<E>();
  if constexpr (requires { p.data_pos; }) p.data_pos = 16;
  return p;
}

TYPED_TEST(DistortedGreedyTest, EmptyTopCandidateIsNoImprovementAndNoWarmStart) {
  using E = TypeParam;
  // The empty itemset scores positive, but a rule of no features would predict every
  // record positive: each round logs it as no improvement, adds nothing and hands nothing
  // on (so nothing reaches the cache).
  const Table t = EmptyItemsetBest();
  SubmodularLearner l = ExactLearner(3);
  const objective::ObjectiveParams<E> p = EmptyBestParams<E>();
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  model::RuleSet set = model::MakeRuleSet({});
  const std::string log = Captured([&] { set = DistortedGreedy(l, root, p); });
  const std::vector<StageLine> lines = StageLines(log, "DistortedGreedy");
  ASSERT_EQ(lines.size(), 3u) << log;
  for (const StageLine& line : lines) {
    SCOPED_TRACE(line.text);
    EXPECT_THAT(line.text, HasSubstr("\titemset=[]\tscore="));
    EXPECT_THAT(line.text, HasSubstr("\tNo improvement."));
    EXPECT_GT(line.score, 0);
  }
  EXPECT_EQ(set.size(), 0);
  EXPECT_THAT(l.itemset_cache, IsEmpty());
}

template <typename E>
class RuleSetGreedyTest : public ::testing::Test {};
TYPED_TEST_SUITE(RuleSetGreedyTest, Editions, EditionNames);

TYPED_TEST(RuleSetGreedyTest, StopsAtAnEmptyTopCandidate) {
  using E = TypeParam;
  const Table t = EmptyItemsetBest();
  SubmodularLearner l = ExactLearner(3);
  const objective::ObjectiveParams<E> p = EmptyBestParams<E>();
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  model::RuleSet set = model::MakeRuleSet({});
  const std::string log = Captured([&] { Greedy(l, root, p, set); });
  const std::vector<StageLine> lines = StageLines(log, "Greedy");
  ASSERT_EQ(lines.size(), 1u) << log;
  EXPECT_THAT(lines[0].text, HasSubstr("iter=0/3\t"));
  EXPECT_THAT(lines[0].text, HasSubstr("\titemset=[]\tscore="));
  EXPECT_THAT(lines[0].text, HasSubstr("\tNo improvement."));
  if (!IsF1<E>) {
    EXPECT_EQ(lines[0].score, 16);
  }
  EXPECT_EQ(set.size(), 0);
}

template <typename E>
class RuleSetLocalSearchTest : public ::testing::Test {};
TYPED_TEST_SUITE(RuleSetLocalSearchTest, Editions, EditionNames);

TYPED_TEST(RuleSetLocalSearchTest, KeepsTheRuleWhenTheTopCandidateIsEmpty) {
  using E = TypeParam;
  // The only rule [0] is revisited; the best itemset for its place is the empty one, which
  // is no rule: [0] stays, the walk goes on to its end and local search stops.
  const Table t = EmptyItemsetBest();
  SubmodularLearner l = ExactLearner(3);
  const objective::ObjectiveParams<E> p = EmptyBestParams<E>();
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  model::RuleSet set = model::MakeRuleSet({});
  set.Add(RuleOf(t, {0}, {}));
  const std::string log = Captured([&] { LocalSearch(l, root, p, set); });
  const std::vector<StageLine> lines = StageLines(log, "LocalSearch");
  ASSERT_EQ(lines.size(), 1u) << log;
  EXPECT_THAT(lines[0].text, HasSubstr("iter=0/-\t"));
  EXPECT_THAT(lines[0].text, HasSubstr("\titemset=[]\tscore="));
  EXPECT_THAT(lines[0].text, HasSubstr("\tNo improvement."));
  EXPECT_THAT(ItemsetsOf(set), ElementsAre(Itemset{0}));
  ExpectConsistent(t, p, set);
}

template <typename E>
class MainLoopTest : public ::testing::Test {};
TYPED_TEST_SUITE(MainLoopTest, Editions, EditionNames);

TYPED_TEST(MainLoopTest, NoRuleBudgetGivesAnEmptySet) {
  using E = TypeParam;
  const Table t = RandomTable({.num_features = 6, .num_rows = 40}, 3);
  SubmodularLearner l = ExactLearner(0);
  objective::ObjectiveParams<E> p = TarvelParams<E>();
  if constexpr (requires { p.data_pos; }) p.data_pos = t.NumPos();
  const lattice::DatasetPtr<E> root = RootOf(l, t, p);
  model::RuleSet set = model::MakeRuleSet({});
  const std::string log = Captured([&] { set = MainLoop(l, root, p); });
  EXPECT_EQ(set.size(), 0);
  EXPECT_THAT(LinesWith(log, "---> ["), IsEmpty()) << log;
}

template <typename E>
class SortRulesByGainTest : public ::testing::Test {};
TYPED_TEST_SUITE(SortRulesByGainTest, Editions, EditionNames);

TYPED_TEST(SortRulesByGainTest, LargestExclusiveContributionFirstWhenDescending) {
  using E = TypeParam;
  // Three disjoint rules of one feature without negatives, exclusive sizes 1, 4 and 2, in
  // both editions ordered by what each adds to the others.
  auto rule = [](std::vector<int> itemset, std::vector<uint32_t> pos) {
    return model::MakeRule(std::move(itemset), base::Share(base::Bitmap::FromSorted(pos)),
                           base::MakeEmptyBitmap(), {});
  };
  const model::RulePtr x = rule({0}, {0}), y = rule({1}, {1, 2, 3, 4}), z = rule({2}, {5, 6});
  objective::ObjectiveParams<E> p = TarvelParams<E>();
  if constexpr (requires { p.data_pos; }) p.data_pos = 10;
  struct Case {
    bool desc;
    std::vector<model::RulePtr> order;
  };
  for (const Case& c : {Case{true, {y, z, x}}, Case{false, {x, z, y}}}) {
    model::RuleSet set = model::MakeRuleSet({});
    for (const model::RulePtr& r : {x, y, z}) set.Add(r);
    SortRulesByGain(set, p, c.desc);
    EXPECT_EQ(set.rules(), c.order) << "desc=" << c.desc;
    EXPECT_EQ(IdsOf(set.pos_bits()), (std::set<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
  }
}

// The three stages on random weighted tables, with the exact search and with the heuristic
// alone: after each, the rule set is consistent with the rows; every rule distorted greedy
// or greedy adds gains as logged (under its round's scaled objective in distorted greedy);
// with the exact search of the coverage edition every round's logged score is the best gain
// of any itemset whenever one gains; greedy stops at the first round without a positive
// rule.
TYPED_TEST(MainLoopTest, InvariantsAfterEveryStage) {
  using E = TypeParam;
  constexpr int kK = 5, kLen = 3;
  for (const bool exact : {true, false}) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(::testing::Message() << (exact ? "exact" : "heuristic") << " seed " << seed);
      const Table t =
          RandomTable({.num_features = 8, .num_rows = 90, .density = 0.4, .weighted = true}, seed);
      SubmodularLearner l = ExactLearner(kK, kLen);
      l.settings.only_heuristic = !exact;
      l.settings.exact_in_heuristic = false;
      objective::ObjectiveParams<E> p = EditionParams<E>(l, t);
      if constexpr (GainIsLinear<E>::value) p.beta_neg = 0.6;
      // The brute force below enumerates rules of a linear gain, which bounds exactly.
      const bool brute_force = exact && GainIsLinear<E>::value;
      const lattice::DatasetPtr<E> root = RootOf(l, t, p);

      model::RuleSet set = model::MakeRuleSet(root->weights());
      std::string log = Captured([&] { set = DistortedGreedy(l, root, p); });
      ExpectConsistent(t, p, set);
      Itemsets before;
      int added = 0;
      for (const StageLine& line : StageLines(log, "DistortedGreedy")) {
        SCOPED_TRACE(line.text);
        const objective::ObjectiveParams<E> scaled = Distorted(p, kK, line.iter);
        if (brute_force && scaled.beta_pos > 0) {
          ExpectBestScore(line.score, BestGain(t, scaled, before, kLen));
        }
        if (!line.found) continue;
        ASSERT_LT(added, set.size());
        EXPECT_EQ(line.itemset, set.rules()[added]->itemset);
        const double gain = GainOf(t, scaled, before, line.itemset);
        EXPECT_GT(gain, 0);
        EXPECT_NEAR(line.score, gain, kPrinted);
        before.push_back(line.itemset);
        ++added;
      }
      EXPECT_EQ(added, set.size());

      log = Captured([&] { Greedy(l, root, p, set); });
      ExpectConsistent(t, p, set);
      const std::vector<StageLine> greedy = StageLines(log, "Greedy");
      for (size_t k = 0; k < greedy.size(); ++k) {
        const StageLine& line = greedy[k];
        SCOPED_TRACE(line.text);
        if (brute_force) ExpectBestScore(line.score, BestGain(t, p, before, kLen));
        if (!line.found) {
          // The stop: the last line, no positive rule.
          EXPECT_EQ(k + 1, greedy.size());
          EXPECT_TRUE(line.itemset.empty() || line.score <= 0);
          continue;
        }
        const double gain = GainOf(t, p, before, line.itemset);
        EXPECT_GT(gain, 0);
        EXPECT_NEAR(line.score, gain, kPrinted);
        before.push_back(line.itemset);
      }
      EXPECT_EQ(ItemsetsOf(set), before);
      if (set.size() < kK) {
        ASSERT_FALSE(greedy.empty());
        EXPECT_FALSE(greedy.back().found);
      }

      Captured([&] { LocalSearch(l, root, p, set); });
      ExpectConsistent(t, p, set);
    }
  }
}

// Random rules of two features each: a poor start for local search.
template <lattice::Edition E>
model::RuleSet RandomRules(const Table& t, const lattice::DatasetPtr<E>& root, unsigned seed,
                           int n) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> feature(0, t.num_features - 1);
  model::RuleSet set = model::MakeRuleSet(root->weights());
  while (set.size() < n) {
    const int a = feature(rng), b = feature(rng);
    if (a == b) continue;
    const Itemset itemset = {std::min(a, b), std::max(a, b)};
    if (CoverageOf(t, itemset).pos.empty()) continue;
    set.Add(RuleOf(t, itemset, root->WeightSpan()));
  }
  return set;
}

template <typename E>
class RuleSetLocalSearchOfLinearGainsTest : public RuleSetLocalSearchTest<E> {};
TYPED_TEST_SUITE(RuleSetLocalSearchOfLinearGainsTest, EditionsWhere<GainIsLinear>, EditionNames);
TYPED_TEST(RuleSetLocalSearchOfLinearGainsTest, NeverLowersTheCoverageObjectiveBetweenRounds) {
  using E = TypeParam;
  // With one thread the search is repeatable, so the run of m rounds is the first m rounds
  // of the longest run: its value after every round is read from runs of 1, 2, ... rounds.
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const Table t =
        RandomTable({.num_features = 8, .num_rows = 90, .density = 0.4, .weighted = true}, seed);
    const objective::ObjectiveParams<E> p{
        {.beta_pos = 1, .beta_neg = 0.6, .beta_complex = 0.1, .beta_diverse = 0.1}};
    SubmodularLearner l = ExactLearner(4, 3, /*parallelism=*/1);
    const lattice::DatasetPtr<E> root = RootOf(l, t, p);
    const model::RuleSet start = RandomRules(t, root, seed, 4);
    double last = p.EvalRuleSet(start);
    for (int rounds = 1; rounds <= 6; ++rounds) {
      SCOPED_TRACE(rounds);
      l.settings.local_search_max_iter = rounds;
      model::RuleSet set = CopyOf(start);
      Captured([&] { LocalSearch(l, root, p, set); });
      ExpectConsistent(t, p, set);
      const double value = p.EvalRuleSet(set);
      EXPECT_GE(value, last - kTol);
      last = value;
    }
  }
}

TYPED_TEST(RuleSetLocalSearchOfLinearGainsTest, HeuristicRoundsNeverLowerTheCoverageObjective) {
  using E = TypeParam;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const Table t = RandomTable({.num_features = 10, .num_rows = 120, .density = 0.4}, seed);
    const objective::ObjectiveParams<E> p{
        {.beta_pos = 1, .beta_neg = 0.6, .beta_complex = 0.1, .beta_diverse = 0.1}};
    SubmodularLearner l = ProgramLearner<lattice::Coverage>({"tarvel", "-l", "y", "-p", "2"});
    const lattice::DatasetPtr<E> root = RootOf(l, t, p);
    model::RuleSet set = RandomRules(t, root, seed, 4);
    const double before = p.EvalRuleSet(set);
    Captured([&] { LocalSearch(l, root, p, set); });
    ExpectConsistent(t, p, set);
    EXPECT_GE(p.EvalRuleSet(set), before - kTol);
  }
}

// Three planted conjunctions over 12 features explain every positive of 300 rows, without
// noise. A rule free of negatives must contain a planted conjunction, so the coverage
// objective, which charges every feature, is best for exactly the planted rules. The F1
// objective has no length term: every rule set that predicts exactly the positives reaches
// its best value, so that is what the F1 edition is held to.
const Itemsets kPlanted = {{0, 1}, {2, 3, 4}, {5, 6}};

Table PlantedTable(unsigned seed) {
  return RandomTable({.num_features = 12, .num_rows = 300, .planted = kPlanted}, seed);
}

struct Recovery {
  bool planted;  // the rules are the planted ones
  bool perfect;  // the rules predict exactly the positives
};

Recovery RecoveryOf(const Table& t, const model::RuleSet& set) {
  return {SortedItemsets(ItemsetsOf(set)) == kPlanted,
          static_cast<int>(set.pos_bits().Cardinality()) == t.NumPos() && set.neg_bits().IsEmpty()};
}

TYPED_TEST(MainLoopTest, ExactSearchRecoversPlantedRules) {
  using E = TypeParam;
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    const Table t = PlantedTable(seed);
    // `tarvel -e 3`; the F1 edition's learner with local search and the same exact search.
    SubmodularLearner l =
        ProgramLearner<lattice::Coverage>({"tarvel", "-l", "y", "-e", "3", "-p", "2"});
    if constexpr (IsF1<E>) {
      l = ProgramLearner<lattice::F1>({"vemmet", "-l", "y", "-p", "2", "-iter", "16"});
      l.settings.only_heuristic = false;
      l.settings.max_rule_length = 3;
    }
    const objective::ObjectiveParams<E> p = EditionParams<E>(l, t);
    const lattice::DatasetPtr<E> root = RootOf(l, t, p);
    model::RuleSet set = model::MakeRuleSet({});
    Captured([&] { set = MainLoop(l, root, p); });
    ExpectConsistent(t, p, set);
    const Recovery r = RecoveryOf(t, set);
    EXPECT_TRUE(IsF1<E> ? r.perfect : r.planted) << ::testing::PrintToString(ItemsetsOf(set));
  }
}

TYPED_TEST(MainLoopTest, HeuristicRecoversPlantedRulesOnMostSeeds) {
  using E = TypeParam;
  // The default programs: `tarvel` (heuristic only, no exact subproblems without -b) and
  // `vemmet`. The rates are reported rather than pinned; the floor only catches a heuristic
  // that has stopped working.
  constexpr int kSeeds = 20;
  int planted = 0, perfect = 0;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    const Table t = PlantedTable(seed);
    SubmodularLearner l = IsF1<E>
                              ? ProgramLearner<lattice::F1>({"vemmet", "-l", "y", "-p", "2"})
                              : ProgramLearner<lattice::Coverage>({"tarvel", "-l", "y", "-p", "2"});
    ASSERT_TRUE(l.settings.only_heuristic);
    ASSERT_FALSE(l.settings.exact_in_heuristic);
    const objective::ObjectiveParams<E> p = EditionParams<E>(l, t);
    const lattice::DatasetPtr<E> root = RootOf(l, t, p);
    model::RuleSet set = model::MakeRuleSet({});
    Captured([&] { set = MainLoop(l, root, p); });
    ExpectConsistent(t, p, set);
    const Recovery r = RecoveryOf(t, set);
    planted += r.planted;
    perfect += r.perfect;
  }
  std::cout << "[ recovery ] " << (IsF1<E> ? "vemmet" : "tarvel") << " heuristic main loop, "
            << kSeeds << " seeds: planted rules on " << planted << ", exact prediction on "
            << perfect << "\n";
  this->RecordProperty("planted", planted);
  this->RecordProperty("perfect", perfect);
  EXPECT_GE(IsF1<E> ? perfect : planted, kSeeds / 2);
}

}  // namespace
}  // namespace learner
