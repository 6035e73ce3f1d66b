/*
 * Runs command lines through ReadOptions and checks both ways it can end: a filled Options, or an
 * EarlyExit with the text, the exit status and whether the text is logged. The typed tests run
 * once for each type in Editions and branch on kExactSearch, since the options on offer differ
 * between editions. The tests go through the helper Read, which completes each command line with a
 * label column. Accepted values are checked as typed fields and also in Options::values, the name
 * and text pairs kept for the model file.
 */
#include "cli/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/parallel.h"
#include "editions.h"

namespace cli {
namespace {

template <lattice::Edition E>
std::variant<Options, EarlyExit> Read(std::vector<std::string_view> args) {
  // The label is appended here so that a case lists only the options it is about. It also shows up
  // in the recorded values, which the model options test relies on.
  args.insert(args.end(), {"-l", "label"});
  return ReadOptions<E>(args, "prog");
}

// The largest accepted values: every count derived from them (doubled rule budgets, worker
// counts with queue slack, rule budget times rule length) stays far from overflow.
template <typename E>
class ReadOptionsTest : public ::testing::Test {};
TYPED_TEST_SUITE(ReadOptionsTest, Editions, EditionNames);

TYPED_TEST(ReadOptionsTest, AcceptsTheLargestCounts) {
  using E = TypeParam;
  // These are the limits themselves: 1024 and 1000000 pass here, while the next test has 1025 and
  // 1000001 refused.
  std::vector<std::string_view> args = {"-p", "1024", "-k", "1000000", "-b", "1000000"};
  // The choice is made by the type at compile time: an edition without an exact search is given
  // -iter, one with it -e.
  if constexpr (!E::kExactSearch) {
    args.insert(args.end(), {"-iter", "1000000"});
  } else {
    args.insert(args.end(), {"-e", "1000000"});
  }
  std::variant<Options, EarlyExit> read = Read<E>(args);
  // The message after << is evaluated only when the assertion fails, so std::get<EarlyExit> does
  // not throw on a successful read.
  ASSERT_TRUE(std::holds_alternative<Options>(read)) << std::get<EarlyExit>(read).text;
  EXPECT_EQ(std::get<Options>(read).parallelism, 1024);
  EXPECT_EQ(std::get<Options>(read).max_num_rules, 1000000);
}

TYPED_TEST(ReadOptionsTest, HowACommandLineWithoutARunEnds) {
  using E = TypeParam;
  // Status 2 goes with a command line that cannot be parsed, status 1 with a value that parses but
  // is not allowed, and only the latter is logged. So -k 2147483648, one more than a 32-bit int
  // holds, ends with 2, while -b 2147483647 still fits, meets the limit of 1000000 and ends with
  // 1.
  struct Case {
    std::vector<std::string_view> args;
    int status;
    std::string text;  // the start of what is written
    bool logged;
  } cases[] = {
      {{"-h"}, 0, "Usage of prog:\n", false},
      {{"-k", "x"},
       2,
       "invalid value \"x\" for flag -k: parse error\nRun \"prog -h\" for the list of options.\n",
       false},
      {{"data.csv"}, 2, "unexpected argument \"data.csv\" (use -d FILE)\n", false},
      {{"-k", "2147483648"}, 2, "invalid value \"2147483648\" for flag -k", false},
      {{"-p", "1025"}, 1, "-p must be at most 1024.", true},
      {{"-k", "1000001"}, 1, "-k must be at most 1000000.", true},
      {{"-b", "2147483647"}, 1, "-b must be at most 1000000.", true},
      {{"-o", "j"}, 1, "Unknown output format: \"j\"\n", true},
  };
  for (const Case& c : cases) {
    std::variant<Options, EarlyExit> read = Read<E>(c.args);
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(read)) << c.text;
    const EarlyExit& exit = std::get<EarlyExit>(read);
    EXPECT_EQ(exit.status, c.status) << c.text;
    // Only the beginning is compared, so the list of options after the usage line can change
    // without breaking this test.
    EXPECT_EQ(exit.text.substr(0, c.text.size()), c.text);
    EXPECT_EQ(exit.logged, c.logged) << c.text;
  }
  if constexpr (!E::kExactSearch) {
    EXPECT_EQ(std::get<EarlyExit>(Read<E>({"-iter", "1000001"})).text,
              "-iter must be at most 1000000.");
  }
}

TYPED_TEST(ReadOptionsTest, RawTableAndModelOptions) {
  using E = TypeParam;
  std::variant<Options, EarlyExit> read =
      Read<E>({"-positive", ">50K", "-w", "fnlwgt", "-bins", "5", "-save", "m.json", "-test",
               "t.csv", "-o", "json", "-t", "250ms"});
  ASSERT_TRUE(std::holds_alternative<Options>(read));
  const Options& o = std::get<Options>(read);
  EXPECT_EQ(o.positive, ">50K");
  EXPECT_EQ(o.weight_column, "fnlwgt");
  EXPECT_EQ(o.bins, 5);
  EXPECT_EQ(o.save_path, "m.json");
  EXPECT_EQ(o.test_path, "t.csv");
  EXPECT_EQ(o.format->name, "json");
  // The model file records every option as given, -o included.
  using Value = std::pair<std::string, std::string>;
  // Names are recorded without their dash and values as typed, so 250ms stays text. The superset
  // match lets other options be recorded too.
  EXPECT_THAT(o.values, ::testing::IsSupersetOf({Value{"bins", "5"}, Value{"o", "json"},
                                                 Value{"t", "250ms"}, Value{"l", "label"}}));

  // A zero that is given is refused, also when spelled 0x0, although 0 is what the field holds
  // when -bins is left out. The reader therefore has to tell a given zero from the default.
  struct BadBins {
    const char* value;
    std::string message;
  } bad_bins[] = {
      {"-1", "-bins must not be negative."},
      {"-100", "-bins must not be negative."},
      {"0", "-bins must be at least 1 (leave it out for a table of 0/1 features)."},
      {"0x0", "-bins must be at least 1 (leave it out for a table of 0/1 features)."},
  };
  for (const BadBins& c : bad_bins) {
    std::variant<Options, EarlyExit> bad = Read<E>({"-bins", c.value});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(bad)) << c.value;
    EXPECT_EQ(std::get<EarlyExit>(bad).text, c.message);
    EXPECT_EQ(std::get<EarlyExit>(bad).status, 1);
  }
  EXPECT_EQ(std::get<Options>(Read<E>({})).bins, 0);  // left out: a 0/1 table
}

