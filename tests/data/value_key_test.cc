/*
 * Checks when two cells count as the same value and how a category is spelled. ValueKey gives
 * equal keys to texts of equal value, and CategoryValue answers the same question through Matches,
 * for texts and for numbers. The first test holds the two against each other and checks
 * CategorySpelling; the others cover number cells and date categories.
 */
#include "data/value_key.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace data {
namespace {

TEST(ValueKeyTest, CellsOfOneValueShareTheKeyAndTheCategoryName) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
    const char* spelling;  // CategorySpelling of a
    const char* why;
  } cases[] = {
      {"12", "12.0", true, "12", "a data frame writes a float column's 12 as 12.0"},
      {"12.0", "1.2e1", true, "12", "the exponent form"},
      {"+12", "12", true, "12", "a sign"},
      {"-0", "0", true, "0", "-0 is the value 0"},
      {"007", "7", true, "7", "leading zeros"},
      {"-5", "-5.0", true, "-5", "a negative integer"},
      {"-5", "5", false, "-5", "and its opposite"},
      {"0.10", ".1", true, "0.1", "digits that do not change the value"},
      {"TRUE", "True", true, "True", "bool texts in any case"},
      {"true", "1", true, "True", "true is 1, as in a 0/1 column"},
      {"False", "0.0", true, "False", "false is 0"},
      {"-Inf", "+Inf", false, "-Inf", "the two infinities differ"},
      {"12", "13", false, "12", "other numbers"},
      {"yes", "Yes", false, "yes", "other texts keep their case"},
      {"tru", "1", false, "tru", "only the whole word is a bool text"},
      {" 12", "12", false, " 12", "a quoted blank makes a text"},
      {"inf", "+Inf", false, "inf", "inf is no decimal text"},
      {"0x10", "16", false, "0x10", "nor is hexadecimal"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueKey(c.a) == ValueKey(c.b), c.same) << c.why;
    // Matches must agree with the comparison of keys whichever of the two texts builds the
    // category, so it is asked in both directions.
    EXPECT_EQ(CategoryValue(c.a).Matches(c.b), c.same) << c.why;
    EXPECT_EQ(CategoryValue(c.b).Matches(c.a), c.same) << c.why;
    // The spelling follows the text of a, not only its value: true matches 1 but is spelled True.
    EXPECT_EQ(CategorySpelling(c.a), c.spelling) << c.why;
  }
}

TEST(ValueKeyTest, ANumberCellMatchesTheTextsOfItsValue) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double number;
    const char* value;
    bool matches;
  } cases[] = {
      {12, "12.0", true}, {12, "1.2e1", true},  {1, "TRUE", true},  {0, "false", true},
      {-0.0, "0", true},  {kInf, "+Inf", true}, {12, "12x", false}, {2, "true", false},
  };
  for (const Case& c : cases) {
    // The cell is a double here, not a text. True stands for 1 and not for any nonzero number, so
    // 2 does not match it.
    EXPECT_EQ(CategoryValue(c.value).Matches(c.number), c.matches) << c.number << " " << c.value;
  }
}

TEST(ValueKeyTest, ADateCategoryMatchesItsDayInAnySpelling) {
  // The scale makes texts compare as dates: 2020-01-02T01:00+01:00 is midnight UTC of that day,
  // 18263 days after 1970-01-01. The double 18263.0 matches, yet the text 18263 does not.
  const CategoryValue day("2020-01-02", NumberScale::kDate);
  EXPECT_TRUE(day.Matches("2020-01-02 00:00:00")) << "as a data frame writes it";
  EXPECT_TRUE(day.Matches("2020-01-02T01:00+01:00")) << "in another time zone";
  EXPECT_TRUE(day.Matches(18263.0)) << "the number of days a data frame hands over";
  EXPECT_FALSE(day.Matches("2020-01-03"));
  EXPECT_FALSE(day.Matches("18263")) << "a number is no date";
}

}  // namespace
}  // namespace data
