#include "data/supervised_cuts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace data {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Rows with values from, from + 1, ..., to - 1, all of one class.
void AddRun(std::vector<LabelledValue>* rows, int from, int to, int label) {
  for (int v = from; v < to; ++v) rows->push_back({static_cast<double>(v), label, 1});
}

TEST(SupervisedCutGapsTest, CutsWhereTheClassChanges) {
  std::vector<LabelledValue> rows;
  AddRun(&rows, 1, 21, false);
  AddRun(&rows, 21, 41, true);
  EXPECT_THAT(SupervisedCutGaps(rows, 5), ElementsAre(CutGap{20, 21}));
}

TEST(SupervisedCutGapsTest, EveryChangeThatPaysUpToTheBound) {
  // Negatives, a block of positives, negatives again: two cuts, and the larger class change
  // (the left one, 30 rows against 10) is the one a bound of one keeps.
  std::vector<LabelledValue> rows;
  AddRun(&rows, 0, 30, false);
  AddRun(&rows, 30, 60, true);
  AddRun(&rows, 60, 70, false);
  EXPECT_THAT(SupervisedCutGaps(rows, 5), ElementsAre(CutGap{29, 30}, CutGap{59, 60}));
  EXPECT_THAT(SupervisedCutGaps(rows, 1), ElementsAre(CutGap{29, 30}));
  EXPECT_THAT(SupervisedCutGaps(rows, 0), IsEmpty());
}

TEST(SupervisedCutGapsTest, NoCutWhereTheLabelDoesNotFollowTheValue) {
  struct Case {
    std::string why;
    std::vector<LabelledValue> rows;
  };
  std::vector<LabelledValue> alternating;
  for (int v = 0; v < 60; ++v) alternating.push_back({static_cast<double>(v), v % 2 == 0, 1});
  std::vector<LabelledValue> one_class;
  AddRun(&one_class, 0, 50, true);
  std::vector<LabelledValue> constant(40, LabelledValue{3.5, false, 1});
  for (int i = 0; i < 20; ++i) constant[i].label = 1;
  const std::vector<Case> cases = {
      {"labels alternate along the values", alternating},
      {"every row positive", one_class},
      {"one distinct value", constant},
      {"no rows", {}},
      {"too little weight to pay for a cut", {{1, false, 1}, {2, true, 1}}},
  };
  for (const Case& c : cases) EXPECT_THAT(SupervisedCutGaps(c.rows, 5), IsEmpty()) << c.why;
}

TEST(SupervisedCutGapsTest, WeightsCountAsRows) {
  // The same table once with weights and once with every row repeated as often.
  const std::vector<LabelledValue> weighted = {{1, false, 6}, {2, false, 3}, {3, true, 1},
                                               {4, true, 7},  {5, false, 2}, {6, true, 5}};
  std::vector<LabelledValue> expanded;
  for (const LabelledValue& row : weighted) {
    for (int i = 0; i < row.weight; ++i) expanded.push_back({row.value, row.label, 1});
  }
  const std::vector<CutGap> cuts = SupervisedCutGaps(weighted, 5);
  EXPECT_THAT(cuts, ElementsAre(CutGap{2, 3}));
  EXPECT_EQ(cuts, SupervisedCutGaps(expanded, 5));
}

TEST(SupervisedCutGapsTest, RowsOfWeightZeroAndNaNValuesAreLeftOut) {
  std::vector<LabelledValue> rows;
  AddRun(&rows, 1, 21, false);
  AddRun(&rows, 21, 41, true);
  // Without the rule below, these would put a positive among the negatives and move the cut.
  rows.push_back({5, true, 0});
  rows.push_back({std::nan(""), true, 1});
  EXPECT_THAT(SupervisedCutGaps(rows, 5), ElementsAre(CutGap{20, 21}));
}

TEST(SupervisedCutGapsTest, TiedValuesOfBothClassesStayTogether) {
  // Value 10 holds both classes: the cut falls on one side of it, never inside.
  std::vector<LabelledValue> rows;
  AddRun(&rows, 0, 10, false);
  rows.push_back({10, false, 1});
  rows.push_back({10, true, 1});
  AddRun(&rows, 11, 21, true);
  const std::vector<CutGap> cuts = SupervisedCutGaps(rows, 5);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_TRUE(cuts[0] == (CutGap{9, 10}) || cuts[0] == (CutGap{10, 11}));
}

