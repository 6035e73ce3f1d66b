// Running out of memory where the failed allocation cannot throw (inside CRoaring's container
// operations, which dereference what a failed malloc returns): the programs end with the
// line of their stage and status 1, never with a signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmd/run_program.h"
#include "cmd/sanitized.h"

namespace {

using cmdtest::Outcome;
using cmdtest::Program;
using cmdtest::RunProgram;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

constexpr std::chrono::seconds kTimeout = std::chrono::minutes(10);

class MemoryLimitTest : public ::testing::TestWithParam<Program> {};

INSTANTIATE_TEST_SUITE_P(Programs, MemoryLimitTest,
                         ::testing::Values(cmdtest::kTarvel, cmdtest::kVemmet),
                         cmdtest::ProgramName);

// Cross-validation under address-space limits that the loading fits in but the learning
// may not (these ended in SIGSEGV or an abort).
TEST_P(MemoryLimitTest, CrossValidationEndsWithTheOutOfMemoryLine) {
  if (cmdtest::kSanitized) GTEST_SKIP() << "address-space limits do not apply under a sanitizer";
  if (RunProgram("/bin/sh", {"-c", "ulimit -v 100000"}, kTimeout).status != 0) {
    GTEST_SKIP() << "cannot limit the address space here";
  }
  for (const char* limit : {"20000", "30000", "40000"}) {
    Outcome run = RunProgram("/bin/sh",
                             {"-c", std::string("ulimit -v ") + limit + " && exec \"$0\" \"$@\"",
                              GetParam().binary, "-d", SHARED_DATA_DIR "/kr-vs-kp.train.csv", "-l",
                              "label", "-cv", "3", "-p", "2", "-k", "4", "-t", "100ms"},
                             kTimeout);
    EXPECT_EQ(run.signal, 0) << limit;
    if (run.status == 0) {
      EXPECT_THAT(run.out, MatchesRegex("(Rule [^\n]*\n)*Obj: [^\n]*\n")) << limit;
      continue;
    }
    EXPECT_EQ(run.status, 1) << limit << ": " << run.err;
    EXPECT_THAT(run.err, EndsWith(" out of memory while learning the rules\n")) << limit;
    EXPECT_THAT(run.out, IsEmpty()) << limit;
  }
}

// eval needs only whether any rule fires on a row: 100,000 rules that all fire on 2,000 rows
// took 900 MB as lists of firing rules per row.
TEST(RulemodelMemoryTest, EvalHoldsNoListOfRulesPerRow) {
  if (cmdtest::kSanitized) GTEST_SKIP() << "address-space limits do not apply under a sanitizer";
  std::string dir = ::testing::TempDir() + "rulemodel_memoryXXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  std::string rules;
  for (int i = 0; i < 100'000; ++i) {
    rules += std::string(i ? "," : "") + "{\"features\": [0], \"pos\": 1, \"neg\": 0}";
  }
  std::ofstream(dir + "/m.json")
      << "{\"format\": \"rule-set-model\", \"version\": 1, \"program\": \"tarvel\", "
         "\"options\": {}, \"encoding\": {\"label\": \"y\", \"positive\": null, "
         "\"weight\": null, \"columns\": [{\"name\": \"a\", \"kind\": \"binary\"}], "
         "\"features\": [{\"name\": \"a\", \"column\": \"a\", \"test\": \"is 1\"}]}, "
         "\"rules\": ["
      << rules
      << "], \"objective\": 0, \"training\": {\"true_positives\": 0, \"false_positives\": 0, "
         "\"false_negatives\": 0, \"true_negatives\": 0}}";
  std::string rows = "a,y\n";
  for (int i = 0; i < 2'000; ++i) rows += "1,1\n";
  std::ofstream(dir + "/rows.csv") << rows;
  Outcome run = RunProgram("/bin/sh",
                           {"-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", RULEMODEL_BIN, "eval",
                            "-m", dir + "/m.json", "-d", dir + "/rows.csv"},
                           kTimeout);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("true positives            2000\n"));
  std::filesystem::remove_all(dir);
}

}  // namespace
