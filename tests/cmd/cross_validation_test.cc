// -cv on the real programs: on a table with planted rules the chosen setting recovers them,
// the grid is logged and kept in the model file, and bad values stop the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cmd/printed_result.h"
#include "cmd/run_program.h"
#include "cmd/scratch_test.h"

namespace {

using cmdtest::Outcome;
using cmdtest::Program;
using cmdtest::RunProgram;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::chrono::seconds kTimeout = std::chrono::minutes(10);

// label = (a AND b) OR c exactly, over 400 rows (with aAbsent: (NOT a AND b) OR c); n0 ..
// n7 are noise. A small generator of our own keeps the table the same everywhere.
std::string PlantedCsv(bool a_absent = false) {
  uint64_t state = 12345;
  const auto bit = [&state](int percent) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % 100) < percent;
  };
  std::string csv = "a,b,c,n0,n1,n2,n3,n4,n5,n6,n7,label\n";
  for (int row = 0; row < 400; ++row) {
    const bool a = bit(50), b = bit(50), c = bit(20);
    std::string line = std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
    for (int n = 0; n < 8; ++n) line += bit(50) ? ",1" : ",0";
    csv += line + "," + std::to_string(((a != a_absent) && b) || c) + "\n";
  }
  return csv;
}

class CrossValidationTest : public cmdtest::ScratchTest<::testing::TestWithParam<Program>> {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    csv_ = Write("planted.csv", PlantedCsv());
  }

  std::string csv_;
};

INSTANTIATE_TEST_SUITE_P(Programs, CrossValidationTest, ::testing::ValuesIn(cmdtest::kLearners),
                         cmdtest::ProgramName);

TEST_P(CrossValidationTest, TheChosenSettingRecoversThePlantedRules) {
  const std::string model = dir_ + "/m.json";
  Outcome run =
      RunProgram(GetParam().binary,
                 {"-d", csv_, "-l", "label", "-cv", "5", "-p", "2", "-save", model}, kTimeout);
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<std::string> rules;
  for (const cmdtest::PrintedRule& r : cmdtest::ParseFormatH(run.out).rules) rules.insert(r.names);
  EXPECT_EQ(rules, (std::set<std::string>{"a AND b", "c"})) << run.out;
  EXPECT_THAT(run.err, HasSubstr("Cross-validation grid (5-fold"));
  EXPECT_THAT(run.err, HasSubstr("accuracy (mean ± se)"));
  const std::string file = cmdtest::ReadFile(model);
  EXPECT_THAT(file, HasSubstr("\"selection\": {"));
  EXPECT_THAT(file, HasSubstr("\"folds\": 5"));
  EXPECT_THAT(file, HasSubstr("\"fold_scores\": ["));
}

// With -negate the grid learns every setting without and with the negated features: they
// are chosen where the planted rule needs one, and left out of the model where it does not.
TEST_P(CrossValidationTest, NegationsAreChosenOnlyWhereTheyPay) {
  // tarvel's overlap penalty may add "not c" to the first rule: the same rows, no overlap.
  struct Case {
    bool a_absent;
    std::string first_rule;
    std::string negate;
  } cases[] = {{true, "b AND not a", "1"}, {false, "a AND b", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.negate);
    const std::string csv = dir_ + "/planted" + c.negate + ".csv";
    std::ofstream(csv) << PlantedCsv(c.a_absent);
    const std::string model = dir_ + "/m" + c.negate + ".json";
    Outcome run = RunProgram(
        GetParam().binary,
        {"-d", csv, "-l", "label", "-cv", "5", "-negate", "1", "-p", "2", "-save", model},
        kTimeout);
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> rules;
    for (const cmdtest::PrintedRule& r : cmdtest::ParseFormatH(run.out).rules)
      rules.insert(r.names);
    ASSERT_EQ(rules.size(), 2u) << run.out;
    EXPECT_TRUE(rules.contains("c")) << run.out;
    EXPECT_THAT(*rules.begin(), ::testing::AnyOf(c.first_rule, c.first_rule + " AND not c"));
    EXPECT_THAT(run.err, HasSubstr(" -negate 0 "));
    EXPECT_THAT(run.err, HasSubstr(" -negate 1 "));
    const std::string file = cmdtest::ReadFile(model);
    EXPECT_THAT(file, HasSubstr("\"negate\": \"" + c.negate + "\""));
    EXPECT_EQ(file.find("\"not n0\"") == std::string::npos, c.negate == "0");
  }
}

// -budget bounds the cross-validation too: a budget spent before any learning leaves no
// setting to choose from, the given ones stay, and the run still ends normally.
TEST_P(CrossValidationTest, TheRunBudgetBoundsTheCrossValidation) {
  const std::string model = dir_ + "/m.json";
  Outcome run = RunProgram(
      GetParam().binary,
      {"-d", csv_, "-l", "label", "-cv", "5", "-budget", "1ns", "-k", "3", "-save", model},
      kTimeout);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Run budget reached in cross-validation: 0 of "));
  EXPECT_THAT(run.err,
              HasSubstr("settings were learnt on every fold; the given settings are kept."));
  EXPECT_THAT(run.err, Not(HasSubstr("Cross-validation grid")));
  EXPECT_THAT(run.out, ::testing::StartsWith("Obj: "));
  const std::string file = cmdtest::ReadFile(model);
  EXPECT_THAT(file, Not(HasSubstr("\"selection\"")));
  EXPECT_THAT(file, HasSubstr("\"k\": \"3\""));
}

