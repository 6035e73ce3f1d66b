/*
 * Runs tables of cell texts through the rules that turn cells into labels, 0/1 values and weights.
 * A LabelRule sorts a label cell into a class, and LabelCounts takes the same rule to name the one
 * negative label among those it has counted. The two parsers write to an out parameter but signal
 * opposite ways: ParseZeroOneCell returns true on success, while ParseWeight returns a text on
 * refusal and nullopt on success.
 */
#include "data/cells.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace data {
namespace {

using Class = LabelRule::Class;

TEST(LabelRuleTest, SortsLabelsWithAndWithoutAPositiveValue) {
  struct Case {
    // Having no value is not the same as having "1": the cell "2" is in no class under nullopt but
    // negative under "1".
    std::optional<std::string> positive;
    std::string cell;
    Class want;
    const char* why;
  } cases[] = {
      {std::nullopt, "1", Class::kPositive, "the integer 1"},
      {std::nullopt, "0", Class::kNegative, "the integer 0"},
      {std::nullopt, "1.0", Class::kPositive, "decimal text with an integral value"},
      {std::nullopt, "+0", Class::kNegative, "a sign"},
      {std::nullopt, "2", Class::kNone, "another integer"},
      {std::nullopt, "yes", Class::kNone, "text without -positive"},
      {std::nullopt, " 1", Class::kNone, "blanks count without -positive, as they always did"},
      {">50K", ">50K", Class::kPositive, "the positive value"},
      {">50K", " >50K", Class::kPositive, "blanks around the cell are ignored"},
      {" >50K ", ">50K", Class::kPositive, "and around the value"},
      {">50K", "<=50K", Class::kNegative, "any other label"},
      {">50K", "1", Class::kNegative, "even 1"},
      {">50K", "", Class::kNone, "an empty label"},
      {">50K", "?", Class::kNone, "a missing label"},
      {">50K", " NA", Class::kNone, "a missing label with a blank"},
      {"1", "1", Class::kPositive, "the value 1 itself"},
      {"1", "0", Class::kNegative, "-positive 1 keeps 0 negative"},
      {"1", "2", Class::kNegative, "but makes every other label negative"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LabelRule{c.positive}.Of(c.cell), c.want) << c.why;
  }
}

// The words match in whatever case but must be whole and without blanks, so tRuE is read while T,
// truee and " true" are refused.
TEST(ZeroOneCellTest, ReadsBoolTextsAsOneAndZero) {
  struct Case {
    const char* cell;
    std::optional<bool> want;  // nullopt: not a 0/1 cell
  } cases[] = {
      {"1", true},
      {"0", false},
      {"1.0", true},
      {"+0", false},
      {"True", true},
      {"TRUE", true},
      {"true", true},
      {"tRuE", true},
      {"False", false},
      {"FALSE", false},
      {"2", std::nullopt},
      {"yes", std::nullopt},
      {"T", std::nullopt},
      {"truee", std::nullopt},
      {" true", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    bool one = false;
    const bool read = ParseZeroOneCell(c.cell, &one);
    EXPECT_EQ(read, c.want.has_value()) << c.cell;
    // The value is compared only after a successful read, so nothing is required of it for a
    // refused cell.
    if (read && c.want) {
      EXPECT_EQ(one, *c.want) << c.cell;
    }
  }
}

// 1e39 is finite as a double but above the largest float, about 3.4e38, and so is refused.
TEST(ParseWeightTest, AcceptsFiniteNonNegativeRealsOnly) {
  struct Case {
    const char* cell;
    std::optional<float> want;  // nullopt: refused
  } cases[] = {
      {"0", 0.0f},           {"2.5", 2.5f},          {"1e-3", 1e-3f},       {"7", 7.0f},
      {"-1", std::nullopt},  {"-0.5", std::nullopt}, {"abc", std::nullopt}, {"nan", std::nullopt},
      {"inf", std::nullopt}, {"", std::nullopt},     {"NA", std::nullopt},  {"1e39", std::nullopt},
  };
  for (const Case& c : cases) {
    // No accepted case wants -1, so a cell that is accepted without being stored shows up.
    float w = -1;
    const std::optional<std::string> bad = ParseWeight(c.cell, &w);
    EXPECT_EQ(!bad.has_value(), c.want.has_value()) << c.cell;
    if (c.want && !bad) {
      EXPECT_EQ(w, *c.want) << c.cell;
    }
  }
}

TEST(LabelCountsTest, CountsTheFirstFewLabelsAndFindsTheSoleNegative) {
  LabelCounts counts;
  for (const char* label : {"no", "yes", "no", "", "no"}) counts.Add(label);
  // Labels are listed in the order they first appeared, the empty one included.
  EXPECT_EQ(counts.Describe(), "\"no\" (3), \"yes\" (1), \"\" (1)");
  EXPECT_EQ(counts.SoleNegative(LabelRule{"yes"}), "no") << "a missing label is no negative";
  EXPECT_EQ(counts.SoleNegative(LabelRule{"no"}), "yes");
  EXPECT_EQ(counts.SoleNegative(LabelRule{}), std::nullopt) << "0 needs no name";
  counts.Add("maybe");
  EXPECT_EQ(counts.SoleNegative(LabelRule{"yes"}), std::nullopt) << "two negative labels";

  LabelCounts many;
  // Eight distinct labels, 0 to 7, are named; the rows of 8 and 9 are merely counted as others.
  for (int i = 0; i < 10; ++i) many.Add(std::to_string(i));
  EXPECT_THAT(many.Describe(), ::testing::EndsWith("\"7\" (1) and 2 other rows"));
  EXPECT_EQ(many.SoleNegative(LabelRule{"0"}), std::nullopt) << "labels past the first few";
}

}  // namespace
}  // namespace data
