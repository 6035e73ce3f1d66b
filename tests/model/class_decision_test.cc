/*
 * Checks how a model of three classes picks one for a row, from the rules that fire, the closest
 * rules or the default, and how those picks are counted against the true labels. Most tests build
 * a model by hand, change some counts in it and hand rule ids to Decide, whose decision
 * Probabilities turns into a share per class. Others start from CSV text, to compare DecideRecords
 * with DecideRows or to fill a ClassMatrix. The expected classes rest on smoothed precisions, (pos
 * + 1) / (pos + neg + 2), so changing one count can move several answers.
 */
#include "model/class_decision.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "data/binarize.h"
#include "data/raw_table.h"
#include "model/class_scoring.h"

namespace model {
namespace {

// Three classes a, b, c over the features x, y, z. a has rules 0 (x; 9 pos, 1 neg) and 1
// (y; 1 pos, 0 neg), b has rule 2 (y; 18 pos, 2 neg), c none; uncovered rows: 6 of the
// default c, 2 others.
SavedModel ThreeClasses(ClassOrder order) {
  SavedModel m;
  m.encoding.label = "label";
  m.encoding.columns = {{"x", data::ColumnKind::kBinary, {}, {}},
                        {"y", data::ColumnKind::kBinary, {}, {}},
                        {"z", data::ColumnKind::kBinary, {}, {}}};
  // The features get the ids 0, 1 and 2 in this order; the rules' items refer to them by id.
  for (const char* column : {"x", "y", "z"}) {
    m.encoding.features.push_back(data::MakeFeature(column, data::FeatureTest::kOne));
  }
  m.rules = {{{0}, 9, 1}, {{1}, 1, 0}, {{1}, 18, 2}};
  // Classes take the rules in list order, as many as the second number says: a's 2 are rules 0 and
  // 1, b's 1 is rule 2. A rule added without raising its class's number shifts the later rules to
  // other classes.
  m.classes = SavedClasses{order, {{"a", 11, 2}, {"b", 20, 1}, {"c", 8, 0}}, 2, 6, 2};
  return m;
}

TEST(ClassDecisionTest, TheRuleThatDecidesInEitherOrder) {
  struct Case {
    ClassOrder order;
    std::vector<int> firing;
    int chosen;
    // Index in the model's whole rule list, not within the class; -1 when the default decides.
    int rule;
    // Classes, not rules: firing {0, 1} fires two rules of a and leaves this empty.
    std::vector<int> also;
    const char* why;
  };
  const Case cases[] = {
      {ClassOrder::kEach, {}, 2, -1, {}, "no rule fires: the default"},
      {ClassOrder::kEach, {0}, 0, 0, {}, "one class fires"},
      {ClassOrder::kEach, {0, 2}, 1, 2, {0}, "19/22 beats 10/12"},
      {ClassOrder::kEach, {1, 2}, 1, 2, {0}, "19/22 beats 2/3"},
      {ClassOrder::kEach, {0, 1}, 0, 0, {}, "10/12 beats 2/3; both a's"},
      {ClassOrder::kOrdered, {0, 2}, 0, 0, {1}, "in order, the first class that fires"},
      {ClassOrder::kOrdered, {2}, 1, 2, {}, "b alone"},
      {ClassOrder::kOrdered, {}, 2, -1, {}, "the default"},
  };
  // The firing list {0, 2} tells the two orders apart: by precision b wins with 19/22 = 0.864
  // against 10/12 = 0.833, while in order a is reached first.
  for (const Case& c : cases) {
    const SavedModel m = ThreeClasses(c.order);
    const ClassDecision d = Decide(m, c.firing);
    EXPECT_EQ(d.chosen, c.chosen) << c.why;
    EXPECT_EQ(d.rule, c.rule) << c.why;
    EXPECT_EQ(d.also, c.also) << c.why;
  }
}

TEST(ClassDecisionTest, EqualPrecisionsGoToTheClassListedFirst) {
  SavedModel m = ThreeClasses(ClassOrder::kEach);
  m.rules[2] = {{1}, 9, 1};  // b's rule as precise as a's first
  // Both rules now stand at 10/12, so nothing but the order of the classes can settle it.
  EXPECT_EQ(Decide(m, std::vector<int>{0, 2}).chosen, 0);
}

TEST(ClassDecisionTest, ProbabilitiesSumToOneAndFavourTheChosenClass) {
  const SavedModel m = ThreeClasses(ClassOrder::kEach);
  for (const std::vector<int>& firing : {std::vector<int>{}, {0}, {0, 2}, {1}}) {
    const ClassDecision d = Decide(m, firing);
    const std::vector<double> p = Probabilities(m, d);
    EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1, 1e-12);
    for (size_t k = 0; k < p.size(); ++k) {
      // The comparison is strict, so another class that ties with the chosen one fails the test.
      if (static_cast<int>(k) != d.chosen) {
        EXPECT_LT(p[k], p[d.chosen]);
      }
    }
  }
  // The default's share: (6+1)/(6+2+2) to c, the rest spread over the three.
  const std::vector<double> p = Probabilities(m, Decide(m, std::vector<int>{}));
  // The remaining 0.3 is split into three parts of 0.1, one of which goes to c itself, so the
  // shares still sum to 1.
  EXPECT_DOUBLE_EQ(p[2], 0.7 + 0.1);
  EXPECT_DOUBLE_EQ(p[0], 0.1);
}

TEST(ClassDecisionTest, ByNearestTheClosestRulesDecideAnUncoveredRow) {
  // Uncovered shares: a 3/31, b 3/21, c (no rules: its rows against the others) 9/41.
  SavedModel m = ThreeClasses(ClassOrder::kEach);
  m.classes->uncovered = Uncovered::kNearest;
  // The last two numbers are the class's own rows and the others' rows that its rules leave
  // uncovered: 2 and 27 give (2 + 1) / (2 + 27 + 2) = 3/31.
  m.classes->list[0].training = {9, 1, 2, 27};
  m.classes->list[1].training = {18, 2, 2, 17};
  m.classes->list[2].training = {0, 0, 8, 31};
  // The near lists hold one count per condition of the rule, here one. With 1 row against 10, b's
  // rule is too weak to win any of the cases.
  m.rules[2].near_pos = {1};
  m.rules[2].near_neg = {10};
  // One entry per class: its closest rule and the number of conditions that rule fails. c has no
  // rule to name.
  const NearRule near[] = {{0, 1}, {2, 1}, {}};
  struct Case {
    std::vector<double> a_near_pos, a_near_neg;
    int chosen;
    const char* why;
  };
  const Case cases[] = {
      {{8}, {1}, 0, "8 of the 9 rows that came as close to a's rule were a's"},
      {{0}, {9}, 2, "none were: no closest rule says more than the default's share"},
      {{}, {}, 2, "no near counts: a's uncovered share is below the default's"},
  };
  for (const Case& c : cases) {
    m.rules[0].near_pos = c.a_near_pos;
    m.rules[0].near_neg = c.a_near_neg;
    // No rule fires, so the near rules get their say; c's 9/41 = 0.22 is the share they have to
    // beat.
    const ClassDecision d = Decide(m, {}, near);
    EXPECT_EQ(d.chosen, c.chosen) << c.why;
    EXPECT_EQ(d.rule, -1) << c.why;
    const std::vector<double> p = Probabilities(m, d);
    EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1, 1e-12) << c.why;
    // b is chosen in none of the cases, so its share can serve as the one to exceed.
    EXPECT_GT(p[c.chosen], p[1]) << c.why;
  }
  // Back to the counts with which a won above, so that a losing below is due to the firing rule
  // and then to the setting, not to weak counts.
  m.rules[0].near_pos = {8};
  m.rules[0].near_neg = {1};
  EXPECT_EQ(Decide(m, std::vector<int>{2}, near).chosen, 1) << "a firing rule decides first";
  m.classes->uncovered = Uncovered::kDefault;
  EXPECT_EQ(Decide(m, {}, near).chosen, 2) << "a model of the default decision";
}

