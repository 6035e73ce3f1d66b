// Balanced accuracy as an objective: under the weights it suggests from the class weights,
// a rule set's value is P·(TPR − FPR) less the length penalty, so it ranks rule sets as
// balanced accuracy does, and adding a rule changes it by the reward less the cost.
#include "lattice/balanced.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace lattice {
namespace {

struct FakeRule {
  double pos_weight;
  double neg_weight;
  double length;
  double Complexity() const { return length; }
};

// A rule set as the value reads it: the weights its rules cover together, and its rules.
struct FakeRuleSet {
  double union_pos;
  double union_neg;
  std::vector<const FakeRule*> members;
  double pos_weight() const { return union_pos; }
  double neg_weight() const { return union_neg; }
  const std::vector<const FakeRule*>& rules() const { return members; }
};

ObjectiveWeights Suggested(double pos, double neg, double complex) {
  return Balanced::SuggestWeights({.pos_weight = pos, .neg_weight = neg, .beta_complex = complex});
}

TEST(BalancedTest, TheValueIsThePositiveWeightTimesTprLessFprLessTheLengths) {
  const FakeRule a{.pos_weight = 30, .neg_weight = 40, .length = 2};
  const FakeRule b{.pos_weight = 20, .neg_weight = 50, .length = 3};
  const struct Case {
    const char* why;
    double pos, neg, complex;
    FakeRuleSet set;
  } kCases[] = {
      {"no rule", 40, 400, 0.5, {0, 0, {}}},
      {"one rule", 40, 400, 0.5, {30, 40, {&a}}},
      {"overlapping rules: shared records count once", 40, 400, 0.5, {35, 60, {&a, &b}}},
      {"balanced classes", 100, 100, 0, {35, 60, {&a, &b}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const ObjectiveWeights w = Suggested(c.pos, c.neg, c.complex);
    double length = 0;
    for (const FakeRule* r : c.set.members) length += r->length;
    const double tpr = c.set.union_pos / c.pos, fpr = c.set.union_neg / c.neg;
    EXPECT_NEAR(Balanced::RuleSetValue(w, {}, c.set), c.pos * (tpr - fpr) - c.complex * length,
                1e-9);
  }
}

TEST(BalancedTest, RanksRuleSetsAsBalancedAccuracyDoesWhereCoverageDoesNot) {
  // 10 positives, 990 negatives. X: 9 positives and 90 negatives (balanced accuracy 0.905);
  // Y: 2 positives and no negative (0.6). Coverage with equal weights prefers Y (2 > −81).
  const ObjectiveWeights w = Suggested(10, 990, 0);
  const FakeRule x{.pos_weight = 9, .neg_weight = 90, .length = 1};
  const FakeRule y{.pos_weight = 2, .neg_weight = 0, .length = 1};
  const FakeRuleSet with_x{9, 90, {&x}}, with_y{2, 0, {&y}};
  EXPECT_GT(Balanced::RuleSetValue(w, {}, with_x), Balanced::RuleSetValue(w, {}, with_y));
  const ObjectiveWeights equal{.beta_pos = 1, .beta_neg = 1};
  EXPECT_LT(Coverage::RuleSetValue(equal, {}, with_x), Coverage::RuleSetValue(equal, {}, with_y));
}

TEST(BalancedTest, AddingARuleChangesTheValueByItsRewardLessItsCost) {
  const ObjectiveWeights w = Suggested(40, 400, 0.5);
  const FakeRule a{.pos_weight = 30, .neg_weight = 40, .length = 2};
  const FakeRule b{.pos_weight = 20, .neg_weight = 50, .length = 3};
  // b adds 5 positives and 20 negatives to a's.
  const FakeRuleSet before{30, 40, {&a}}, after{35, 60, {&a, &b}};
  const RewardAndCost terms = Balanced::AddingRule(w, {},
                                                   {.set_pos = 30,
                                                    .set_neg = 40,
                                                    .new_pos = 5,
                                                    .new_neg = 20,
                                                    .rule_pos = 20,
                                                    .rule_neg = 50,
                                                    .length = 3});
  EXPECT_NEAR(terms.reward - terms.cost,
              Balanced::RuleSetValue(w, {}, after) - Balanced::RuleSetValue(w, {}, before), 1e-9);
}

}  // namespace
}  // namespace lattice