// 16 rows, two blocks of 8 with two rows of the other class in each: a real threshold at
// 7|8 (a tree's split), whose gain does not pay for a cut among so few rows.
std::vector<LabelledValue> NoisyThreshold() {
  std::vector<LabelledValue> rows;
  for (int v = 0; v < 16; ++v) {
    const bool flipped = v == 2 || v == 5 || v == 10 || v == 13;
    rows.push_back({static_cast<double>(v), (v >= 8) != flipped, 1});
  }
  return rows;
}

TEST(SupervisedCutGapsTest, SignificanceKeepsAThresholdTheDescriptionLengthMisses) {
  EXPECT_THAT(SupervisedCutGaps(NoisyThreshold(), 5), IsEmpty());
  EXPECT_THAT(SupervisedCutGaps(NoisyThreshold(), 5, CutStop::kSignificance),
              ElementsAre(CutGap{7, 8}));
}

TEST(SupervisedCutGapsTest, SignificanceAddsToTheCutsThatPayWithinTheBound) {
  // Clean changes at 29|30 and 59|60 pay; beyond them, the noisy block of 60..75 holds a
  // threshold at 67|68 that only the significance test takes.
  std::vector<LabelledValue> rows;
  AddRun(&rows, 0, 30, false);
  AddRun(&rows, 30, 60, true);
  for (const LabelledValue& r : NoisyThreshold()) rows.push_back({r.value + 60, r.label, 1});
  EXPECT_THAT(SupervisedCutGaps(rows, 5), ElementsAre(CutGap{29, 30}, CutGap{59, 60}));
  EXPECT_THAT(SupervisedCutGaps(rows, 5, CutStop::kSignificance),
              ElementsAre(CutGap{29, 30}, CutGap{59, 60}, CutGap{67, 68}));
  // The cuts that pay come first under a bound.
  EXPECT_THAT(SupervisedCutGaps(rows, 2, CutStop::kSignificance),
              ElementsAre(CutGap{29, 30}, CutGap{59, 60}));
}

TEST(SupervisedCutGapsTest, SignificanceCutsLittleWhereTheLabelIgnoresTheValue) {
  // Labels drawn at random (a third positive) against 300 values: of the 5 cuts a column
  // may take, a 5 % test lets few through; alternating labels let none.
  std::mt19937 generator(1);
  size_t cuts = 0;
  constexpr int kColumns = 20;
  for (int c = 0; c < kColumns; ++c) {
    std::vector<LabelledValue> rows;
    for (int i = 0; i < 300; ++i) {
      rows.push_back({static_cast<double>(generator() % 1000), generator() % 3 == 0, 1});
    }
    cuts += SupervisedCutGaps(rows, 5, CutStop::kSignificance).size();
  }
  EXPECT_LE(cuts, 2u * kColumns);
  std::vector<LabelledValue> alternating;
  for (int v = 0; v < 60; ++v) alternating.push_back({static_cast<double>(v), v % 2 == 0, 1});
  EXPECT_THAT(SupervisedCutGaps(alternating, 5, CutStop::kSignificance), IsEmpty());
}

TEST(SupervisedCutGapsTest, SeveralClassesAreCutWhereAnyTwoMeet) {
  std::vector<LabelledValue> runs;
  AddRun(&runs, 0, 30, 0);
  AddRun(&runs, 30, 60, 2);
  AddRun(&runs, 60, 90, 1);
  // Class 0 on every third value throughout; classes 1 and 2 meet at 43|44. Class 0
  // against the others has no threshold; the three classes have one.
  std::vector<LabelledValue> mixed;
  std::vector<LabelledValue> first_against_rest;
  for (int v = 0; v < 90; ++v) {
    const int label = v % 3 == 0 ? 0 : v < 44 ? 1 : 2;
    mixed.push_back({static_cast<double>(v), label, 1});
    first_against_rest.push_back({static_cast<double>(v), label == 0, 1});
  }
  for (CutStop stop : {CutStop::kDescriptionLength, CutStop::kSignificance}) {
    EXPECT_THAT(SupervisedCutGaps(runs, 5, stop), ElementsAre(CutGap{29, 30}, CutGap{59, 60}));
    EXPECT_THAT(SupervisedCutGaps(mixed, 5, stop), ElementsAre(CutGap{43, 44}));
    EXPECT_THAT(SupervisedCutGaps(first_against_rest, 5, stop), IsEmpty());
  }
}

}  // namespace
}  // namespace data
