#include "post/procedures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/random.h"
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
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

template <lattice::Edition E>
struct Procedure {
  const char* name;
  ReselectionProcedure<E> fn;
};
template <lattice::Edition E>
const Procedure<E> kProcedures[] = {{"PostDG", ReselectByDistortedGreedy<E>},
                                    {"PostRG", ReselectByRandomGreedy<E>},
                                    {"PostUDG", ReselectByUnboundedDistortedGreedy<E>},
                                    {"PostUSM", ReselectByDoubleGreedy<E>},
                                    {"PostCSG", ReselectByCostScaledGreedy<E>},
                                    {"PostGR", ReselectByGreedyRatio<E>},
                                    {"PostSG", ReselectByTwoSetGreedy<E>}};

template <lattice::Edition E>
model::RuleSet Reselect(ReselectionProcedure<E> fn, const learner::SubmodularLearner& learner,
                        const Table& table, const objective::ObjectiveParams<E>& params,
                        base::Random& random) {
  const lattice::DatasetPtr<E> root = table.template Root<E>();
  return fn(learner, model::MakeRuleSet(root->weights()), root, params, random);
}
template <lattice::Edition E>
model::RuleSet Reselect(ReselectionProcedure<E> fn, const learner::SubmodularLearner& learner,
                        const Table& table, const objective::ObjectiveParams<E>& params) {
  base::Random random;
  return Reselect(fn, learner, table, params, random);
}
template <lattice::Edition E>
model::RuleSet Reselect(ReselectionProcedure<E> fn, const learner::SubmodularLearner& learner,
                        const Table& table, uint64_t seed = base::kFixedSeed) {
  base::Random random(seed);
  return Reselect(fn, learner, table, table.template Params<E>(), random);
}

template <typename E>
class CachedRulesTest : public ::testing::Test {};
TYPED_TEST_SUITE(CachedRulesTest, Editions, EditionNames);

TYPED_TEST(CachedRulesTest, OneRulePerKnownItemsetThatCoversAPositive) {
  using E = TypeParam;
  Table t{.num_pos = 4, .num_neg = 2};
  t.columns = {{{0, 1}, {0}}, {{1, 2}, {}}, {{}, {1}}};
  t.weights = lattice::RecordWeights({1, 2, 3, 4, 0.5, 0.25});
  // [2] covers no positive; 7 is no feature of the table; the empty itemset, which covers
  // every record, is no rule.
  const learner::SubmodularLearner learner = LearnerWith(1, {{0}, {1, 0}, {2}, {7}, {0, 7}, {}});
  const std::vector<model::RulePtr> pool = CachedRules(learner, *t.template Root<E>());
  ASSERT_EQ(pool.size(), 2u);
  const model::RulePtr& one = pool[0]->itemset.size() == 1 ? pool[0] : pool[1];
  const model::RulePtr& two = pool[0]->itemset.size() == 1 ? pool[1] : pool[0];
  EXPECT_THAT(one->itemset, ElementsAre(0));
  EXPECT_EQ(one->pos_bits->ToVector(), (Ids{0, 1}));
  EXPECT_EQ(one->neg_bits->ToVector(), (Ids{4}));
  EXPECT_DOUBLE_EQ(one->pos_weight, 3);
  EXPECT_DOUBLE_EQ(one->neg_weight, 0.5);
  EXPECT_THAT(two->itemset, ElementsAre(0, 1));
  EXPECT_EQ(two->pos_bits->ToVector(), (Ids{1}));
  EXPECT_TRUE(two->neg_bits->IsEmpty());
  EXPECT_DOUBLE_EQ(two->pos_weight, 2);
  EXPECT_DOUBLE_EQ(two->neg_weight, 0);
}

template <typename E>
class ReselectionProceduresTest : public ::testing::Test {};
TYPED_TEST_SUITE(ReselectionProceduresTest, Editions, EditionNames);

