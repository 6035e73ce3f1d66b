/*
 * Checks the messages for a header in which the label column is missing or a name is repeated. A
 * missing label leads to similar names, a list of the columns or a hint about the separator,
 * depending on what the header holds.
 */
#include "data/header.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace data {
namespace {

TEST(NoLabelColumnTest, NamesWhatTheUserMayHaveMeant) {
  // A name that differs only in case is offered alone, so "Clas" is not mentioned beside "class".
  // For "clss", the names "class" and "cls" are one edit away and are offered, while "glass" is
  // two away and is not. Longer lists of columns stop after five names and give the total.
  struct Case {
    std::string label;
    std::vector<std::string> names;
    std::string want;
  } cases[] = {
      {"Class", {"a", "class", "Clas"}, "no label column \"Class\"; did you mean \"class\"?"},
      {"clss",
       {"a", "class", "glass", "cls"},
       "no label column \"clss\"; did you mean \"class\" or \"cls\"?"},
      {"income",
       {"incme", "incomes", "age"},
       "no label column \"income\"; did you mean \"incme\" or \"incomes\"?"},
      {"y", {"a", "b"}, "no label column \"y\"; did you mean \"a\" or \"b\"?"},
      {"label",
       {"a", "b", "c"},
       "no label column \"label\"; the columns are \"a\", \"b\" and \"c\""},
      {"label",
       {"a1", "a2", "a3", "a4", "a5", "a6", "a7"},
       "no label column \"label\"; the columns are \"a1\", \"a2\", \"a3\", \"a4\", \"a5\", ... (7 "
       "in all)"},
      {"label",
       {"a;b;label"},
       "no label column \"label\"; the header is one field that holds ';': the file seems to use "
       "';' as its separator, but the programs read commas"},
      {"label", {"a\tlabel"}, "the file seems to use a tab as its separator"},
      {"label", {"a|label"}, "the file seems to use '|' as its separator"},
  };
  for (const Case& c : cases) {
    const absl::Status got = NoLabelColumn(c.label, c.names);
    EXPECT_THAT(std::string(got.message()), ::testing::StartsWith("Invalid CSV: ")) << c.want;
    EXPECT_THAT(std::string(got.message()), ::testing::HasSubstr(c.want));
  }
}

TEST(RepeatedNameTest, NamesTheFirstTwoColumnsOfOneName) {
  EXPECT_TRUE(RepeatedName({"label", "a", "b"}).ok());
  // Both "a" and "b" occur twice, but only the pair whose repeat comes first is reported. Its
  // positions count from 1, so the indexes 1 and 3 become columns 2 and 4.
  const absl::Status got = RepeatedName({"label", "a", "b", "a", "b"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.message(), "Invalid CSV: column \"a\" appears twice (columns 2 and 4); rename one");
}

}  // namespace
}  // namespace data
