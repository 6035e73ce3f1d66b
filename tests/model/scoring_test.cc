/*
 * Checks how a rule set is scored on rows of a table: which rules fire on a row, how predictions
 * and labels add up to a weighted confusion matrix, and how that matrix is measured and printed.
 * Small CSV texts are parsed into raw tables, matched against an encoding by column name, turned
 * into a FiringTable, and its predictions are compared with hand-worked answers. Tally is also fed
 * hand-written predictions, so a counting error shows apart from a firing error. One test scores
 * the same data through bitmaps and through rows and expects equal matrices.
 */
#include "model/scoring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/sample_encoding.h"

namespace model {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

data::RawTable Table(std::string_view text) {
  absl::StatusOr<data::RawTable> t = data::ReadRawTable(std::string(text));
  // EXPECT, because ASSERT returns without a value and would not compile in a function that
  // returns a table. A parse failure is recorded and the test goes on with an empty table.
  EXPECT_TRUE(t.ok()) << t.status().message();
  return t.ok() ? std::move(t).value() : data::RawTable{};
}

// Features: 0 age<=30, 1 job=x, 2 flag; rules: {0, 1} and {2}.
using modeltest::SampleEncoding;

// Items within a rule are joined by "and". The positions 0 and 1 in this vector are the rule
// numbers that the expected Firing lists below contain.
const std::vector<RuleItems> kRules = {{0, 1}, {2}};

// The rules that fire on each row of the table, or the error.
absl::StatusOr<std::vector<std::vector<int>>> FiringRules(const data::Encoding& e,
                                                          std::span<const RuleItems> rules,
                                                          const data::RawTable& t) {
  absl::StatusOr<FiringTable> firing = FiringTable::Make(e, rules, t);
  if (!firing.ok()) return firing.status();
  std::vector<std::vector<int>> lists;
  for (int64_t r = 0; r < firing.value().num_rows(); ++r) {
    lists.push_back(firing.value().Firing(r));
    // AnyFires and Predictions must agree with the list: a row is predicted positive exactly when
    // at least one rule fires on it.
    EXPECT_EQ(firing.value().AnyFires(r), !lists.back().empty()) << "row " << r;
    EXPECT_EQ(firing.value().Predictions()[r], !lists.back().empty()) << "row " << r;
  }
  return lists;
}

TEST(FiringRulesTest, RawColumnsInAnyOrderWithExtraColumns) {
  const data::RawTable t = Table(
      "extra,flag,job,age\n"
      "q,0,x,25\n"    // rule 0
      "q,1,x,25\n"    // both
      "q,1,z,40\n"    // rule 1
      "q,NA,x,?\n"    // missing age: neither
      "q,0,x,abc\n"   // a text in a number column counts as missing
      "q,0,w,30\n");  // a category unseen in training: neither
  // The last row has age 30, which meets age<=30, so it is the unseen category alone that keeps
  // rule 0 from firing.
  absl::StatusOr<std::vector<std::vector<int>>> got = FiringRules(SampleEncoding(), kRules, t);
  ASSERT_TRUE(got.ok()) << got.status().message();
  EXPECT_THAT(got.value(), ElementsAre(ElementsAre(0), ElementsAre(0, 1), ElementsAre(1),
                                       ElementsAre(), ElementsAre(), ElementsAre()));
}

TEST(FiringRulesTest, NegatedFeaturesAreZeroOnMissingCells) {
  data::Encoding e = SampleEncoding();
  // The sample encoding has features 0 to 2, so the two appended here get ids 3 and 4, which the
  // rules below use.
  e.features.push_back(data::MakeFeature("job", data::FeatureTest::kNotEquals, 0, "x"));
  e.features.push_back(data::MakeFeature("flag", data::FeatureTest::kZero));
  const std::vector<RuleItems> rules = {{3}, {4}};
  const data::RawTable t = Table("job,flag,age\nz,0,1\nx,1,1\n?,NA,1\n");
  absl::StatusOr<std::vector<std::vector<int>>> got = FiringRules(e, rules, t);
  ASSERT_TRUE(got.ok()) << got.status().message();
  // The last row is the point of the test: "?" differs from "x", yet job != x does not hold there,
  // nor does flag = 0 on NA. A missing cell satisfies neither a test nor its negation.
  EXPECT_THAT(got.value(), ElementsAre(ElementsAre(0, 1), ElementsAre(), ElementsAre()));
}

TEST(FiringRulesTest, BinarisedColumnsNamedLikeTheFeatures) {
  // The headers are feature names instead of raw column names, so the cells are taken as finished
  // 0/1 test results.
  const data::RawTable t = Table("age<=30,job=x,flag\n1,1,0\n0,1,1\n1,0,0\n");
  absl::StatusOr<std::vector<std::vector<int>>> got = FiringRules(SampleEncoding(), kRules, t);
  ASSERT_TRUE(got.ok()) << got.status().message();
  EXPECT_THAT(got.value(), ElementsAre(ElementsAre(0), ElementsAre(1), ElementsAre()));
}

TEST(FiringRulesTest, MissingColumnsAndBadCellsAreErrors) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"age,flag\n1,0\n", "no column \"job\""},
      {"age<=30,flag\n1,0\n", "no column \"job=x\""},
      {"age,job,flag\n20,x,2\n", "line 2, column \"flag\": \"2\" is not 0 or 1"},
      {"age,job,flag,job\n20,x,1,z\n", "column \"job\" appears more than once in the table"},
      {"age<=30,job=x,flag,flag\n1,1,0,0\n", "column \"flag\" appears more than once in the table"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<std::vector<std::vector<int>>> got =
        FiringRules(SampleEncoding(), kRules, Table(c.text));
    ASSERT_FALSE(got.ok()) << c.want;
    EXPECT_THAT(got.status().message(), HasSubstr(c.want));
  }
}