TYPED_TEST(ReselectionProceduresTest, EmptyPoolGivesEmptyRuleSet) {
  using E = TypeParam;
  const Table t{.num_pos = 2, .num_neg = 1, .columns = {{{0}, {}}}};
  const double empty_value = IsF1<E> ? -std::numeric_limits<double>::infinity() : 0;
  // An empty cache, and a cache whose only itemset names a feature the table lacks.
  for (const Itemsets& cached : {Itemsets{}, Itemsets{{7}}}) {
    const learner::SubmodularLearner learner = LearnerWith(3, cached);
    for (const Procedure<E>& p : kProcedures<E>) {
      const model::RuleSet s = Reselect(p.fn, learner, t);
      EXPECT_EQ(s.size(), 0) << p.name;
      EXPECT_EQ(t.template Params<E>().EvalRuleSet(s), empty_value) << p.name;
    }
  }
}

// Alone, feature 0 gains 3 (4 positives, 1 negative), feature 1 gains 5 (6 positives, 1
// negative) and feature 2 gains -3 (1 positive, 4 negatives). The F1 gain from the empty set
// is positive for all three and largest for feature 1.
Table ThreeRules() {
  return {.num_pos = 10,
          .num_neg = 4,
          .columns = {{Span(0, 4), {0}}, {Span(4, 10), {1}}, {{0}, Span(0, 4)}}};
}

TYPED_TEST(ReselectionProceduresTest, BudgetOfOneIsOneGreedyStep) {
  using E = TypeParam;
  const struct Case {
    Itemsets cached;
    Itemsets coverage, f1;
  } cases[] = {
      {EveryFeature(3), {{1}}, {{1}}},
      // A rule that only loses is not taken (coverage); its F1 gain is positive.
      {{{2}}, {}, {{2}}},
  };
  for (const Case& c : cases) {
    const learner::SubmodularLearner learner = LearnerWith(1, c.cached);
    // With k = 1 the distortion factor is 0^0 = 1, and the random greedy draws from one.
    for (ReselectionProcedure<E> fn : {ReselectByDistortedGreedy<E>, ReselectByRandomGreedy<E>}) {
      EXPECT_EQ(ItemsetsOf(Reselect(fn, learner, ThreeRules())), IsF1<E> ? c.f1 : c.coverage);
    }
  }
}

template <typename E>
class ReselectionProceduresOfLinearGainsTest : public ReselectionProceduresTest<E> {};
TYPED_TEST_SUITE(ReselectionProceduresOfLinearGainsTest, EditionsWhere<GainIsLinear>, EditionNames);
TYPED_TEST(ReselectionProceduresOfLinearGainsTest,
           DistortedGreedyScalesRewardByFourNinthsTwoThirdsAndOne) {
  using E = TypeParam;
  // Gain at factor t: t·P − 0.1·N, positive for t above 0.43, 0.46 and 0.68 respectively.
  // Plain greedy would take feature 2 first (gain 6.4), and the factors in reverse order
  // would leave it out.
  const Table t{
      .num_pos = 40,
      .num_neg = 136,
      .columns = {
          {Span(0, 10), Span(0, 43)}, {Span(10, 20), Span(0, 46)}, {Span(20, 40), Span(0, 136)}}};
  const objective::ObjectiveParams<E> params{
      {.beta_pos = 1, .beta_neg = 0.1, .beta_complex = 0, .beta_diverse = 0}};
  const model::RuleSet s =
      Reselect(ReselectByDistortedGreedy<E>, LearnerWith(3, EveryFeature(3)), t, params);
  EXPECT_THAT(ItemsetsOf(s), ElementsAre(ElementsAre(0), ElementsAre(1), ElementsAre(2)));
}

