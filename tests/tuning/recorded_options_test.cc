/*
 * Checks how ReadRecordedOptions turns the name and text pairs saved in a model into typed values.
 * One test feeds it a model with good values and compares the results by position; the other puts
 * one bad value after a good one and compares the whole error message. Both build their model with
 * WithOptions.
 */
#include "tuning/recorded_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tuning {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

// Fills in only the options; a test that needs option_items sets them on the returned model.
model::SavedModel WithOptions(std::vector<std::pair<std::string, std::string>> options) {
  model::SavedModel m;
  m.options = std::move(options);
  return m;
}

// Each value as the command line reads it, and what it becomes.
TEST(RecordedOptionsTest, ValuesAreReadAsTheCommandLineReadsThem) {
  model::SavedModel m = WithOptions({{"k", "0x10"},
                                     {"t", "1m30s"},
                                     {"budget", "0s"},
                                     {"pos", "1e-3"},
                                     {"quiet", "false"},
                                     {"walk", "beam"},
                                     {"na", " a , ,b"},
                                     {"numeric", "x,y"},
                                     {"positive", ">50K"},
                                     {"later-option", "anything"}});
  // The recorded items take precedence over the option's text: "x,y" stays one item here, while
  // "na", which has no such entry, is split at its commas, trimmed and rid of its blank item to
  // give "a" and "b".
  m.option_items = {{"numeric", {"x,y"}}};
  absl::StatusOr<std::vector<RecordedOption>> read = ReadRecordedOptions(m);
  ASSERT_TRUE(read.ok()) << read.status().message();
  // Same order as the options above, since the loop pairs them by index. 0x10 is read as
  // hexadecimal, 16, and 1m30s becomes 90 s held in nanoseconds. A name the reader does not know,
  // "later-option", is no error and keeps its text.
  const std::vector<RecordedValue> want = {16,
                                           std::chrono::nanoseconds(90s),
                                           std::chrono::nanoseconds(0ms),
                                           1e-3,
                                           false,
                                           std::string("beam"),
                                           std::vector<std::string>{"a", "b"},
                                           std::vector<std::string>{"x,y"},
                                           std::string(">50K"),
                                           std::string("anything")};
  // Must stop the test on a mismatch, or the loop could index past the end of the shorter list.
  ASSERT_EQ(read->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*read)[i].name, m.options[i].first);
    EXPECT_EQ((*read)[i].value, want[i]) << m.options[i].first;
  }
}

// A value no command line takes was edited by hand: reading it loosely gave a time limit of 0
// for "garbage".
TEST(RecordedOptionsTest, AValueTheCommandLineRefusesIsOneLine) {
  // The want text leaves out the "bad model file: " prefix, which the loop adds. 99999999999 is
  // all digits but exceeds a 32-bit int, and "10" fails as a duration for lack of a unit.
  struct Case {
    std::string option, value, want;
  } cases[] = {
      {"t", "garbage", "options.t: must be a duration such as 500ms or 1m30s, not \"garbage\""},
      {"budget", "10", "options.budget: must be a duration such as 500ms or 1m30s, not \"10\""},
      {"k", "abc", "options.k: must be an integer, not \"abc\""},
      {"k", "99999999999", "options.k: must be an integer, not \"99999999999\""},
      {"cv", "2.5", "options.cv: must be an integer, not \"2.5\""},
      {"pos", "inf", "options.pos: must be a number, not \"inf\""},
      {"quiet", "yes", "options.quiet: must be 1, 0, true or false, not \"yes\""},
      {"walk", "sideways", "options.walk: must be dfs, bfs, best or beam, not \"sideways\""},
      {"cuts", "median", "options.cuts: must be quantile, label, ranked or auto, not \"median\""},
      {"metric", "auc", "options.metric: must be accuracy, f1 or balanced, not \"auc\""},
  };
  for (const Case& c : cases) {
    // The valid k comes first, so a good entry must not hide a later bad one, even when the bad
    // one is a second k.
    absl::StatusOr<std::vector<RecordedOption>> read =
        ReadRecordedOptions(WithOptions({{"k", "16"}, {c.option, c.value}}));
    ASSERT_FALSE(read.ok()) << c.want;
    EXPECT_EQ(read.status().message(), "bad model file: " + c.want);
  }
}

}  // namespace
}  // namespace tuning