TEST(ClassDecisionTest, ClosestByClassTakesTheFewestFailedConditionsThenThePrecision) {
  SavedModel m = ThreeClasses(ClassOrder::kEach);
  // The insertion moves b's rule from index 2 to 3, so a's number of rules has to rise to 3 as
  // well, or b would own rule 2.
  m.rules.insert(m.rules.begin() + 1, SavedRule{{0, 1}, 5, 5});  // a's rules: 0, 1, 2
  m.classes->list[0].num_rules = 3;
  // Indexed by rule. The numbers are free to disagree with the rules (rule 0 has one condition yet
  // fails two), as closeness is taken from the callback.
  const std::vector<size_t> unmet = {2, 1, 1, 1};
  const std::vector<NearRule> near = ClosestByClass(m, [&](int r) { return unmet[r]; });
  ASSERT_EQ(near.size(), 3u);
  EXPECT_EQ(near[0].rule, 2) << "rule 0 fails two; of the two failing one, 2/3 beats 6/12";
  EXPECT_EQ(near[1].rule, 3);
  EXPECT_EQ(near[2].rule, -1) << "c has no rules";
}

TEST(ClassDecisionTest, RecordsOfATableAreDecidedAsItsRowsAre) {
  // The learning scores its records on their bitmaps, rulemodel its rows on their cells:
  // both must decide alike, the closest rules included.
  SavedModel m = ThreeClasses(ClassOrder::kEach);
  m.classes->uncovered = Uncovered::kNearest;
  m.classes->list[0].training = {9, 1, 2, 27};
  m.classes->list[1].training = {18, 2, 2, 17};
  m.classes->list[2].training = {0, 0, 8, 31};
  m.rules[0].near_pos = {8};
  m.rules[0].near_neg = {1};
  m.rules[1].near_pos = {0};
  m.rules[1].near_neg = {5};
  m.rules[2].near_pos = {1};
  m.rules[2].near_neg = {10};
  const data::RawTable raw =
      data::ReadRawTable("x,y,z,label\n1,0,0,a\n0,1,0,b\n1,1,0,c\n0,0,1,a\n0,0,0,c\n").value();
  const absl::StatusOr<data::BinarizedTable> table =
      data::Binarize(raw, "label", "", data::LabelRule{"a"}, 2);
  ASSERT_TRUE(table.ok()) << table.status();
  // The model's rules name features by id, so they mean the same on both paths only if the table
  // yields the same three features.
  ASSERT_EQ(table->encoding.features.size(), 3u);
  const std::vector<ClassDecision> records = DecideRecords(m, table->dataset);
  const absl::StatusOr<std::vector<ClassDecision>> rows = DecideRows(m, raw);
  ASSERT_TRUE(rows.ok()) << rows.status();
  for (size_t id = 0; id < records.size(); ++id) {
    // Records have their own numbering; table->rows leads from a record to its row in the raw
    // table.
    const ClassDecision& row = (*rows)[table->rows[id]];
    EXPECT_EQ(records[id].chosen, row.chosen) << "row " << table->rows[id];
    EXPECT_EQ(records[id].rule, row.rule) << "row " << table->rows[id];
    EXPECT_EQ(records[id].near, row.near) << "row " << table->rows[id];
  }
  // z alone meets a's closest rule x but for one condition: 8 of 9 near rows were a's.
  EXPECT_EQ((*rows)[3].chosen, 0);
  EXPECT_EQ((*rows)[3].near, 0);
}