// A table without positive rows leaves nothing to learn: the run stops before the
// cross-validation.
TEST_P(CrossValidationTest, NoPositiveRowsLearnNoRule) {
  const std::string csv = dir_ + "/negative.csv";
  std::ofstream(csv) << "a,b,label\n1,0,0\n0,1,0\n1,1,0\n0,0,0\n";
  Outcome run = RunProgram(GetParam().binary, {"-d", csv, "-l", "label", "-cv", "2"}, kTimeout);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("are negative, so there is nothing to learn"));
  EXPECT_EQ(run.out, "");
}

// Rare positives that no feature tells apart: tarvel's accuracy prefers the model without
// rules, and the log says what that model does and how to ask for another choice. vemmet,
// which maximises F1 whatever the metric, learns rules there, and no warning.
TEST_P(CrossValidationTest, AnEmptyChoiceIsAWarning) {
  uint64_t state = 777;
  const auto bit = [&state](int percent) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % 100) < percent;
  };
  std::string table = "n0,n1,n2,n3,label\n";
  for (int row = 0; row < 200; ++row) {
    for (int n = 0; n < 4; ++n) table += bit(50) ? "1," : "0,";
    table += row % 20 == 0 ? "1\n" : "0\n";
  }
  const std::string csv = dir_ + "/rare.csv";
  std::ofstream(csv) << table;
  const std::string warning =
      " Warning: the setting chosen by -cv learns no rule: the model predicts every row "
      "negative. With unbalanced classes, try -metric f1 or -metric balanced.\n";
  Outcome run = RunProgram(GetParam().binary, {"-d", csv, "-l", "label", "-cv", "5"}, kTimeout);
  EXPECT_EQ(run.status, 0) << run.err;
  // One positive in twenty: tarvel's weights charge a negative as much as a positive, so its
  // choice learns no rule, while weights from the data (F1, balanced accuracy) weigh the
  // rare class up.
  if (GetParam().weights_from_data) {
    EXPECT_THAT(run.out, ::testing::StartsWith("Rule 0: "));
    EXPECT_THAT(run.err, Not(HasSubstr("Warning:")));
  } else {
    EXPECT_THAT(run.out, ::testing::StartsWith("Obj: "));
    EXPECT_THAT(run.err, HasSubstr(warning));
  }
  Outcome planted =
      RunProgram(GetParam().binary, {"-d", csv_, "-l", "label", "-cv", "2"}, kTimeout);
  EXPECT_THAT(planted.err, Not(HasSubstr("Warning:")));
}

// A sample at least as large as the table is the table itself: the same folds, the same
// choice, the same rules. A model file records -cv-sample only when it was given.
TEST_P(CrossValidationTest, ASampleLargerThanTheTableIsNoSampling) {
  struct Learnt {
    std::string rules, model;
  };
  const auto learn = [&](std::vector<std::string> sample) {
    const std::string model = dir_ + "/m.json";
    std::vector<std::string> args = {"-d", csv_, "-l", "label", "-cv", "3", "-save", model};
    args.insert(args.end(), sample.begin(), sample.end());
    Outcome run = RunProgram(GetParam().binary, args, kTimeout);
    EXPECT_EQ(run.status, 0) << run.err;
    return Learnt{run.out, cmdtest::ReadFile(model)};
  };
  const Learnt whole = learn({"-cv-sample", "0"});
  EXPECT_THAT(whole.model, HasSubstr("\"cv-sample\": \"0\""));
  const Learnt unsaid = learn({});
  EXPECT_EQ(unsaid.rules, whole.rules);
  EXPECT_THAT(unsaid.model, Not(HasSubstr("cv-sample")));
  for (const char* rows : {"400", "401", "1000000"}) {
    EXPECT_EQ(learn({"-cv-sample", rows}).rules, whole.rules) << rows;
  }
}

// A smaller sample is said in the log; the run still learns its rules on every row.
TEST_P(CrossValidationTest, ASmallerSampleIsLogged) {
  Outcome run = RunProgram(GetParam().binary,
                           {"-d", csv_, "-l", "label", "-cv", "3", "-cv-sample", "200"}, kTimeout);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("stratified sample of 200 of the 400 training rows"));
  EXPECT_THAT(run.out, HasSubstr("Rule 0: "));
}

TEST_P(CrossValidationTest, BadValuesStopTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-cv", "1"}, "-cv must be 0 or at least 2."},
      {{"-cv", "-3"}, "-cv must be 0 or at least 2."},
      {{"-cv", "101"}, "-cv must be at most 100."},
      {{"-cv", "5", "-metric", "auc"}, "-metric must be accuracy, f1 or balanced."},
      {{"-cv", "5", "-cv-sample", "-1"}, "-cv-sample must not be negative."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-d", csv_, "-l", "label"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome run = RunProgram(GetParam().binary, args, kTimeout);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_THAT(run.out, IsEmpty());
  }
}

}  // namespace
