/*
 * Checks rules and the set that holds them, which keeps the union of its rules' positive records,
 * the union of their negatives and the weight of each. Small helpers build rules from record ids
 * and collect what the set's iteration hands its callback. The typed tests run once per edition,
 * since an edition's context carries either unions with the other rules or a split into exclusive
 * and shared records.
 */
#include "model/rule_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "editions.h"

namespace model {
namespace {

using Ids = std::vector<uint32_t>;

// Without weights each record counts 1, so a rule's weight equals the number of records it covers.
RulePtr RuleWith(std::vector<int> itemset, std::initializer_list<uint32_t> pos,
                 std::initializer_list<uint32_t> neg = {}, std::span<const float> weights = {}) {
  return MakeRule(std::move(itemset), base::Share(base::Bitmap::Of(pos)),
                  base::Share(base::Bitmap::Of(neg)), weights);
}

// Rules keep the order of the list, so their position is the index that Replace and the walk use.
// A weighted test must pass the same weights here and to RuleWith, because a rule is weighed
// before it joins the set.
RuleSet SetOf(std::initializer_list<RulePtr> rules, lattice::RecordWeights weights = {}) {
  RuleSet set = MakeRuleSet(std::move(weights));
  for (const RulePtr& r : rules) set.Add(r);
  return set;
}

// One callback call, kept for checks after the walk. The tests read the context's bitmaps then, so
// these have to outlive the call that delivered them.
template <lattice::Edition E>
struct Visit {
  int i;
  std::vector<int> itemset;
  RuleContext<E> ctx;
};

// Collects the visits in order. The default stop_at of -1 equals no index, so the walk runs to the
// end; otherwise the visit that stops it is still recorded, because the push comes before the
// return.
template <lattice::Edition E>
std::vector<Visit<E>> Walk(const RuleSet& set, int stop_at = -1, bool* stopped = nullptr) {
  std::vector<Visit<E>> visits;
  bool result =
      set.IterateWithContext<E>([&](int i, const RulePtr& rule, const RuleContext<E>& ctx) {
        visits.push_back({i, rule->itemset, ctx});
        return i == stop_at;
      });
  if (stopped != nullptr) *stopped = result;
  return visits;
}

TEST(RuleTest, MakeRuleWeighsItsCoverage) {
  const std::vector<float> weights{0.5f, 1, 2, 4, 8};
  // Weights are looked up by record id: positives 0 and 3 give 0.5 + 4 = 4.5, negative 4 gives 8.
  // Complexity is 3 because there are three items, whatever their values.
  RulePtr r = RuleWith({2, 5, 9}, {0, 3}, {4}, weights);
  EXPECT_DOUBLE_EQ(r->pos_weight, 4.5);
  EXPECT_DOUBLE_EQ(r->neg_weight, 8);
  EXPECT_DOUBLE_EQ(r->Complexity(), 3);
  RulePtr unit = RuleWith({}, {0, 3}, {4});
  EXPECT_EQ(unit->pos_weight, 2);
  EXPECT_EQ(unit->Complexity(), 0);
}

TEST(RuleTest, DummyRuleIsKnownByIdentityNotContent) {
  EXPECT_EQ(DummyRule(), DummyRule());
  EXPECT_TRUE(DummyRule()->itemset.empty());
  EXPECT_TRUE(DummyRule()->pos_bits->IsEmpty());
  EXPECT_TRUE(DummyRule()->neg_bits->IsEmpty());
  EXPECT_EQ(DummyRule()->pos_weight, 0);
  EXPECT_NE(RuleWith({}, {}), DummyRule());  // same content, another rule
}

TEST(RuleSetTest, MakeRuleSetGivesAnEmptySet) {
  const lattice::RecordWeights weights({1, 2});
  RuleSet set = MakeRuleSet(weights);
  EXPECT_EQ(set.size(), 0);
  EXPECT_TRUE(set.pos_bits().IsEmpty());
  EXPECT_TRUE(set.neg_bits().IsEmpty());
  EXPECT_EQ(set.pos_weight(), 0);
  EXPECT_EQ(set.weight_of_bits().span().data(), weights.span().data());  // shared, not copied
  EXPECT_TRUE(MakeRuleSet({}).WeightSpan().empty());
}

TEST(RuleSetTest, AddUnitesCoverageWithoutTouchingTheRules) {
  RulePtr first = RuleWith({1}, {2, 3}, {10});
  RulePtr second = RuleWith({2}, {1, 2}, {11});
  RuleSet set = SetOf({first, second});
  EXPECT_EQ(set.size(), 2);
  // Record 2 is covered by both rules but enters the union once, so the weight is 3 and not 2 + 2.
  EXPECT_EQ(set.pos_bits().ToVector(), (Ids{1, 2, 3}));
  EXPECT_EQ(set.neg_bits().ToVector(), (Ids{10, 11}));
  EXPECT_EQ(set.pos_weight(), 3);
  EXPECT_EQ(set.neg_weight(), 2);
  // The set unites into bitmaps of its own; the first rule's coverage is unchanged.
  EXPECT_EQ(first->pos_bits->ToVector(), (Ids{2, 3}));
  EXPECT_EQ(first->neg_bits->ToVector(), (Ids{10}));
}

// Empty fixture that only carries the edition as its type. In the bodies, if constexpr leaves the
// untaken branch uninstantiated, so a test may name fields that its edition's context lacks.
template <typename E>
class RuleSetTest : public ::testing::Test {};
TYPED_TEST_SUITE(RuleSetTest, Editions, EditionNames);

TYPED_TEST(RuleSetTest, WeightedSizesUseTheSharedWeights) {
  using E = TypeParam;
  const lattice::RecordWeights weights({0, 0.5f, 0.25f, 1, 0, 0, 3});
  RuleSet set =
      SetOf({RuleWith({1}, {1, 2}, {6}, weights.span()), RuleWith({2}, {2, 3}, {}, weights.span())},
            weights);
  // 0.5 + 0.25 + 1 for records 1, 2 and 3; adding up the two rules' own weights would give 0.75 +
  // 1.25 = 2.
  EXPECT_DOUBLE_EQ(set.pos_weight(), 1.75);  // record 2 counts once
  EXPECT_DOUBLE_EQ(set.neg_weight(), 3);
  if constexpr (!E::kRuleContextHoldsUnions) {
    std::vector<Visit<E>> v = Walk<E>(set);
    ASSERT_EQ(v.size(), 2u);
    // Of rule 0's records, only 1 is its own (0.5), while 2 is also covered by rule 1 (0.25).
    EXPECT_DOUBLE_EQ(v[0].ctx.pos_weight_exclusive, 0.5);
    EXPECT_DOUBLE_EQ(v[0].ctx.pos_weight_shared, 0.25);
  }
}

TEST(RuleSetTest, ReplaceWithDummyThenClean) {
  RuleSet set = SetOf({RuleWith({1}, {1, 2}, {10}), RuleWith({2}, {2, 3}, {11})});
  // Replacing keeps the slot, so the size stays 2 and later indices don't shift. Record 1 leaves
  // the union, but 2 stays because the other rule covers it.
  set.Replace(0, DummyRule());
  EXPECT_EQ(set.size(), 2);
  EXPECT_EQ(set.rules()[0], DummyRule());
  EXPECT_EQ(set.pos_bits().ToVector(), (Ids{2, 3}));
  EXPECT_EQ(set.neg_bits().ToVector(), (Ids{11}));
  EXPECT_EQ(set.pos_weight(), 2);
  EXPECT_EQ(set.neg_weight(), 1);

  EXPECT_TRUE(set.Clean());
  ASSERT_EQ(set.size(), 1);
  EXPECT_EQ(set.rules()[0]->itemset, (std::vector<int>{2}));
  EXPECT_EQ(set.pos_bits().ToVector(), (Ids{2, 3}));
  EXPECT_EQ(set.pos_weight(), 2);
}

TEST(RuleSetTest, ReplaceRebuildsBothUnionsFromTheRules) {
  RuleSet set = SetOf({RuleWith({1}, {1, 2}, {10}), RuleWith({2}, {2, 3}, {11})});
  // Record 2 was covered by the old rule as well, yet must stay because rule 0 still covers it;
  // simply subtracting the old coverage would lose it.
  set.Replace(1, RuleWith({3}, {7}, {12}));
  EXPECT_EQ(set.rules()[1]->itemset, (std::vector<int>{3}));
  EXPECT_EQ(set.pos_bits().ToVector(), (Ids{1, 2, 7}));  // 3 is gone with the old rule
  EXPECT_EQ(set.neg_bits().ToVector(), (Ids{10, 12}));
  EXPECT_EQ(set.pos_weight(), 3);
  EXPECT_EQ(set.neg_weight(), 2);
}

TEST(RuleSetTest, CleanKeepsOrderAndReportsDrops) {
  RulePtr a = RuleWith({1}, {1}), b = RuleWith({2}, {2}), c = RuleWith({3}, {3});
  RuleSet clean = SetOf({a, b, c});
  EXPECT_FALSE(clean.Clean());
  EXPECT_EQ(clean.rules(), (std::vector<RulePtr>{a, b, c}));

  // Rule {4} is not the dummy but covers no positives, and it is dropped just the same: coverage
  // decides, not identity.
  RuleSet mixed = SetOf({a, DummyRule(), b, RuleWith({4}, {}), c, DummyRule()});
  EXPECT_TRUE(mixed.Clean());
  EXPECT_EQ(mixed.rules(), (std::vector<RulePtr>{a, b, c}));
  EXPECT_EQ(mixed.pos_bits().ToVector(), (Ids{1, 2, 3}));
}

TEST(RuleSetTest, CleanDropsTheNegativesOfARuleWithoutPositives) {
  // A dropped rule that covered only negatives must not leave them in the set's union.
  RuleSet set = SetOf({RuleWith({1}, {1}, {10}), RuleWith({2}, {}, {11})});
  ASSERT_EQ(set.neg_weight(), 2);
  EXPECT_TRUE(set.Clean());
  EXPECT_EQ(set.size(), 1);
  EXPECT_EQ(set.neg_bits().ToVector(), (Ids{10}));
  EXPECT_EQ(set.neg_weight(), 1);
  EXPECT_EQ(set.pos_bits().ToVector(), (Ids{1}));
}

TYPED_TEST(RuleSetTest, IterateWithContextSplitsEachRuleAgainstTheOthers) {
  using E = TypeParam;
  RuleSet set = SetOf({RuleWith({1}, {1, 2}, {10}), RuleWith({2}, {2, 3}, {11})});
  // Starts as the opposite of the expected result, so the check fails unless the walk's own return
  // value arrives.
  bool stopped = true;
  std::vector<Visit<E>> v = Walk<E>(set, -1, &stopped);
  EXPECT_FALSE(stopped);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].i, 0);
  EXPECT_EQ(v[1].i, 1);
  // The other rules' coverage includes records shared with the visited rule: 2 appears for both
  // rules.
  EXPECT_EQ(v[0].ctx.pos_other->ToVector(), (Ids{2, 3}));
  EXPECT_EQ(v[1].ctx.pos_other->ToVector(), (Ids{1, 2}));
  if constexpr (E::kRuleContextHoldsUnions) {
    EXPECT_EQ(v[0].ctx.neg_other->ToVector(), (Ids{11}));
    EXPECT_EQ(v[0].ctx.pos_add_r_other->ToVector(), (Ids{1, 2, 3}));
    EXPECT_EQ(v[0].ctx.neg_add_r_other->ToVector(), (Ids{10, 11}));
    EXPECT_EQ(v[1].ctx.neg_other->ToVector(), (Ids{10}));
    EXPECT_EQ(v[0].ctx.pos_weight_other, 2);
    EXPECT_EQ(v[0].ctx.neg_weight_other, 1);
    EXPECT_EQ(v[0].ctx.pos_weight_other_add_r, 3);
    EXPECT_EQ(v[0].ctx.neg_weight_other_add_r, 2);
  } else {
    // Rule 0 covers {1, 2} and the other {2, 3}, so 2 is shared and 1 exclusive; together they
    // make up the rule's own coverage.
    EXPECT_EQ(v[0].ctx.pos_shared->ToVector(), (Ids{2}));
    EXPECT_EQ(v[0].ctx.pos_exclusive->ToVector(), (Ids{1}));
    EXPECT_EQ(v[1].ctx.pos_shared->ToVector(), (Ids{2}));
    EXPECT_EQ(v[1].ctx.pos_exclusive->ToVector(), (Ids{3}));
    EXPECT_EQ(v[0].ctx.pos_weight_exclusive, 1);
    EXPECT_EQ(v[0].ctx.pos_weight_shared, 1);
  }
}