TEST(TallyTest, CountsLabelledRowsWithTheirWeights) {
  data::Encoding e = SampleEncoding();
  e.weight = "w";
  const data::RawTable t = Table("y,w\nyes,2\nno,0.5\nyes,1\n?,9\nno,0\n");
  const std::vector<bool> predicted = {true, true, false, true, false};
  // Starting from -1 shows that Tally sets the count: adding the one unlabelled row to it would
  // give 0.
  int64_t unlabelled = -1;
  absl::StatusOr<Confusion> got = Tally(e, t, predicted, &unlabelled);
  ASSERT_TRUE(got.ok()) << got.status().message();
  // The order is true positives, false positives, false negatives, true negatives. The "?" row is
  // predicted positive, but its weight 9 enters no cell.
  EXPECT_EQ(got.value(), (Confusion{2, 0.5, 1, 0}));
  EXPECT_EQ(unlabelled, 1);
}

TEST(TallyTest, WithoutTheWeightColumnEveryRowWeighsOne) {
  data::Encoding e = SampleEncoding();
  e.weight = "w";
  int64_t unlabelled = 0;
  absl::StatusOr<Confusion> got = Tally(e, Table("y\nyes\nno\n"), {false, false}, &unlabelled);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), (Confusion{0, 0, 1, 1}));
}

TEST(TallyTest, ALabelColumnIsNeeded) {
  int64_t unlabelled = 0;
  absl::StatusOr<Confusion> got = Tally(SampleEncoding(), Table("a\n1\n"), {false}, &unlabelled);
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.status().message(), HasSubstr("no label column \"y\""));
}

