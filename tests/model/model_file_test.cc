#include "model/model_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace model {
namespace {

using ::testing::HasSubstr;

SavedModel Sample() {
  SavedModel m;
  m.program = "tarvel";
  m.options = {{"k", "16"}, {"t", "1s"}, {"positive", ">50K"}};
  m.encoding.label = "income";
  m.encoding.rule.positive = ">50K";
  m.encoding.weight = "w";
  m.encoding.columns = {{"age", data::ColumnKind::kNumeric, {24.5, 37}, {}},
                        {"job", data::ColumnKind::kCategorical, {}, {"a,b", "say \"hi\""}},
                        {"flag", data::ColumnKind::kBinary, {}, {}}};
  m.encoding.features = {data::NewFeature("age", data::FeatureTest::kAtMost, 24.5),
                         data::NewFeature("age", data::FeatureTest::kAbove, 37),
                         data::NewFeature("job", data::FeatureTest::kEquals, 0, "a,b"),
                         data::NewFeature("flag", data::FeatureTest::kOne),
                         data::NewFeature("flag", data::FeatureTest::kZero),
                         data::NewFeature("job", data::FeatureTest::kNotEquals, 0, "a,b")};
  m.rules = {{{1, 2}, 12.5, 3}, {{3}, 4, 0.25}, {{4, 5}, 1, 0}};
  m.objective = 1.0 / 3;
  m.training = {16.5, 3.25, 2, 100};
  return m;
}

void ExpectSameModel(const SavedModel& a, const SavedModel& b) {
  EXPECT_EQ(a.program, b.program);
  EXPECT_EQ(a.options, b.options);
  EXPECT_EQ(a.encoding.label, b.encoding.label);
  EXPECT_EQ(a.encoding.rule.positive, b.encoding.rule.positive);
  EXPECT_EQ(a.encoding.weight, b.encoding.weight);
  ASSERT_EQ(a.encoding.columns.size(), b.encoding.columns.size());
  for (size_t i = 0; i < a.encoding.columns.size(); ++i) {
    EXPECT_EQ(a.encoding.columns[i].name, b.encoding.columns[i].name);
    EXPECT_EQ(a.encoding.columns[i].kind, b.encoding.columns[i].kind);
    EXPECT_EQ(a.encoding.columns[i].cuts, b.encoding.columns[i].cuts);
    EXPECT_EQ(a.encoding.columns[i].categories, b.encoding.columns[i].categories);
  }
  ASSERT_EQ(a.encoding.features.size(), b.encoding.features.size());
  for (size_t i = 0; i < a.encoding.features.size(); ++i) {
    EXPECT_EQ(a.encoding.features[i].name, b.encoding.features[i].name);
    EXPECT_EQ(a.encoding.features[i].test, b.encoding.features[i].test);
    EXPECT_EQ(a.encoding.features[i].cut, b.encoding.features[i].cut);
    EXPECT_EQ(a.encoding.features[i].value, b.encoding.features[i].value);
  }
  ASSERT_EQ(a.rules.size(), b.rules.size());
  for (size_t i = 0; i < a.rules.size(); ++i) {
    EXPECT_EQ(a.rules[i].items, b.rules[i].items);
    EXPECT_EQ(a.rules[i].pos_weight, b.rules[i].pos_weight);
    EXPECT_EQ(a.rules[i].neg_weight, b.rules[i].neg_weight);
  }
  EXPECT_EQ(a.training, b.training);
}

TEST(ModelFileTest, ReadsBackWhatItWrites) {
  const SavedModel m = Sample();
  data::Result<SavedModel> back = ParseModel(ModelJson(m));
  ASSERT_TRUE(back.ok()) << back.error().text;
  ExpectSameModel(back.value(), m);
  EXPECT_EQ(back.value().objective, m.objective) << "doubles keep every bit";
}

TEST(ModelFileTest, ObjectivesThatJsonCannotHoldGoAsText) {
  for (double v : {std::nan(""), -HUGE_VAL, HUGE_VAL}) {
    SavedModel m = Sample();
    m.objective = v;
    data::Result<SavedModel> back = ParseModel(ModelJson(m));
    ASSERT_TRUE(back.ok()) << back.error().text;
    EXPECT_EQ(std::isnan(back.value().objective), std::isnan(v));
    if (!std::isnan(v)) {
      EXPECT_EQ(back.value().objective, v);
    }
  }
}

// Replaces the first occurrence of from in text.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ModelFileTest, BadDocumentsAreOneLineErrors) {
  const std::string good = ModelJson(Sample());
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "not JSON"},
      {"{\"format\": ", "not JSON"},
      {"Rule 0: [1] <=> a\n", "not JSON"},
      {"[1, 2]", "not a model file"},
      {Edited(good, "rule-set-model", "something-else"), "not a model file"},
      {Edited(good, "\"version\": 1", "\"version\": 2"), "version 2 is not supported"},
      {Edited(good, "\"features\": [\n        1,", "\"features\": [\n        7,"),
       "rule 0 names feature 7, but the model has 6 features"},
      {Edited(good, "\"features\": [\n        1,", "\"features\": [\n        -1,"),
       "names feature -1"},
      {Edited(good, "\"column\": \"flag\"", "\"column\": \"gone\""), "does not match"},
      {Edited(good, "\"test\": \"=\"", "\"test\": \"~\""), "unknown feature test \"~\""},
      {Edited(good, "\"label\"", "\"lable\""), "label"},
      {Edited(good, "\"cut\": 24.5", "\"cut\": \"x\""), "bad model file"},
  };
  for (const Case& c : cases) {
    data::Result<SavedModel> got = ParseModel(c.text);
    ASSERT_FALSE(got.ok()) << c.want;
    EXPECT_THAT(got.error().text, HasSubstr(c.want));
    EXPECT_EQ(got.error().text.find('\n'), std::string::npos) << got.error().text;
  }
}

TEST(ModelFileTest, AFeatureOfAnUnlistedColumnIsRefused) {
  std::string text = ModelJson(Sample());
  text = Edited(text, "\"name\": \"flag\",\n        \"kind\"",
                "\"name\": \"other\",\n        \"kind\"");
  data::Result<SavedModel> got = ParseModel(text);
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.error().text, HasSubstr("reads column \"flag\", which is not listed"));
}

TEST(ModelFileTest, AMissingFileNamesIt) {
  data::Result<SavedModel> got = LoadModel("/nonexistent/model.json");
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.error().text, HasSubstr("/nonexistent/model.json"));
}

}  // namespace
}  // namespace model
