#include "model/ranking.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "data/raw_table.h"
#include "model/sample_encoding.h"

namespace model {
namespace {

using ::testing::ElementsAre;

// Records 0-3 positive, 4-9 negative, over features 0, 1, 2; rule 0 is {0, 1} (the more
// precise), rule 1 is {2}.
struct Sample {
  std::vector<base::BitmapPtr> pos = {base::Share(base::Bitmap::Of({0, 1, 2})),
                                      base::Share(base::Bitmap::Of({0})),
                                      base::Share(base::Bitmap())};
  std::vector<base::BitmapPtr> neg = {
      base::Share(base::Bitmap()), base::Share(base::Bitmap::Of({4})), base::Share(base::Bitmap())};
  data::BinaryDataset dataset;
  std::vector<SavedRule> rules = {{{0, 1}, 3, 1}, {{2}, 1, 1}};

  Sample() {
    dataset.num_pos = 4;
    dataset.num_neg = 6;
    CountNearRecords(pos, neg, base::Bitmap::Range(0, 4), base::Bitmap::Range(4, 10), dataset,
                     &rules);
  }
};

TEST(RankingTest, CountsEachUncoveredRecordAtItsClosestRule) {
  const Sample s;
  // Record 0 is covered; 1 and 2 fail one condition of each rule, and the tie goes to the
  // more precise rule 0; 3 fails both of rule 0's and the one of rule 1; 4 fails one of
  // rule 0's; 5-9 fail everything, closest to the one-condition rule 1.
  EXPECT_THAT(s.rules[0].near_pos, ElementsAre(2, 0));
  EXPECT_THAT(s.rules[0].near_neg, ElementsAre(1, 0));
  EXPECT_THAT(s.rules[1].near_pos, ElementsAre(1));
  EXPECT_THAT(s.rules[1].near_neg, ElementsAre(5));
}

TEST(RankingTest, CoveredRowsAboveOneHalfUncoveredBelowOrderedByTheirRules) {
  const Sample s;
  SavedModel m;
  m.rules = s.rules;
  m.training = {1, 0, 3, 6};  // uncovered: 3 positives, 6 negatives
  const double uncovered = 4.0 / 11;
  struct Case {
    Explanation explanation;
    double want;
  } cases[] = {
      {{{0, 1}, -1, {}}, 4.0 / 6 + kProbabilityMargin},  // the best rule, one more firing
      {{{0}, -1, {}}, 4.0 / 6},
      {{{1}, -1, {}}, 0.5 + kProbabilityMargin},  // a rule of precision one half
      {{{}, 0, {0}}, 0.5 - kProbabilityMargin},   // near rule 0: (2 + 2u) / 5, over one half
      {{{}, 1, {2}}, (1 + 2 * uncovered) / 8},
      {{{}, -1, {}}, uncovered},  // a model without rules
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(PositiveProbability(c.explanation, m), c.want)
        << "closest " << c.explanation.closest << ", firing " << c.explanation.firing.size();
  }
  // A model file written before the near counts were kept: every uncovered row alike.
  for (SavedRule& r : m.rules) r.near_pos.clear(), r.near_neg.clear();
  EXPECT_DOUBLE_EQ(PositiveProbability({{}, 1, {2}}, m), uncovered);
  EXPECT_DOUBLE_EQ(PositiveProbability({{}, 0, {0}}, m), uncovered);
}

// Three classes over the sample encoding (features 0 age<=30, 1 job=x, 2 flag): a's rule
// {0, 1}, b's rule {2}, c the default without rules; neither row below meets a rule.
TEST(RankingTest, ClassColumnsOrderTheRowsTheirDecisionTreatsAlike) {
  SavedModel m;
  m.encoding = modeltest::SampleEncoding();
  m.encoding.rule.positive.reset();
  m.rules = {{{0, 1}, 8, 2, {4, 1}, {2, 6}}, {{2}, 9, 1, {3}, {5}}};
  m.classes = SavedClasses{ClassOrder::kEach, {{"a", 10, 1}, {"b", 10, 1}, {"c", 10, 0}}, 2, 5, 5};
  absl::StatusOr<data::RawTable> table = data::ReadRawTable("age,job,flag\n25,z,0\n40,z,0\n");
  ASSERT_TRUE(table.ok());
  absl::StatusOr<FiringTable> firing = FiringTable::Make(m.encoding, m.RuleItemsList(), *table);
  ASSERT_TRUE(firing.ok());
  std::vector<std::vector<double>> p;
  for (int64_t row = 0; row < 2; ++row) {
    const ClassDecision d = Decide(m, firing->Firing(row));
    ASSERT_EQ(d.chosen, 2);
    p.push_back(RankedClassProbabilities(*firing, m, row, d));
    EXPECT_NEAR(std::accumulate(p[row].begin(), p[row].end(), 0.0), 1, 1e-12);
    const std::vector<double> plain = Probabilities(m, d);
    for (size_t k = 0; k < plain.size(); ++k) EXPECT_NEAR(p[row][k], plain[k], 1e-8);
    EXPECT_GT(p[row][2], std::max(p[row][0], p[row][1]));
  }
  // The first row misses one condition of a's rule, the second both; both miss b's flag,
  // so b and c keep their ratio while the scaling to 1 moves them.
  EXPECT_GT(p[0][0], p[1][0]);
  EXPECT_DOUBLE_EQ(p[0][1] / p[0][2], p[1][1] / p[1][2]);
}

}  // namespace
}  // namespace model
