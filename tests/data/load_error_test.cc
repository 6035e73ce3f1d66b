/*
 * Checks that an error made by LoadError carries its text and an optional hint separately, and
 * that the hint can be read back after the status has been passed on.
 */
#include "data/load_error.h"

#include <gtest/gtest.h>

#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"

namespace data {
namespace {

TEST(LoadErrorTest, TextAndHintSurviveBeingPassedOn) {
  struct Case {
    std::string text;
    std::string hint;
    std::string why;
  } cases[] = {
      {"Invalid CSV: Only binarized data are supported.", "Binarise column \"f\".",
       "the hint is the second line the programs print"},
      {"open x.csv: No such file or directory", "", "no hint reads as an empty one"},
  };
  for (const Case& c : cases) {
    // Callers return the status through a StatusOr of another type; the hint must go along.
    const absl::StatusOr<int> passed = LoadError(c.text, c.hint);
    ASSERT_FALSE(passed.ok()) << c.why;
    EXPECT_EQ(passed.status().code(), absl::StatusCode::kInvalidArgument) << c.why;
    // The message must be the text alone; a hint joined to it would fail here.
    EXPECT_EQ(passed.status().message(), c.text) << c.why;
    EXPECT_EQ(HintOf(passed.status()), c.hint) << c.why;
  }
}

// HintOf also accepts a success and an error made without LoadError, and gives an empty hint for
// both.
TEST(LoadErrorTest, OtherStatusesHaveNoHint) {
  EXPECT_EQ(HintOf(absl::OkStatus()), "");
  EXPECT_EQ(HintOf(absl::InvalidArgumentError("bad")), "");
}

}  // namespace
}  // namespace data
