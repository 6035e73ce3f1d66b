#include "model/export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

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

TEST(ExportTextTest, NamesTheUnknownFormat) {
  EXPECT_THAT(ParseExportFormat("xml").status().message(), HasSubstr("\"xml\""));
  EXPECT_EQ(*ParseExportFormat("python"), ExportFormat::kPython);
}

}  // namespace
}  // namespace model
