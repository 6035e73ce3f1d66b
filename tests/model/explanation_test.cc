#include "model/explanation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/raw_table.h"
#include "model/sample_encoding.h"

namespace model {
namespace {

// Features: 0 age<=30, 1 job=x, 2 flag.
using modeltest::SampleEncoding;

std::vector<std::string> Texts(const std::vector<SavedRule>& rules, std::string_view csv) {
  const data::Encoding e = SampleEncoding();
  absl::StatusOr<data::RawTable> table = data::ReadRawTable(std::string(csv));
  EXPECT_TRUE(table.ok()) << table.status().message();
  std::vector<RuleItems> items;
  for (const SavedRule& r : rules) items.push_back(r.items);
  absl::StatusOr<FiringTable> firing = FiringTable::Make(e, items, table.value());
  EXPECT_TRUE(firing.ok()) << firing.status().message();
  const std::vector<Explanation> all = ExplainRows(firing.value(), rules, 2);
  std::vector<std::string> texts;
  for (int64_t r = 0; r < firing->num_rows(); ++r) {
    EXPECT_EQ(all[r], Explain(firing.value(), rules, r)) << "row " << r;
    EXPECT_EQ(all[r].firing, firing->Firing(r)) << "row " << r;
    texts.push_back(ExplanationText(all[r], rules, e));
  }
  return texts;
}

TEST(ExplanationTest, NamesTheFiringRulesOrTheClosestAndWhatItFails) {
  // Rule 0 (age<=30 AND job=x) is the more precise; rule 1 (flag) the less.
  const std::vector<SavedRule> rules = {{{0, 1}, 8, 2}, {{2}, 1, 1}};
  EXPECT_THAT(Texts(rules,
                    "age,job,flag\n"
                    "25,x,0\n"    // rule 0 fires
                    "25,x,1\n"    // both fire
                    "40,x,0\n"    // one unmet of each: the more precise rule is closer
                    "40,z,0\n"    // two unmet of rule 0, one of rule 1
                    "NA,z,0\n"),  // a missing cell meets no condition on it
              ::testing::ElementsAre("rule 0 fires", "rules 0, 1 fire",
                                     "meets 1 of 2 conditions of rule 0; fails age<=30",
                                     "meets 0 of 1 conditions of rule 1; fails flag",
                                     "meets 0 of 1 conditions of rule 1; fails flag"));
}

TEST(ExplanationTest, TiesGoToTheEarlierRuleAndEveryUnmetConditionIsNamed) {
  const std::vector<SavedRule> rules = {{{2}, 3, 1}, {{0, 1}, 3, 1}};
  EXPECT_THAT(Texts(rules, "age,job,flag\n40,x,0\n40,z,0\n"),
              ::testing::ElementsAre("meets 0 of 1 conditions of rule 0; fails flag",
                                     "meets 0 of 1 conditions of rule 0; fails flag"));
  const std::vector<SavedRule> long_rule = {{{0, 1, 2}, 3, 1}};
  EXPECT_THAT(Texts(long_rule, "age,job,flag\n40,z,1\n"),
              ::testing::ElementsAre("meets 1 of 3 conditions of rule 0; fails age<=30 AND job=x"));
}

TEST(ExplanationTest, AModelWithoutRulesSaysSo) {
  EXPECT_THAT(Texts({}, "age,job,flag\n40,z,1\n"), ::testing::ElementsAre("no rules"));
}

// Three classes over the sample encoding: a has rule 0 (age<=30 AND job=x; smoothed 9/12),
// b rule 1 (flag; 10/12), c rule 2 (age<=30 AND flag; 4/8); c is the default.
SavedModel ThreeClasses(ClassOrder order) {
  SavedModel m;
  m.encoding = SampleEncoding();
  m.encoding.rule.positive.reset();
  m.rules = {{{0, 1}, 8, 2}, {{2}, 9, 1}, {{0, 2}, 3, 3}};
  m.classes = SavedClasses{order, {{"a", 10, 1}, {"b", 10, 1}, {"c", 10, 1}}, 2, 5, 5};
  return m;
}

std::vector<std::string> ClassTexts(const SavedModel& m, std::string_view csv) {
  absl::StatusOr<data::RawTable> table = data::ReadRawTable(std::string(csv));
  EXPECT_TRUE(table.ok()) << table.status().message();
  absl::StatusOr<FiringTable> firing = FiringTable::Make(m.encoding, m.RuleItemsList(), *table);
  EXPECT_TRUE(firing.ok()) << firing.status().message();
  const std::vector<ClassExplanation> all = ExplainClassRows(*firing, m, 2);
  std::vector<std::string> texts;
  for (int64_t r = 0; r < firing->num_rows(); ++r) {
    const ClassExplanation one = ExplainClasses(*firing, m, r);
    EXPECT_EQ(all[r].explanation, one.explanation) << "row " << r;
    EXPECT_EQ(all[r].explanation.firing, firing->Firing(r)) << "row " << r;
    // The decision is the model's, whatever the explanation adds.
    const ClassDecision decided = Decide(m, firing->Firing(r));
    EXPECT_EQ(all[r].decision.chosen, decided.chosen) << "row " << r;
    EXPECT_EQ(all[r].decision.rule, decided.rule) << "row " << r;
    EXPECT_EQ(all[r].decision.also, decided.also) << "row " << r;
    texts.push_back(ClassExplanationText(all[r], m));
  }
  return texts;
}

constexpr std::string_view kThreeClassRows =
    "age,job,flag\n"
    "25,x,0\n"   // a alone fires; b and c each miss one condition, b the more precise
    "25,x,1\n"   // all three fire
    "40,z,0\n"   // none fires: b misses one condition, a and c two
    "40,x,1\n";  // b fires; a and c miss age, a the more precise

TEST(ExplanationTest, SeveralClassesNameTheDecisionAndTheRunnerUp) {
  EXPECT_THAT(
      ClassTexts(ThreeClasses(ClassOrder::kEach), kThreeClassRows),
      ::testing::ElementsAre(
          "rule 0 of a decides; runner-up: meets 0 of 1 conditions of rule 0 of b; fails flag",
          "rule 0 of b decides; a, c fire too; runner-up: rule 0 of a fires",
          "no rule fires: the default c; closest: meets 0 of 1 conditions of rule 0 of b; "
          "fails flag",
          "rule 0 of b decides; runner-up: meets 1 of 2 conditions of rule 0 of a; fails "
          "age<=30"));
  // In order the first class that fires decides, so the runner-up of the second row is b.
  EXPECT_THAT(ClassTexts(ThreeClasses(ClassOrder::kOrdered), kThreeClassRows)[1],
              "rule 0 of a decides; b, c fire too; runner-up: rule 0 of b fires");
}

TEST(ExplanationTest, SeveralClassesWithoutRulesNameTheDefault) {
  SavedModel m = ThreeClasses(ClassOrder::kEach);
  m.rules.clear();
  for (SavedClass& c : m.classes->list) c.num_rules = 0;
  EXPECT_THAT(ClassTexts(m, "age,job,flag\n40,z,1\n"),
              ::testing::ElementsAre("no rule fires: the default c"));
}

}  // namespace
}  // namespace model