TYPED_TEST(RuleSetTest, IterateWithContextOverOneRuleAndNone) {
  using E = TypeParam;
  // With no other rule, the union with the others is just the rule's own coverage, and all its
  // positives are exclusive.
  RuleSet one = SetOf({RuleWith({1}, {4, 5}, {12})});
  std::vector<Visit<E>> v = Walk<E>(one);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_TRUE(v[0].ctx.pos_other->IsEmpty());
  if constexpr (E::kRuleContextHoldsUnions) {
    EXPECT_TRUE(v[0].ctx.neg_other->IsEmpty());
    EXPECT_EQ(v[0].ctx.pos_add_r_other->ToVector(), (Ids{4, 5}));
    EXPECT_EQ(v[0].ctx.neg_weight_other_add_r, 1);
  } else {
    EXPECT_EQ(v[0].ctx.pos_exclusive->ToVector(), (Ids{4, 5}));
    EXPECT_TRUE(v[0].ctx.pos_shared->IsEmpty());
  }

  // An empty set makes no callback call and reports that nothing stopped it.
  bool stopped = true;
  EXPECT_TRUE(Walk<E>(MakeRuleSet({}), -1, &stopped).empty());
  EXPECT_FALSE(stopped);
}

TYPED_TEST(RuleSetTest, IterateWithContextStopsWhenTheCallbackSaysSo) {
  using E = TypeParam;
  RuleSet set = SetOf({RuleWith({1}, {1}), RuleWith({2}, {2}), RuleWith({3}, {3})});
  bool stopped = false;
  // Stopping at index 1 leaves rule 2 unvisited, which gives two visits.
  std::vector<Visit<E>> v = Walk<E>(set, 1, &stopped);
  EXPECT_TRUE(stopped);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].itemset, (std::vector<int>{2}));
}

TYPED_TEST(RuleSetTest, CallbackMayReplaceItsOwnRuleAndStillReadIt) {
  using E = TypeParam;
  // Local search replaces the visited rule and then logs the old one; the set may hold
  // the only reference to it, so the walk must keep it alive through the call.
  RuleSet set = MakeRuleSet({});
  set.Add(RuleWith({1, 2}, {1, 2}));
  set.Add(RuleWith({3}, {3}));
  std::vector<int> seen_after_replace;
  // Returning true ends the walk right after the change. The itemset read after Replace must still
  // be {1, 2}; the dummy now in that slot has an empty one.
  bool stopped = set.IterateWithContext<E>([&](int i, const RulePtr& rule, const RuleContext<E>&) {
    set.Replace(i, DummyRule());
    seen_after_replace = rule->itemset;
    return true;
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(seen_after_replace, (std::vector<int>{1, 2}));
  EXPECT_EQ(set.pos_bits().ToVector(), (Ids{3}));
}

}  // namespace
}  // namespace model
