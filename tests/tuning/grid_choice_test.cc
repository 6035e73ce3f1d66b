/*
 * Pins down how a grid search picks a setting from per-fold scores and literal counts: among the
 * settings whose mean lies no more than a margin of standard errors below the best mean, the one
 * with the fewest literals wins. The margin is parsed from text such as 1se, a metric turns a
 * confusion into a score, and the printed table marks the chosen row.
 */
#include "tuning/grid_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tuning {
namespace {

using ::testing::HasSubstr;

TEST(GridChoiceTest, OneStandardErrorRuleOnAHandMadeTable) {
  // Means and standard errors: A 0.80 ± 0.01 (20 literals), B 0.78 ± 0.02 (5), C 0.795 ± 0
  // (8), D 0.70 ± 0 (1). The floor is 0.80 - 0.01 = 0.79: A and C qualify, B and D do not;
  // C has fewer literals.
  const std::vector<SettingScores> table = {
      {"A", {0.79, 0.81}, {20, 20}},
      {"B", {0.76, 0.80}, {5, 5}},
      {"C", {0.795, 0.795}, {8, 8}},
      {"D", {0.70, 0.70}, {1, 1}},
  };
  // Sample deviation over the root of the number of folds: for A, sqrt(0.0002 / 1) / sqrt(2) =
  // 0.01.
  EXPECT_NEAR(table[0].StandardError(), 0.01, 1e-12);
  EXPECT_NEAR(table[1].StandardError(), 0.02, 1e-12);
  EXPECT_EQ(FewestLiteralsWithin(table, 1), 2u);
  // Within no standard error only the best mean qualifies; within 2.5 (a floor of 0.775),
  // B does too.
  EXPECT_EQ(FewestLiteralsWithin(table, 0), 0u);
  // The floor is 0.80 - 0.015 = 0.785, still above B's 0.78, so C stays the choice.
  EXPECT_EQ(FewestLiteralsWithin(table, 1.5), 2u);
  EXPECT_EQ(FewestLiteralsWithin(table, 2.5), 1u);
}

TEST(GridChoiceTest, SelectNamesAMarginInStandardErrors) {
  const struct {
    const char* text;
    std::optional<double> margin;
  } cases[] = {
      {"best", 0.0},         {"1se", 1.0},           {"0.5se", 0.5},      {"0se", 0.0},
      {"se", std::nullopt},  {"-1se", std::nullopt}, {"1", std::nullopt}, {"infse", std::nullopt},
      {"Best", std::nullopt}};
  // A refused text gives nullopt: the suffix is required, case matters, and the number must be
  // finite and not negative.
  for (const auto& c : cases) EXPECT_EQ(SelectMarginNamed(c.text), c.margin) << c.text;
}

TEST(GridChoiceTest, TiesInSizeGoToTheBetterScoreThenTheEarlierSetting) {
  const std::vector<SettingScores> same_size = {
      {"A", {0.80, 0.80}, {4, 4}}, {"B", {0.81, 0.81}, {4, 4}}, {"C", {0.81, 0.81}, {4, 4}}};
  // No score varies between folds, so the floor is 0.81 and A falls below it; B and C tie in both
  // size and mean, and B comes first.
  EXPECT_EQ(FewestLiteralsWithin(same_size, 1), 1u);
  const std::vector<SettingScores> single = {{"A", {0.5}, {3}}};
  // One fold gives no spread to estimate, yet the only setting must still be chosen.
  EXPECT_EQ(FewestLiteralsWithin(single, 1), 0u);
}

TEST(GridChoiceTest, MetricsTreatUndefinedAsZero) {
  // In order: true positives, false positives, false negatives, true negatives. Recall is 30/50 =
  // 0.6 and specificity 40/50 = 0.8.
  const model::Confusion c{30, 10, 20, 40};
  EXPECT_DOUBLE_EQ(Score(c, Metric::kAccuracy), 0.7);
  EXPECT_DOUBLE_EQ(Score(c, Metric::kF1), 60.0 / 90);
  EXPECT_DOUBLE_EQ(Score(c, Metric::kBalanced), (0.6 + 0.8) / 2);
  EXPECT_EQ(Score(model::Confusion{0, 0, 5, 0}, Metric::kF1), 0);
  EXPECT_EQ(Score(model::Confusion{}, Metric::kAccuracy), 0);
  EXPECT_EQ(MetricNamed("balanced"), Metric::kBalanced);
  EXPECT_EQ(MetricNamed("auc"), std::nullopt);
}

TEST(GridChoiceTest, TableMarksTheChoice) {
  const std::vector<SettingScores> table = {{"-k 2", {0.5, 0.7}, {2, 4}},
                                            {"-k 4", {0.9, 0.9}, {8, 8}}};
  const std::string text = GridTable(table, 1, Metric::kF1);
  EXPECT_THAT(text, HasSubstr("f1 (mean ± se)"));
  EXPECT_THAT(text, HasSubstr("  -k 2 "));
  EXPECT_THAT(text, HasSubstr("0.6000 ± 0.1000"));
  EXPECT_THAT(text, HasSubstr("* -k 4 "));
}

}  // namespace
}  // namespace tuning
