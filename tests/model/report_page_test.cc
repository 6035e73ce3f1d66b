/*
 * Renders the report page of a small hand-built model and searches the resulting HTML for
 * substrings, once without and once with figures for test rows. The label, the positive value and
 * a category carry markup characters, so both their escaped form and the absence of the raw tags
 * can be checked.
 */
#include "model/report_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace model {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Names and values come from the user's table: markup in them is shown, never obeyed.
TEST(ReportPageTest, TextsFromTheTableAreEscapedAndTheTestSectionIsOptional) {
  SavedModel m;
  m.program = "tarvel";
  m.options = {{"k", "4"}};
  m.encoding.label = "y<script>";
  m.encoding.rule.positive = "a&b";
  m.encoding.columns = {{"job", data::ColumnKind::kCategorical, {}, {"<b>x</b>", "z"}}};
  m.encoding.features = {data::MakeFeature("job", data::FeatureTest::kEquals, 0, "<b>x</b>")};
  m.rules = {{{0}, 3, 1}};
  m.training = {3, 1, 2, 10};
  const std::string page = ReportPage(m, std::nullopt);
  EXPECT_THAT(page, Not(HasSubstr("<b>x</b>")));
  EXPECT_THAT(page, Not(HasSubstr("<script>")));
  // The quotes put around a category value are escaped too, hence &quot; on both sides.
  EXPECT_THAT(page, HasSubstr("<code>job=&quot;&lt;b&gt;x&lt;/b&gt;&quot;</code>"));
  EXPECT_THAT(page, HasSubstr("predicted a&amp;b"));
  EXPECT_THAT(page, HasSubstr("<td>label column</td><td>y&lt;script&gt;</td>"));
  EXPECT_THAT(page, Not(HasSubstr("id=\"test\"")));
  EXPECT_THAT(page, Not(HasSubstr("test precision")));

  // The counts agree with each other: 1 + 1 gives the 2 positives and 0 + 5 the 5 negatives.
  const TestFigures test{"rows & more", {1, 0, 1, 5}, {{1}, {0}, 2, 5}};
  const std::string with_test = ReportPage(m, test);
  EXPECT_THAT(with_test, HasSubstr("<h2>Test rows: rows &amp; more</h2>"));
  EXPECT_THAT(with_test, HasSubstr("test recall"));
  // Rule 0 on the test rows: 1 positive, 0 negatives, precision 1, recall 1 of 2.
  EXPECT_THAT(with_test,
              HasSubstr("<td class=\"number\">1.0000</td><td class=\"number\">0.5000</td>"));
}

}  // namespace
}  // namespace model
