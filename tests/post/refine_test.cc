/*
 * Checks how a rule set is rebuilt from the itemsets a learner has cached, first as a list of
 * tasks, then as one reselection step, then as the refinement loop around that step. The tests on
 * fixed data share one table of two disjoint rules, whose better rule differs between the coverage
 * and F1 editions, so expectations branch on the edition. Data runs from a table to a root
 * dataset, from the cached itemsets to a rule pool, and from there to a starting set whose value
 * is passed along with it. What the loop did in between is read from its stderr log, so capture
 * has to start before the call and end before the log is checked.
 */
#include "post/refine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "editions.h"
#include "post/post_fixture.h"

namespace post {
namespace {

using posttest::Column;
using posttest::EveryFeature;
using posttest::Ids;
using posttest::Itemsets;
using posttest::ItemsetsOf;
using posttest::LearnerWith;
using posttest::Span;
using posttest::Table;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The tasks do not depend on the edition.
TEST(ReselectionTasksTest, FourFixedTasksThenEachRandomKindRTimes) {
  // Without random tasks r is 0, whatever the parallelism. With them, 8 and 1 both fall under the
  // floor of 16 and give 16 / 2 = 8, while 40 gives 36 / 2 = 18.
  const struct Case {
    bool allow_random;
    int parallelism;
    int r;  // max(parallelism − 4, 16) / 2 when random tasks run
  } cases[] = {{false, 8, 0}, {true, 8, 8}, {true, 40, 18}, {true, 1, 8}};
  for (const Case& c : cases) {
    learner::SubmodularLearner learner = LearnerWith(2, {});
    learner.settings.allow_random = c.allow_random;
    learner.settings.parallelism = c.parallelism;
    std::vector<std::string> want = {"PostDG", "PostCSG", "PostGreedyRatio", "PostSG"};
    // Inserting r copies at a time expects the tasks grouped by kind, not interleaved, and r = 0
    // adds nothing.
    for (const char* name : {"PostUDG", "PostUSM", "PostRG"}) want.insert(want.end(), c.r, name);
    std::vector<std::string> got;
    for (Reselection t : ReselectionTasks(learner)) got.push_back(ReselectionName(t));
    EXPECT_EQ(got, want) << c.parallelism;
  }
  learner::SubmodularLearner forty = LearnerWith(2, {});
  forty.settings.allow_random = true;
  forty.settings.parallelism = 40;
  // 4 fixed tasks + 3 random kinds · 18 = 58, so there can be more tasks than the parallelism of
  // 40.
  EXPECT_EQ(ReselectionTasks(forty).size(), 58u);
}

// Coverage edition (beta_neg 3, beta_complex 0.5): alone, feature 0 gains 2.5 (6 positives,
// 1 negative) and feature 1 gains 3.5 (4 positives); both together 6. The empty itemset
// would lose 10 − 15. F1 edition: feature 0 alone is the better one.
Table TwoRules() {
  // By F1 = 2·TP / (TP + FP + 10), feature 0 scores 12/17 ≈ 0.71, feature 1 scores 8/14 ≈ 0.57 and
  // both together 20/21 ≈ 0.95.
  return {.num_pos = 10, .num_neg = 5, .columns = {{Span(0, 6), {0}}, {Span(6, 10), {}}}};
}
template <lattice::Edition E>
objective::ObjectiveParams<E> TwoRulesParams() {
  objective::ObjectiveParams<E> p = TwoRules().template Params<E>();
  // The weight of 3 is what makes the editions disagree on the best single rule. With the table's
  // default of 1, feature 0 would win in the coverage edition too, by 6 − 1 − 0.5 = 4.5 to 3.5.
  p.beta_neg = 3;
  p.beta_complex = 0.5;  // the heuristic construction needs a positive length penalty
  return p;
}

// Picks the pool rules whose itemset is listed. They are added in pool order, not in the order of
// the list, and an itemset that is not in the pool is skipped without an error, so callers must
// cache it first and write it as the pool does.
template <lattice::Edition E>
model::RuleSet SetOf(const lattice::DatasetPtr<E>& root, const learner::SubmodularLearner& learner,
                     const Itemsets& itemsets) {
  model::RuleSet set = model::MakeRuleSet(root->weights());
  for (const model::RulePtr& r : CachedRules(learner, *root)) {
    for (const std::vector<int>& itemset : itemsets) {
      if (r->itemset == itemset) set.Add(r);
    }
  }
  return set;
}

template <typename E>
class ImproveByReselectionTest : public ::testing::Test {};
TYPED_TEST_SUITE(ImproveByReselectionTest, Editions, EditionNames);

TYPED_TEST(ImproveByReselectionTest, EmptyCacheGivesAnEmptySetOrNone) {
  using E = TypeParam;
  const lattice::DatasetPtr<E> root = TwoRules().template Root<E>();
  learner::SubmodularLearner learner = LearnerWith(2, {});
  learner.settings.allow_random = true;
  // In the coverage edition the empty set is worth 0, which is enough to be returned as a result.
  const ReselectionResult r =
      ImproveByReselection(learner, model::MakeRuleSet(root->weights()), root, TwoRulesParams<E>());
  if constexpr (IsF1<E>) {
    // Every empty set is worth −∞, which no result beats.
    EXPECT_FALSE(r.set.has_value());
    EXPECT_EQ(r.value, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(r.src, "");
  } else {
    ASSERT_TRUE(r.set.has_value());
    EXPECT_EQ(r.set->size(), 0);
    EXPECT_EQ(r.value, 0);
  }
}

TYPED_TEST(ImproveByReselectionTest, PassesOverResultsAboveTheRuleBudget) {
  using E = TypeParam;
  const lattice::DatasetPtr<E> root = TwoRules().template Root<E>();
  const objective::ObjectiveParams<E> params = TwoRulesParams<E>();
  learner::SubmodularLearner learner = LearnerWith(1, EveryFeature(2));
  learner.settings.allow_random = true;
  CaptureStderr();
  const ReselectionResult r =
      ImproveByReselection(learner, model::MakeRuleSet(root->weights()), root, params);
  // Capture ends before the first ASSERT, which would otherwise return from the test with stderr
  // still captured.
  const std::string log = GetCapturedStderr();
  // Several procedures return both rules, which would be worth more; the budget is one.
  ASSERT_TRUE(r.set.has_value());
  // With one rule allowed, the coverage edition must settle for feature 1 (3.5) although both
  // rules together are worth 6.
  EXPECT_THAT(ItemsetsOf(*r.set), ElementsAre(ElementsAre(IsF1<E> ? 0 : 1)));
  EXPECT_EQ(r.value, params.EvalRuleSet(*r.set));
  EXPECT_THAT(log, HasSubstr("---> [PostImprove] obj=" + base::FourDecimal(r.value) +
                             " src=" + r.src + "\n"));
}

template <typename E>
class RefineRuleSetTest : public ::testing::Test {};
TYPED_TEST_SUITE(RefineRuleSetTest, Editions, EditionNames);

TYPED_TEST(RefineRuleSetTest, NoPassWithoutIterations) {
  using E = TypeParam;
  const lattice::DatasetPtr<E> root = TwoRules().template Root<E>();
  const objective::ObjectiveParams<E> params = TwoRulesParams<E>();
  learner::SubmodularLearner learner = LearnerWith(2, EveryFeature(2));
  // With no iterations allowed, the given set must come back although adding feature 1 would raise
  // its value.
  learner.settings.local_search_max_iter = 0;
  const model::RuleSet given = SetOf(root, learner, {{0}});
  const double value = params.EvalRuleSet(given);
  CaptureStderr();
  const model::RuleSet got =
      RefineRuleSet(learner, root, params, SetOf(root, learner, {{0}}), value).value();
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(ItemsetsOf(got), (Itemsets{{0}}));
  EXPECT_THAT(log, Not(HasSubstr("[PostImprove]")));
  EXPECT_THAT(log, HasSubstr("---> [PostEnd] obj=" + base::FourDecimal(value) + "\n"));
}

TYPED_TEST(RefineRuleSetTest, AnEqualValueEndsRefinement) {
  using E = TypeParam;
  const lattice::DatasetPtr<E> root = TwoRules().template Root<E>();
  const objective::ObjectiveParams<E> params = TwoRulesParams<E>();
  learner::SubmodularLearner learner = LearnerWith(1, EveryFeature(2));
  // The best one-rule set already.
  model::RuleSet best = SetOf(root, learner, {{IsF1<E> ? 0 : 1}});
  // The rule pointer and the value are taken before the set is moved into the call. Comparing
  // itemsets would not be enough later, since a reselected set could hold an equal rule.
  const model::RulePtr rule = best.rules()[0];
  const double value = params.EvalRuleSet(best);
  CaptureStderr();
  const model::RuleSet got = RefineRuleSet(learner, root, params, std::move(best), value).value();
  const std::string log = GetCapturedStderr();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got.rules()[0], rule);  // the very set it was given
  EXPECT_THAT(log, Not(HasSubstr("Found better")));
}

TYPED_TEST(RefineRuleSetTest, AdoptsABetterSetAfterPolishingIt) {
  using E = TypeParam;
  const lattice::DatasetPtr<E> root = TwoRules().template Root<E>();
  const objective::ObjectiveParams<E> params = TwoRulesParams<E>();
  learner::SubmodularLearner learner = LearnerWith(1, EveryFeature(2));
  // Starting from the weaker rule leaves exactly one better set within the budget, the other
  // feature, hence 1 − worse below.
  const int worse = IsF1<E> ? 1 : 0;
  const model::RuleSet given = SetOf(root, learner, {{worse}});
  const double value = params.EvalRuleSet(given);
  CaptureStderr();
  const model::RuleSet got =
      RefineRuleSet(learner, root, params, SetOf(root, learner, {{worse}}), value).value();
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(ItemsetsOf(got), (Itemsets{{1 - worse}}));
  // More than one procedure can find the better rule, so the source is matched against all the
  // names instead of a fixed one.
  EXPECT_THAT(log, ContainsRegex("---> \\[Post\\] Found better ruleset: obj=[-0-9.]+ "
                                 "src=Post(DG|RG|CSG|GreedyRatio|SG|UDG|USM)\n"));
  EXPECT_THAT(log,
              HasSubstr("---> [PostEnd] obj=" + base::FourDecimal(params.EvalRuleSet(got)) + "\n"));
}

// A later pass must beat the polished set. Here polishing (greedy search with the heuristic
// construction, which caches what it finds) adds the second rule; the next pass finds the
// same two rules in the pool, worth exactly the polished value, and must stop there.
template <typename E>
class RefineRuleSetOfExactSearchTest : public RefineRuleSetTest<E> {};
// A typed suite has one list of types, so restricting the editions takes a fixture of its own.
TYPED_TEST_SUITE(RefineRuleSetOfExactSearchTest, EditionsWhere<SearchesExactly>, EditionNames);
TYPED_TEST(RefineRuleSetOfExactSearchTest, ALaterPassMustBeatThePolishedValue) {
  using E = TypeParam;
  const lattice::DatasetPtr<E> root = TwoRules().template Root<E>();
  const objective::ObjectiveParams<E> params = TwoRulesParams<E>();
  // Only feature 0 is cached, so the first pass can reach no more than 2.5 and feature 1 has to
  // come from polishing.
  learner::SubmodularLearner learner = LearnerWith(2, {{0}});
  learner.settings.only_heuristic = true;
  learner.settings.local_search_off = true;
  // Three passes leave room for one after the second, so the limit is not what ends the loop.
  learner.settings.local_search_max_iter = 3;
  CaptureStderr();
  const model::RuleSet got =
      RefineRuleSet(learner, root, params, model::MakeRuleSet(root->weights()), 0).value();
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(got.size(), 2);
  // 10 positives − 3·1 negative − 0.5·2 features = 6.
  EXPECT_EQ(params.EvalRuleSet(got), 6);
  int found = 0;
  for (size_t at = log.find("Found better"); at != std::string::npos;
       at = log.find("Found better", at + 1)) {
    ++found;
  }
  // The first pass beats 0 with 2.5 and polishing lifts that to 6. Were the second pass measured
  // against 2.5 instead of 6, it would log a second find.
  EXPECT_EQ(found, 1) << log;
}

// Random tables, polished with the learner's own passes: refinement never gives back less
// than it was given, nor more rules than the budget.
TYPED_TEST(RefineRuleSetTest, NeverLowersTheValueNorExceedsTheBudget) {
  using E = TypeParam;
  // The generator's output is fixed by the standard and is reduced with % rather than by a library
  // distribution, so the tables are the same on every platform. Adding or reordering draws changes
  // all later tables.
  std::mt19937 gen(5);
  for (int round = 0; round < 6; ++round) {
    Table t{.num_pos = 30, .num_neg = 30};
    for (int k = 0; k < 6; ++k) {
      Column c;
      for (uint32_t i = 0; i < 30; ++i) {
        if (gen() % 3 == 0) c.pos.push_back(i);
        // Negatives are counted from 0 here; Root shifts them by num_pos.
        if (gen() % 4 == 0) c.neg.push_back(i);
      }
      t.columns.push_back(c);
    }
    const lattice::DatasetPtr<E> root = t.template Root<E>();
    objective::ObjectiveParams<E> params = t.template Params<E>();
    params.beta_complex = 0.5;
    Itemsets cached = EveryFeature(6);
    // Neighbouring pairs, wrapping round to {5, 0}, give the pool two-feature rules that overlap
    // the single ones.
    for (int a = 0; a < 6; ++a) cached.push_back({a, (a + 1) % 6});
    learner::SubmodularLearner learner = LearnerWith(2, cached);
    learner.settings.allow_random = true;
    learner.settings.local_search_max_iter = 2;
    learner.settings.max_rule_length = 2;
    const Itemsets start = {{round % 6}};
    const double value = params.EvalRuleSet(SetOf(root, learner, start));
    CaptureStderr();
    const model::RuleSet got =
        RefineRuleSet(learner, root, params, SetOf(root, learner, start), value).value();
    // The text is not needed, but the capture has to be closed because GoogleTest allows only one
    // at a time and the next round opens another.
    GetCapturedStderr();
    // Equality is allowed, as a start that no pass improves is handed back.
    EXPECT_GE(params.EvalRuleSet(got), value) << round;
    EXPECT_LE(got.size(), learner.settings.max_num_rules) << round;
  }
}

}  // namespace
}  // namespace post
