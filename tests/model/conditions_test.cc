/*
 * Checks how features become conditions and conditions become text. MakeFeature supplies the
 * features, ConditionOf or RuleConditions turns them into conditions, and ConditionText or
 * ConditionsText writes them out, the latter joined by AND.
 */
#include "model/conditions.h"

#include <gtest/gtest.h>

#include <string>

namespace model {
namespace {

using data::FeatureTest;
using data::MakeFeature;

// One quoting rule for names and values: plain words bare, anything a reader could split or
// misread quoted, the quote inside doubled.
TEST(ConditionTextTest, QuotesNamesAndValuesThatWouldReadAmbiguously) {
  // Names are quoted with backticks and values with double quotes. A word of the condition
  // language is quoted whatever its case (AND, or), as are a name with letters beyond ASCII and an
  // empty value, which would otherwise vanish.
  struct Case {
    data::EncodedFeature feature;
    std::string text;
  } cases[] = {
      {MakeFeature("age", FeatureTest::kAbove, 48.5), "age > 48.5"},
      {MakeFeature("age in years", FeatureTest::kAbove, 48.5), "`age in years` > 48.5"},
      {MakeFeature("city, country", FeatureTest::kEquals, 0, "New York, NY"),
       "`city, country` = \"New York, NY\""},
      {MakeFeature("checking_status", FeatureTest::kEquals, 0, "0<=X<200"),
       "checking_status = \"0<=X<200\""},
      {MakeFeature("status", FeatureTest::kNotEquals, 0, "say \"hi\""),
       "status != \"say \"\"hi\"\"\""},
      {MakeFeature("a`b", FeatureTest::kOne), "`a``b`"},
      {MakeFeature("member", FeatureTest::kZero), "not member"},
      {MakeFeature("AND", FeatureTest::kEquals, 0, "or"), "`AND` = \"or\""},
      {MakeFeature("code", FeatureTest::kEquals, 0, "12"), "code = 12"},
      {MakeFeature("größe", FeatureTest::kAtMost, 1e-7), "`größe` <= 1e-07"},
      {MakeFeature("x", FeatureTest::kEquals, 0, ""), "x = \"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionText(ConditionOf(c.feature)), c.text) << c.feature.name;
  }
}

TEST(RuleConditionsTest, ReadsEachFeatureAsColumnTestAndValue) {
  data::Encoding e;
  e.features = {MakeFeature("age", FeatureTest::kAtMost, 30),
                MakeFeature("code", FeatureTest::kNotEquals, 0, "True"),
                MakeFeature("job", FeatureTest::kEquals, 0, "clerk")};
  // The conditions come in the order of the ids given, not of the encoding: job, age, code.
  const std::vector<Condition> conditions = RuleConditions(e, {2, 0, 1});
  ASSERT_EQ(conditions.size(), 3u);
  EXPECT_EQ(conditions[0].column, "job");
  EXPECT_EQ(conditions[0].value_number, std::nullopt);
  EXPECT_EQ(conditions[1].test, FeatureTest::kAtMost);
  EXPECT_EQ(conditions[1].cut, 30);
  // A bool value stands for 1, which the exports match as well.
  EXPECT_EQ(conditions[2].value_number, 1);
  // The text keeps the value as the table spelt it, True, although its number is 1.
  EXPECT_EQ(ConditionsText(conditions), "job = clerk AND age <= 30 AND code != True");
}

}  // namespace
}  // namespace model