// A rule set is scored on the bitmaps of a loaded 0/1 table (the training matrix, folds
// that share the table) and on the rows of a table (-test, rulemodel eval, folds that
// binarise their own rows). On one weighted table, with a row the label rule leaves out,
// both give the same matrix.
TEST(ConfusionOnTableTest, AgreesWithTheScoreOnTheBitmaps) {
  const std::string csv =
      "f,g,w,y\n"
      "1,0,0.5,1\n"     // no rule fires: false negative
      "1,1,2,0\n"       // false positive
      "0,1,1.5,1\n"     // true positive
      "0,0,3,0\n"       // true negative
      "1,1,0.25,1\n"    // true positive
      "1,1,7,maybe\n";  // no usable label: left out
  absl::StatusOr<data::BinaryDataset> loaded = data::LoadBinaryDatasetFromText(csv, "y", "w");
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  const data::BinaryDataset& d = loaded.value();
  const std::vector<RuleItems> items = {{0, 1}, {1}};  // f and g, g alone
  model::RuleSet rules;
  std::vector<base::BitmapPtr> pos, neg;
  for (const data::BinaryFeature& f : d.features) {
    pos.push_back(base::Share(f.pos.Clone()));
    neg.push_back(base::Share(f.neg.Clone()));
  }
  for (const RuleItems& r : items) {
    // Both bitmaps are left empty, so the matrix expected below has to come from matching the
    // items against pos and neg.
    rules.Add(model::MakeRule(r, base::MakeEmptyBitmap(), base::MakeEmptyBitmap(), {}));
  }
  // Positives are numbered before negatives: three and two here, so the ranges are records 0 to 2
  // and 3 to 4.
  const Confusion on_bitmaps =
      ConfusionOn(rules, pos, neg, base::Bitmap::Range(0, d.num_pos),
                  base::Bitmap::Range(d.num_pos, d.num_pos + d.num_neg), d);

  // The names follow the feature order of the loaded dataset, so that ids 0 and 1 in items mean f
  // and g on both paths.
  const std::vector<std::string> names = {"f", "g"};
  const data::Encoding e = data::BinaryEncoding("y", {}, "w", names);
  int64_t unlabelled = 0;
  absl::StatusOr<Confusion> on_rows = ConfusionOnTable(e, items, Table(csv), &unlabelled);
  ASSERT_TRUE(on_rows.ok()) << on_rows.status().message();
  EXPECT_EQ(on_rows.value(), on_bitmaps);
  // True positives are 1.5 + 0.25: the row where both rules fire counts once. These weights are
  // exact in binary, so exact equality is fair.
  EXPECT_EQ(on_rows.value(), (Confusion{1.75, 2, 0.5, 3}));
  EXPECT_EQ(unlabelled, 1);
}

TEST(ConfusionTest, Measures) {
  const Confusion c{30, 10, 20, 40};
  EXPECT_DOUBLE_EQ(c.Accuracy(), 0.7);
  EXPECT_DOUBLE_EQ(c.Precision(), 0.75);
  EXPECT_DOUBLE_EQ(c.Recall(), 0.6);
  // F1 is 2 * 30 / (2 * 30 + 10 + 20).
  EXPECT_DOUBLE_EQ(c.F1(), 60.0 / 90);
  EXPECT_TRUE(std::isnan(Confusion{0, 0, 5, 5}.Precision())) << "nothing predicted positive";
}

TEST(ReportTextTest, ColumnsSideBySide) {
  const ReportColumn columns[] = {{"training", {3, 1, 0, 4}}, {"test", {0, 0, 2, 2}}};
  const std::string text = ReportText(2, 5, columns);
  EXPECT_THAT(text, HasSubstr("2 rules, 5 literals\n"));
  EXPECT_THAT(text, HasSubstr("training          test\n"));
  EXPECT_THAT(text, HasSubstr("accuracy                0.8750        0.5000\n"));
  // The test column has no positive predictions, so its precision is 0/0 and is printed as a dash.
  // Training gives 3 / (3 + 1).
  EXPECT_THAT(text, HasSubstr("precision               0.7500             -\n"));
}

}  // namespace
}  // namespace model
