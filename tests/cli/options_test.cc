#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/edition.h"
#include "base/parallel.h"

namespace cli {
namespace {

std::variant<Options, EarlyExit> Read(std::vector<std::string_view> args) {
  args.insert(args.end(), {"-l", "label"});
  return ReadOptions(args, "prog");
}

// The largest accepted values: every count derived from them (doubled rule budgets, worker
// counts with queue slack, rule budget times rule length) stays far from overflow.
TEST(ReadOptionsTest, AcceptsTheLargestCounts) {
  std::vector<std::string_view> args = {"-p", "1024", "-k", "1000000", "-b", "1000000"};
  if constexpr (base::kF1) {
    args.insert(args.end(), {"-iter", "1000000"});
  } else {
    args.insert(args.end(), {"-e", "1000000"});
  }
  std::variant<Options, EarlyExit> read = Read(args);
  ASSERT_TRUE(std::holds_alternative<Options>(read)) << std::get<EarlyExit>(read).text;
  EXPECT_EQ(std::get<Options>(read).parallelism, 1024);
  EXPECT_EQ(std::get<Options>(read).max_num_rules, 1000000);
}

TEST(ReadOptionsTest, HowACommandLineWithoutARunEnds) {
  struct Case {
    std::vector<std::string_view> args;
    int status;
    std::string text;  // the start of what is written
    bool logged;
  } cases[] = {
      {{"-h"}, 0, "Usage of prog:\n", false},
      {{"-k", "x"}, 2, "invalid value \"x\" for flag -k: parse error\nUsage of prog:", false},
      {{"-k", "2147483648"}, 2, "invalid value \"2147483648\" for flag -k", false},
      {{"-p", "1025"}, 1, "-p must be at most 1024.", true},
      {{"-k", "1000001"}, 1, "-k must be at most 1000000.", true},
      {{"-b", "2147483647"}, 1, "-b must be at most 1000000.", true},
      {{"-o", "j"}, 1, "Unknown output format: \"j\"\n", true},
  };
  for (const Case& c : cases) {
    std::variant<Options, EarlyExit> read = Read(c.args);
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(read)) << c.text;
    const EarlyExit& exit = std::get<EarlyExit>(read);
    EXPECT_EQ(exit.status, c.status) << c.text;
    EXPECT_EQ(exit.text.substr(0, c.text.size()), c.text);
    EXPECT_EQ(exit.logged, c.logged) << c.text;
  }
  if constexpr (base::kF1) {
    EXPECT_EQ(std::get<EarlyExit>(Read({"-iter", "1000001"})).text, "-iter must be at most 1000000.");
  }
}

TEST(ReadOptionsTest, ZeroParallelismIsTheCpuCount) {
  EXPECT_EQ(std::get<Options>(Read({"-p", "0"})).parallelism, base::LogicalCpus());
}

}  // namespace
}  // namespace cli
