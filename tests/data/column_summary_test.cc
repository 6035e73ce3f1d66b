#include "data/column_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/flags.h"
#include "data/binarize.h"

namespace data {
namespace {

using ::testing::ElementsAre;

// Cells of one number and class with weights that do not add up exactly in every order.
TEST(TallyNumbersTest, SumsTheSameWeightsAlikeInAnyOrderOrSplit) {
  const std::vector<double> numbers = {2, 1, 2, std::nan("")};
  const std::vector<int64_t> rows = {4, 1, 2, 5};
  std::vector<WeightTally> weights = {{0, 0, 0.1f, 1}, {0, 0, 0.7f, 2}, {0, 0, 1e-8f, 1},
                                      {1, 1, 3, 1},    {2, 0, 0.1f, 2}, {3, 2, 9, 5}};
  const NumberTally tally = TallyNumbers(numbers, rows, weights);
  EXPECT_THAT(tally.values, ElementsAre(1, 2));  // NaN is no number
  EXPECT_THAT(tally.rows, ElementsAre(1, 6));    // cells of one number count together
  // Class 2, held by the NaN cell alone, is still a class: the classes do not depend on
  // which cells a part of the table holds.
  ASSERT_EQ(tally.num_classes, 3);
  const auto weight = [](const NumberTally& t, int value, int label) {
    return t.weights[value * t.num_classes + label];
  };
  EXPECT_EQ(weight(tally, 0, 1), 3);
  EXPECT_EQ(weight(tally, 1, 1), 0);
  EXPECT_EQ(weight(tally, 0, 2) + weight(tally, 1, 2), 0);
  std::mt19937 random(1);
  for (int round = 0; round < 20; ++round) {
    // The same rows listed in another order, some of them one by one.
    std::vector<WeightTally> split;
    for (WeightTally w : weights) {
      for (int64_t r = 0; r < w.rows; ++r) split.push_back({w.cell, w.label, w.weight, 1});
    }
    std::shuffle(split.begin(), split.end(), random);
    const NumberTally again = TallyNumbers(numbers, rows, split);
    EXPECT_EQ(again.weights, tally.weights);  // bit for bit
  }
}

TEST(QuantileCutsTest, ATallyCutsAsTheSortedValuesItCounts) {
  const std::vector<double> sorted = {0, 0, 0, 0, 0, 0, 1.5, 2, 2, 2, 7, 7, 30};
  const std::vector<double> distinct = {0, 1.5, 2, 7, 30};
  const NumberTally tally{distinct, {6, 1, 3, 2, 1}, 0, {}};
  for (int bins : {1, 3, 5, 12, 40}) {
    EXPECT_EQ(QuantileCuts(tally, bins), QuantileCuts(sorted, bins)) << bins;
  }
}

// A raw table with every kind of column: numbers with a missing cell and a typo, categories
// with a missing one, a 0/1 column, an identifier, one value spelt two ways, and weights of
// many distinct values; the label follows num, with noise: yes and no, or with several
// classes, a third (maybe) above 40.
std::string MixedTable(bool several_classes = false) {
  std::string text = "num,cat,flag,id,spelt,w,y\n";
  std::mt19937 random(7);
  for (int row = 0; row < 90; ++row) {
    const int num = static_cast<int>(random() % 50);
    const std::string num_cell = row == 5 ? "?" : row == 9 ? "abc" : std::to_string(num);
    const char* cats[] = {"a", "b", "c", "NA"};
    const bool yes = (num > 20) != (random() % 10 == 0);
    const char* label = several_classes && num > 40 ? "maybe" : yes ? "yes" : "no";
    text += num_cell + "," + cats[random() % 4] + "," + std::to_string(random() % 2) + ",r" +
            std::to_string(row) + "," + (row % 3 == 0 ? "1.0" : row % 3 == 1 ? "1" : "2") + "," +
            std::to_string(0.5 + (random() % 1000) / 997.0) + "," + label + "\n";
  }
  return text;
}

TEST(EncodingOfSummariesTest, IsTheEncodingBinarizeLearnsFromTheRows) {
  absl::StatusOr<RawTable> table = ReadRawTable(MixedTable());
  ASSERT_TRUE(table.ok()) << table.status().message();
  const LabelRule rule{std::string("yes")};
  for (CutMethod cuts : {CutMethod::kQuantile, CutMethod::kLabel, CutMethod::kRanked}) {
    const ColumnChoices choices{.missing = {"abc"}, .cuts = cuts};
    absl::StatusOr<BinarizedTable> binarized =
        Binarize(*table, "y", "w", rule, 4, /*negate=*/true, choices);
    ASSERT_TRUE(binarized.ok()) << binarized.status().message();

    std::vector<int64_t> rows(table->num_rows());
    std::vector<RowLabel> labels(table->num_rows());
    const size_t y = *table->Find("y");
    const size_t w = *table->Find("w");
    for (int64_t row = 0; row < table->num_rows(); ++row) {
      rows[row] = row;
      double weight = 0;
      ASSERT_TRUE(base::ParseReal(table->columns[w][row], &weight));
      // Positives are class 0, as Binarize numbers them.
      labels[row] = {table->columns[y][row] == "yes" ? 0 : 1, static_cast<float>(weight)};
    }
    std::vector<ColumnSummary> summaries;
    for (size_t c = 0; c < table->names.size(); ++c) {
      if (c == y || c == w) continue;
      summaries.push_back(SummarizeText(table->names[c], table->columns[c], rows,
                                        FromLabels(cuts) ? labels : std::vector<RowLabel>()));
    }
    Encoding header{.label = "y", .rule = rule, .negative = "no", .weight = "w",
                    .missing = choices.missing};
    std::vector<std::string> notes;
    absl::StatusOr<Encoding> learnt =
        EncodingOfSummaries(header, summaries, 4, true, choices, &notes);
    ASSERT_TRUE(learnt.ok()) << learnt.status().message();
    EXPECT_EQ(*learnt, binarized->encoding) << CutMethodName(cuts);
    EXPECT_EQ(notes, binarized->notes);
    ASSERT_THAT(notes, ElementsAre(testing::HasSubstr("\"id\"")));
  }
}

TEST(EncodingOfSummariesTest, SummariesOfSeveralClassesCutAsBinarizeDoes) {
  absl::StatusOr<RawTable> table = ReadRawTable(MixedTable(/*several_classes=*/true));
  ASSERT_TRUE(table.ok()) << table.status().message();
  // Each label value its own class, numbered in byte order: maybe, no, yes.
  const std::map<std::string, int> class_of = {{"maybe", 0}, {"no", 1}, {"yes", 2}};
  const LabelRule rule{std::string("yes")};
  const ColumnChoices choices{.cuts = CutMethod::kRanked, .cuts_of_every_label = true};
  absl::StatusOr<BinarizedTable> binarized = Binarize(*table, "y", "", rule, 4, false, choices);
  ASSERT_TRUE(binarized.ok()) << binarized.status().message();
  const size_t y = *table->Find("y");
  std::vector<int64_t> rows(table->num_rows());
  std::vector<RowLabel> labels(table->num_rows());
  for (int64_t row = 0; row < table->num_rows(); ++row) {
    rows[row] = row;
    labels[row] = {class_of.at(std::string(table->columns[y][row])), 1};
  }
  std::vector<ColumnSummary> summaries;
  for (size_t c = 0; c < table->names.size(); ++c) {
    if (c == y) continue;
    summaries.push_back(SummarizeText(table->names[c], table->columns[c], rows, labels));
  }
  std::vector<std::string> notes;
  absl::StatusOr<Encoding> learnt =
      EncodingOfSummaries({.label = "y", .rule = rule}, summaries, 4, false, choices, &notes);
  ASSERT_TRUE(learnt.ok()) << learnt.status().message();
  EXPECT_EQ(learnt->columns, binarized->encoding.columns);
  // num is cut where maybe meets yes, at 40, which yes against the rest hardly tells.
  const auto num = std::find_if(learnt->columns.begin(), learnt->columns.end(),
                                [](const ColumnRecipe& r) { return r.name == "num"; });
  ASSERT_NE(num, learnt->columns.end());
  EXPECT_THAT(num->cuts, testing::Contains(testing::AllOf(testing::Ge(40), testing::Le(41))));
}

TEST(EncodingOfSummariesTest, RefusesTheChoicesBinarizeRefuses) {
  const ColumnSummary only{.name = "a", .texts = {"x"}, .rows = {3}};
  std::vector<std::string> notes;
  Encoding header{.label = "y"};
  EXPECT_FALSE(EncodingOfSummaries(header, {&only, 1}, 4, false, {.ignore = {"b"}}, &notes).ok());
  EXPECT_FALSE(EncodingOfSummaries(header, {&only, 1}, 4, false,
                                   {.numeric = {"a"}, .categorical = {"a"}}, &notes)
                   .ok());
}

}  // namespace
}  // namespace data
