#include "model/export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace model {
namespace {

using ::testing::HasSubstr;

Condition Cut(std::string column, data::FeatureTest test, double cut) {
  return ConditionOf(data::MakeFeature(std::move(column), test, cut));
}

// Several classes, as a model of more than two will hold: one WHEN per class in the order
// given, labels as text or numbers, and the default class.
TEST(ExportTextTest, SqlTriesTheClassesInOrder) {
  const Decision d{
      .classes = {{{"setosa", false}, {{Cut("petal", data::FeatureTest::kAtMost, 2.5)}}},
                  {{"it's", false},
                   {{Cut("petal", data::FeatureTest::kAbove, 2.5),
                     Cut("width", data::FeatureTest::kAtMost, 1.75)}}}},
      .otherwise = {"7", true}};
  absl::StatusOr<std::string> sql = ExportText(d, ExportFormat::kSql, {.table = "my \"t\""});
  ASSERT_TRUE(sql.ok()) << sql.status().message();
  EXPECT_EQ(*sql,
            "SELECT CASE\n"
            "  WHEN \"petal\" <= 2.5\n"
            "    THEN 'setosa'\n"
            "  WHEN (\"petal\" > 2.5 AND \"width\" <= 1.75)\n"
            "    THEN 'it''s'\n"
            "  ELSE 7\n"
            "END AS prediction\n"
            "FROM \"my \"\"t\"\"\";\n");
}

// A missing value of the model's own that passes a test must not count: -999 <= 5 would.
TEST(ExportTextTest, ExcludesTheModelsMissingValuesWhereATestWouldHold) {
  const Decision d{
      .classes = {{{"1", true},
                   {{Cut("a", data::FeatureTest::kAtMost, 5)},
                    {Cut("a", data::FeatureTest::kAbove, 5)}}}},
      .otherwise = {"0", true},
      .missing = {"-999"}};
  absl::StatusOr<std::string> pandas = ExportText(d, ExportFormat::kPandas);
  ASSERT_TRUE(pandas.ok());
  EXPECT_EQ(*pandas, "(`a` <= 5 & `a` != -999) | `a` > 5\n");
}

// Three classes a, b, c over the features x>0, y>0, z>0: a has rules 0 (x; smoothed 10/12)
// and 1 (y; 2/3), b rules 2 (y; 19/22) and 3 (z; 5/6, as 10/12), c none and is the default.
SavedModel ThreeClasses(ClassOrder order) {
  SavedModel m;
  for (const char* column : {"x", "y", "z"}) {
    m.encoding.columns.push_back({column, data::ColumnKind::kNumeric, {0}, {}});
    m.encoding.features.push_back(data::MakeFeature(column, data::FeatureTest::kAbove, 0));
  }
  m.rules = {{{0}, 9, 1}, {{1}, 1, 0}, {{1}, 18, 2}, {{2}, 4, 0}};
  m.classes = SavedClasses{order, {{"a", 11, 2}, {"b", 24, 2}, {"c", 8, 0}}, 2, 6, 2};
  return m;
}

// Each decision entry as its label and the columns of its rules' conditions.
std::vector<std::string> Entries(const Decision& d) {
  std::vector<std::string> out;
  for (const ClassRules& c : d.classes) {
    std::string rules;
    for (const std::vector<Condition>& rule : c.rules) rules += rule.at(0).column;
    out.push_back(c.label.text + ":" + rules);
  }
  return out;
}

TEST(ClassesDecisionTest, TheFirstRuleThatHoldsIsTheOneThatDecides) {
  const std::vector<PredictedLabel> labels = {{"a", false}, {"b", false}, {"c", false}};
  // By precision: b's y, then a's x before b's z (a tie, a listed first), then a's y.
  const Decision each = ClassesDecision(ThreeClasses(ClassOrder::kEach), labels);
  EXPECT_THAT(Entries(each), ::testing::ElementsAre("b:y", "a:x", "b:z", "a:y"));
  EXPECT_EQ(each.otherwise.text, "c");
  const Decision ordered = ClassesDecision(ThreeClasses(ClassOrder::kOrdered), labels);
  EXPECT_THAT(Entries(ordered), ::testing::ElementsAre("a:xy", "b:yz"));
  EXPECT_EQ(ordered.otherwise.text, "c");
}

TEST(ExportTextTest, PandasGivesTheRowsOfOneClass) {
  const Decision d = ClassesDecision(ThreeClasses(ClassOrder::kOrdered),
                                     {{"a", false}, {"b", false}, {"c", false}});
  const struct {
    std::string label;
    std::string expression;  // or the error's words
  } cases[] = {
      {"a", "`x` > 0 | `y` > 0\n"},
      {"b", "~(`x` > 0 | `y` > 0) & (`y` > 0 | `z` > 0)\n"},
      {"c", "~(`x` > 0 | `y` > 0) & (~(`y` > 0 | `z` > 0))\n"},
      {"d", "no class \"d\""},
      {"", "name the class"},
  };
  for (const auto& c : cases) {
    absl::StatusOr<std::string> text =
        ExportText(d, ExportFormat::kPandas, {.pandas_class = c.label});
    if (text.ok()) {
      EXPECT_EQ(*text, c.expression) << c.label;
    } else {
      EXPECT_THAT(text.status().message(), HasSubstr(c.expression)) << c.label;
    }
  }
  // Without rules every row is of the default class.
  const Decision none{.otherwise = {"c", false}};
  EXPECT_EQ(*ExportText(none, ExportFormat::kPandas, {.pandas_class = "c"}), "(index == index)\n");
}

TEST(ExportTextTest, NamesTheUnknownFormat) {
  EXPECT_THAT(ParseExportFormat("xml").status().message(), HasSubstr("\"xml\""));
  EXPECT_EQ(*ParseExportFormat("python"), ExportFormat::kPython);
}

}  // namespace
}  // namespace model
