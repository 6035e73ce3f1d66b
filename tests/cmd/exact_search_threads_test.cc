// The exact search (-e) gives the same rules whatever the number of threads, also on a table
// full of ties: every feature comes in three identical copies, so equal scores abound, and
// which copy a rule names must not depend on which thread reached it first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cmd/run_program.h"
#include "cmd/scratch_test.h"

namespace {

using cmdtest::Outcome;
using cmdtest::Program;
using cmdtest::RunProgram;

constexpr std::chrono::seconds kTimeout = std::chrono::minutes(5);

// 2000 rows of 12 random features, each written three times (f0 f1 f2 are one feature), and
// label = (f0 AND f3 AND f6) OR (f9 AND f12 AND f15). Each of these rules has 27 copies of
// equal score, and having no negatives they score their parents' upper bounds, which is
// where a tie decides whether a node is walked at all.
std::string TiedCopiesCsv() {
  uint64_t state = 2026;
  const auto bit = [&state](int percent) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % 100) < percent;
  };
  constexpr int kFeatures = 12, kCopies = 3;
  std::string csv;
  for (int f = 0; f < kFeatures * kCopies; ++f) csv += "f" + std::to_string(f) + ",";
  csv += "label\n";
  for (int row = 0; row < 2000; ++row) {
    std::vector<bool> x(kFeatures);
    for (int f = 0; f < kFeatures; ++f) x[f] = bit(50);
    for (int f = 0; f < kFeatures; ++f) {
      for (int c = 0; c < kCopies; ++c) csv += x[f] ? "1," : "0,";
    }
    const bool label = (x[0] && x[1] && x[2]) || (x[3] && x[4] && x[5]);
    csv += label ? "1\n" : "0\n";
  }
  return csv;
}

class ExactSearchThreadsTest : public cmdtest::ScratchTest<::testing::TestWithParam<Program>> {};

INSTANTIATE_TEST_SUITE_P(Programs, ExactSearchThreadsTest,
                         ::testing::Values(cmdtest::kTarvel, cmdtest::kVemmet),
                         cmdtest::ProgramName);

// Thread timing differs from run to run, so each thread count runs a few times; no search
// may stop at its time limit, which a loaded machine would reach at different points.
TEST_P(ExactSearchThreadsTest, SameRulesWhateverTheNumberOfThreads) {
  const std::string csv = Write("tied.csv", TiedCopiesCsv());
  for (const std::vector<std::string>& exact : std::vector<std::vector<std::string>>{
           {"-e", "2", "-k", "4", "-t", "10m"}, {"-e", "3", "-k", "4", "-t", "10m"}}) {
    const auto run = [&](const char* threads) {
      std::vector<std::string> args = {"-d", csv, "-l", "label", "-p", threads};
      args.insert(args.end(), exact.begin(), exact.end());
      return RunProgram(GetParam().binary, args, kTimeout);
    };
    const Outcome one = run("1");
    ASSERT_EQ(one.status, 0) << one.err;
    for (int repeat = 0; repeat < 4; ++repeat) {
      for (const char* threads : {"2", "4"}) {
        EXPECT_EQ(run(threads).out, one.out) << exact[1] << " -p " << threads;
      }
    }
  }
}

// Every order of the exact search (tarvel's -walk), and its heuristic warm starts, give one
// result on any number of threads: the exact walks the depth-first walk's, the others their
// own.
class ExactSearchWalksTest : public cmdtest::ScratchTest<> {};

TEST_F(ExactSearchWalksTest, SameRulesWhateverTheNumberOfThreads) {
  const std::string csv = Write("tied.csv", TiedCopiesCsv());
  const auto run = [&](const std::vector<std::string>& walk, const char* threads) {
    std::vector<std::string> args = {"-d", csv, "-l", "label", "-p", threads,
                                     "-e", "3", "-k", "4", "-t", "10m"};
    args.insert(args.end(), walk.begin(), walk.end());
    return RunProgram(cmdtest::kTarvel.binary, args, kTimeout);
  };
  const Outcome dfs = run({}, "1");
  ASSERT_EQ(dfs.status, 0) << dfs.err;
  for (const std::vector<std::string>& walk : std::vector<std::vector<std::string>>{
           {"-walk", "bfs"},
           {"-walk", "best"},
           {"-walk", "beam", "-beam-width", "3"},
           {"-warm-heuristic", "1"}}) {
    const Outcome one = run(walk, "1");
    ASSERT_EQ(one.status, 0) << one.err;
    if (walk[0] == "-walk" && walk[1] != "beam") EXPECT_EQ(one.out, dfs.out) << walk[1];
    for (int repeat = 0; repeat < 3; ++repeat) {
      for (const char* threads : {"2", "4"}) {
        EXPECT_EQ(run(walk, threads).out, one.out) << walk[1] << " -p " << threads;
      }
    }
  }
}

}  // namespace