// The options of the exact search (its order, the beam's width, heuristic warm starts) exist
// where an exact search runs (tarvel), and reach the model file only when given.
TYPED_TEST(ReadOptionsTest, WalkOptions) {
  using E = TypeParam;
  const auto recorded = [](const Options& o, const std::string& name) {
    return std::ranges::any_of(o.values, [&](const auto& v) { return v.first == name; });
  };
  if constexpr (!E::kExactSearch) {
    // Here -walk ends with status 2, as other unparsable command lines do, not with the 1 of a bad
    // value.
    EXPECT_EQ(std::get<EarlyExit>(Read<E>({"-walk", "bfs"})).status, 2);
  } else {
    const Options plain = std::get<Options>(Read<E>({"-e", "2"}));
    EXPECT_EQ(plain.walk, lattice::Walk::kDepthFirst);
    EXPECT_EQ(plain.beam_width, 64);
    // The defaults are set in the fields but must not appear among the recorded values.
    EXPECT_FALSE(recorded(plain, "walk") || recorded(plain, "beam-width") ||
                 recorded(plain, "warm-heuristic") || recorded(plain, "max-children"));

    const Options beam =
        std::get<Options>(Read<E>({"-e", "2", "-walk", "beam", "-beam-width", "8"}));
    EXPECT_EQ(beam.walk, lattice::Walk::kBeam);
    EXPECT_EQ(beam.beam_width, 8);
    using Value = std::pair<std::string, std::string>;
    EXPECT_THAT(beam.values,
                ::testing::IsSupersetOf({Value{"walk", "beam"}, Value{"beam-width", "8"}}));
    // dfs is the default walk, yet it is recorded: what counts is that the option was given, not
    // that it changes anything.
    EXPECT_TRUE(recorded(std::get<Options>(Read<E>({"-e", "2", "-walk", "dfs"})), "walk"));
    const Options warmed = std::get<Options>(Read<E>({"-e", "2", "-warm-heuristic", "1"}));
    EXPECT_EQ(warmed.warm_heuristic, 1);
    EXPECT_TRUE(recorded(warmed, "warm-heuristic"));
    const Options narrow = std::get<Options>(Read<E>({"-e", "2", "-max-children", "3"}));
    EXPECT_EQ(narrow.max_children, 3);
    EXPECT_TRUE(recorded(narrow, "max-children"));

    // Each of these parses but breaks a rule between options or a range, hence status 1 below. A
    // beam width needs both -e and -walk beam, and must lie between 1 and 1000000.
    struct Bad {
      std::vector<std::string_view> args;
      std::string message;
    } bad[] = {
        {{"-e", "2", "-walk", "up"}, "-walk must be dfs, bfs, best or beam."},
        {{"-walk", "bfs"},
         "-walk, -beam-width, -warm-heuristic and -max-children need -e: without it no exact "
         "search runs."},
        {{"-warm-heuristic", "1"},
         "-walk, -beam-width, -warm-heuristic and -max-children need -e: without it no exact "
         "search runs."},
        {{"-max-children", "2"},
         "-walk, -beam-width, -warm-heuristic and -max-children need -e: without it no exact "
         "search runs."},
        {{"-e", "2", "-beam-width", "8"}, "-beam-width needs -walk beam."},
        {{"-e", "2", "-max-children", "-1"}, "-max-children must not be negative."},
        {{"-e", "2", "-walk", "beam", "-beam-width", "0"}, "-beam-width must be at least 1."},
        {{"-e", "2", "-walk", "beam", "-beam-width", "1000001"},
         "-beam-width must be at most 1000000."},
    };
    for (const Bad& c : bad) {
      std::variant<Options, EarlyExit> read = Read<E>(c.args);
      ASSERT_TRUE(std::holds_alternative<EarlyExit>(read)) << c.message;
      EXPECT_EQ(std::get<EarlyExit>(read).text, c.message);
      EXPECT_EQ(std::get<EarlyExit>(read).status, 1);
    }
  }
}

TYPED_TEST(ReadOptionsTest, ZeroParallelismIsTheCpuCount) {
  using E = TypeParam;
  // The zero is replaced while the options are read, so Options already holds the number of
  // threads to use.
  EXPECT_EQ(std::get<Options>(Read<E>({"-p", "0"})).parallelism, base::LogicalCpus());
}

}  // namespace
}  // namespace cli