TYPED_TEST(ReselectionProceduresOfLinearGainsTest,
           RandomGreedyDrawsAmongTheBudgetBestWithPositiveGain) {
  using E = TypeParam;
  // Disjoint rules gaining 5, 4, 3, 2 and -2.
  const Table t{.num_pos = 20,
                .num_neg = 3,
                .columns = {{Span(0, 5), {}},
                            {Span(5, 9), {}},
                            {Span(9, 12), {}},
                            {Span(12, 14), {}},
                            {{14}, Span(0, 3)}}};
  const learner::SubmodularLearner learner = LearnerWith(2, EveryFeature(5));
  std::set<Itemsets> seen;
  for (int seed = 1; seed <= 40; ++seed) {
    const Itemsets got = ItemsetsOf(Reselect(ReselectByRandomGreedy<E>, learner, t, seed));
    ASSERT_EQ(got.size(), 2u);
    // The first pick is among the two best; the second among the two best left.
    EXPECT_THAT(got[0], ::testing::AnyOf(ElementsAre(0), ElementsAre(1)));
    EXPECT_THAT(got[1], ::testing::AnyOf(ElementsAre(0), ElementsAre(1), ElementsAre(2)));
    seen.insert(got);
  }
  EXPECT_GT(seen.size(), 1u);
  // A single rule with a positive gain is taken; then nothing is left to draw from.
  EXPECT_THAT(ItemsetsOf(Reselect(ReselectByRandomGreedy<E>, LearnerWith(3, {{0}, {4}}), t)),
              ElementsAre(ElementsAre(0)));
}

TYPED_TEST(ReselectionProceduresTest, DoubleGreedyOnOneRuleAddsItExactlyWhenItDoesNotLoseValue) {
  using E = TypeParam;
  const Table t{
      .num_pos = 4,
      .num_neg = 100,
      .columns = {{Span(0, 3), {0}}, {Span(0, 2), {0, 1}}, {{0}, {0, 1}}, {{0}, Span(0, 100)}}};
  const struct Case {
    int feature;
    bool coverage, f1;  // added in each edition
  } cases[] = {
      {0, true, true},    // coverage gain 2
      {1, true, true},    // coverage gain 0
      {2, false, true},   // coverage gain -1; F1: ln(1 / 0.1) − ln(7 / 4) > 0
      {3, false, false},  // F1: ln(1 / 0.1) − ln(105 / 4) < 0
  };
  for (const Case& c : cases) {
    const learner::SubmodularLearner learner = LearnerWith(1, {{c.feature}});
    for (int seed = 1; seed <= 20; ++seed) {
      EXPECT_EQ(Reselect(ReselectByDoubleGreedy<E>, learner, t, seed).size(),
                (IsF1<E> ? c.f1 : c.coverage) ? 1 : 0)
          << c.feature;
    }
  }
  if constexpr (!IsF1<E>) {
    // Both gains are 0 for the zero-gain rule: it is taken without a draw.
    base::Random random(7);
    Reselect(ReselectByDoubleGreedy<E>, LearnerWith(1, {{1}}), t, t.template Params<E>(), random);
    base::Random by_hand(7);
    by_hand.Permutation(1);
    EXPECT_EQ(by_hand.Real(), random.Real());
  }
}

TYPED_TEST(ReselectionProceduresOfLinearGainsTest,
           CostScaledGreedyStopsWhenTheRefreshedScoreIsNotPositive) {
  using E = TypeParam;
  // Score: 1.5·(new positives) − 2·(0.5·P + N).
  const struct Case {
    const char* why;
    Table table;
    Itemsets want;
  } cases[] = {
      // 6 − 2·4 < 0 although adding the rule gains 2.
      {"twice the cost outweighs the reward", {4, 2, {{Span(0, 4), {0, 1}}}}, {}},
      // Feature 1 scores 2 at first, but only 3 − 4 once feature 0 (score 3) is in.
      {"a stale score is refreshed before use",
       {8, 1, {{Span(0, 6), {}}, {Span(4, 8), {}}}},
       {{0}}},
  };
  for (const Case& c : cases) {
    const model::RuleSet s =
        Reselect(ReselectByCostScaledGreedy<E>,
                 LearnerWith(2, EveryFeature(c.table.columns.size())), c.table);
    EXPECT_EQ(ItemsetsOf(s), c.want) << c.why;
  }
}