// Six rows counted by hand: a,a,b,b,c,c predicted a,b,b,c,c,c.
TEST(ClassScoringTest, TheMatrixAndItsMeasuresAgainstAHandCount) {
  const SavedModel m = ThreeClasses(ClassOrder::kEach);
  // x fires rule 0 (a), y rules 1 and 2 (b decides), none: c.
  const data::RawTable table =
      data::ReadRawTable(
          "x,y,z,label\n1,0,0,a\n0,1,0,a\n0,1,0,b\n0,0,0,b\n0,0,0,c\n0,0,1,c\n"
          "0,0,0,?\n0,0,0,d\n")
          .value();
  int64_t unlabelled = 0;
  const ClassMatrix matrix = ClassMatrixOnTable(m, table, &unlabelled).value();
  EXPECT_EQ(unlabelled, 2) << "a missing label and one no class of the model has";
  // Rows are true classes and columns predicted ones: a's two rows went one to a and one to b. The
  // cells sum to 6, so the two unlabelled rows are in none of them.
  EXPECT_EQ(matrix.counts, (std::vector<std::vector<double>>{{1, 1, 0}, {0, 1, 1}, {0, 0, 2}}));
  EXPECT_DOUBLE_EQ(matrix.Accuracy(), 4.0 / 6);
  EXPECT_DOUBLE_EQ(matrix.Precision(1), 0.5);
  EXPECT_DOUBLE_EQ(matrix.Recall(0), 0.5);
  // Twice the hits over true plus predicted rows: c has 2 rows, is predicted 3 times and is right
  // twice, 4/5.
  EXPECT_DOUBLE_EQ(matrix.F1(2), 2.0 * 2 / (2 + 3));
  // F1: a 2/3, b 1/2, c 4/5.
  EXPECT_DOUBLE_EQ(matrix.MacroF1(), (2.0 / 3 + 0.5 + 0.8) / 3);
  EXPECT_DOUBLE_EQ(matrix.WeightedF1(), (2 * 2.0 / 3 + 2 * 0.5 + 2 * 0.8) / 6);
  EXPECT_DOUBLE_EQ(matrix.BalancedAccuracy(), (0.5 + 0.5 + 1) / 3);
}

TEST(ClassScoringTest, MeasuresOfAClassNeverPredictedOrWithoutRows) {
  // b has no rows and no predictions, so its precision and recall are both 0/0, while a is
  // perfect: the macro F1 is (1 + 0) / 2.
  const ClassMatrix matrix{{"a", "b"}, {{2, 0}, {0, 0}}};
  EXPECT_TRUE(std::isnan(matrix.Precision(1)));
  EXPECT_TRUE(std::isnan(matrix.Recall(1)));
  EXPECT_DOUBLE_EQ(matrix.MacroF1(), 0.5) << "an undefined F1 counts as 0";
  EXPECT_DOUBLE_EQ(matrix.BalancedAccuracy(), 1) << "only the classes that have rows";
}

}  // namespace
}  // namespace model