TYPED_TEST(ReselectionProceduresOfLinearGainsTest, RatioGreedyKeepsTheBestPrefix) {
  using E = TypeParam;
  // Ratios 2, 1.8, 0.75 pick the rules in order; the third lowers the value 5 to 4.
  const Table t{.num_pos = 9,
                .num_neg = 5,
                .columns = {{Span(0, 4), {0}}, {Span(4, 7), {1}}, {Span(7, 9), {2, 3, 4}}}};
  const model::RuleSet s = Reselect(ReselectByGreedyRatio<E>, LearnerWith(2, EveryFeature(3)), t);
  EXPECT_THAT(ItemsetsOf(s), ElementsAre(ElementsAre(0), ElementsAre(1)));
}

// The F1 edition scores a rule at the start by the same formula that refreshes it later,
// evaluated on the empty rule set. With data_pos at least the positive weight of a rule,
// ln(pos_weight) − 2·ln(neg_weight + pos_weight + data_pos) would be negative for every rule,
// and ln(pos_weight) / ln(data_pos + neg_weight + pos_weight) would rate a one-positive rule 0.
template <typename E>
class ReselectionProceduresOfGainsByPartsTest : public ReselectionProceduresTest<E> {};
TYPED_TEST_SUITE(ReselectionProceduresOfGainsByPartsTest, EditionsWhere<GainByParts>, EditionNames);
TYPED_TEST(ReselectionProceduresOfGainsByPartsTest, F1LazyGreedyStartsFromTheRefreshedScore) {
  using E = TypeParam;
  const Table perfect{.num_pos = 10, .num_neg = 5, .columns = {{Span(0, 10), {}}}};
  EXPECT_THAT(
      ItemsetsOf(Reselect(ReselectByCostScaledGreedy<E>, LearnerWith(2, EveryFeature(1)), perfect)),
      ElementsAre(ElementsAre(0)));
  // Ratios at the empty set: ln(10)/ln(1.1) ≈ 24 for the one-positive rule, ln(50)/ln(1.5)
  // ≈ 9.6 for the five-positive one; both are kept as each raises F1.
  const Table two{.num_pos = 10, .num_neg = 1, .columns = {{{0}, {}}, {Span(1, 6), {}}}};
  EXPECT_THAT(ItemsetsOf(Reselect(ReselectByGreedyRatio<E>, LearnerWith(2, EveryFeature(2)), two)),
              ElementsAre(ElementsAre(0), ElementsAre(1)));
}

TYPED_TEST(ReselectionProceduresOfLinearGainsTest,
           TwoSetGreedyFillsTheFirstSetFirstAndKeepsTheSetsDisjoint) {
  using E = TypeParam;
  // Feature 0 covers what features 1 and 2 cover together; once it is in the first set,
  // they gain nothing there and go to the second set.
  const struct Case {
    const char* why;
    Ids neg_of_first;
    Itemsets want;
  } cases[] = {
      {"the second set is worth 6, the first 5", {0}, {{1}, {2}}},
      {"equal values keep the first set", {}, {{0}}},
  };
  for (const Case& c : cases) {
    const Table t{.num_pos = 6,
                  .num_neg = 1,
                  .columns = {{Span(0, 6), c.neg_of_first}, {Span(0, 3), {}}, {Span(3, 6), {}}}};
    const model::RuleSet s =
        Reselect(ReselectByTwoSetGreedy<E>, LearnerWith(2, EveryFeature(3)), t);
    const Itemsets got = ItemsetsOf(s);
    EXPECT_EQ(std::set<std::vector<int>>(got.begin(), got.end()),
              std::set<std::vector<int>>(c.want.begin(), c.want.end()))
        << c.why;
    EXPECT_EQ(got.size(), c.want.size()) << c.why;
  }
}

}  // namespace
}  // namespace post
