// Runs the real programs on the shared datasets and on small fixtures, and checks what they
// print against an independent reading of the CSV: every rule's positive and negative counts
// and the objective value are recomputed here from the printed itemsets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/printed_result.h"
#include "cmd/run_program.h"

namespace {

using cmdtest::kTarvel;
using cmdtest::kVemmet;
using cmdtest::Lines;
using cmdtest::Outcome;
using cmdtest::ParseFormatH;
using cmdtest::Printed;
using cmdtest::PrintedRule;
using cmdtest::Program;
using cmdtest::ReadTable;
using cmdtest::RunProgram;
using cmdtest::SharedTrainSets;
using cmdtest::Table;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

const std::string kFixtures = TEST_DATA_DIR "/e2e/";

// ---------------------------------------------------------------------------------------
// The objective, recomputed from the table.

struct Weights {
  double pos = 1.0, neg = 1.0, complex = 0.1, diverse = 0.1;
};

struct Coverage {
  std::vector<int> rule_pos, rule_neg;  // per rule
  int union_pos = 0, union_neg = 0;     // of the whole rule set
};

bool Covers(const std::vector<bool>& row, const std::vector<int>& itemset) {
  return std::all_of(itemset.begin(), itemset.end(), [&](int f) { return row[f]; });
}

Coverage CoverageOf(const Table& t, const std::vector<PrintedRule>& rules) {
  Coverage c;
  c.rule_pos.assign(rules.size(), 0);
  c.rule_neg.assign(rules.size(), 0);
  for (size_t r = 0; r < t.rows.size(); ++r) {
    bool any = false;
    for (size_t k = 0; k < rules.size(); ++k) {
      if (!Covers(t.rows[r], rules[k].itemset)) continue;
      any = true;
      (t.positive[r] ? c.rule_pos[k] : c.rule_neg[k])++;
    }
    if (any) (t.positive[r] ? c.union_pos : c.union_neg)++;
  }
  return c;
}

// Coverage and balanced accuracy: (beta_pos + beta_diverse) x covered positives, less each
// rule's diversity and complexity penalties and the miscoverage penalty (of each rule's
// negatives, or of the covered ones once when the program counts them once). F1 edition
// with no positive class size: the logarithm of the rule set's precision (NaN for no rule,
// -Inf for no covered positive).
double Objective(const Program& p, const Weights& w, const std::vector<PrintedRule>& rules,
                 const Coverage& c) {
  if (p.f1) return std::log(double(c.union_pos)) - std::log(0.0 + (c.union_neg + c.union_pos));
  double v = (w.pos + w.diverse) * c.union_pos;
  if (p.counts_negatives_once) v -= c.union_neg * w.neg;
  for (size_t k = 0; k < rules.size(); ++k) {
    const double miscoverage = p.counts_negatives_once ? 0 : c.rule_neg[k] * w.neg;
    v = v - c.rule_pos[k] * w.diverse - miscoverage - rules[k].itemset.size() * w.complex;
  }
  return v;
}

// The printed objective has full precision; the recomputation may add in another order.
void ExpectSameValue(double printed, double expected, const std::string& what) {
  if (std::isnan(expected) || std::isinf(expected)) {
    EXPECT_TRUE(printed == expected || (std::isnan(printed) && std::isnan(expected)))
        << what << ": printed " << printed << ", expected " << expected;
    return;
  }
  EXPECT_NEAR(printed, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

std::string JoinNames(const Table& t, const std::vector<int>& itemset) {
  std::string out;
  for (size_t k = 0; k < itemset.size(); ++k) out += (k ? " AND " : "") + t.names[itemset[k]];
  return out;
}

// ---------------------------------------------------------------------------------------
// One program.

std::vector<std::string> WeightArgs(const Weights& w) {
  return {"-pos",     std::to_string(w.pos),     "-neg",     std::to_string(w.neg),
          "-complex", std::to_string(w.complex), "-diverse", std::to_string(w.diverse)};
}

// Runs the program on csv in format h and checks everything that follows from the output
// and the table alone. Returns what was printed.
Printed RunAndCheck(const Program& p, const std::string& csv, std::vector<std::string> args,
                    const Weights& w, int max_rules, std::chrono::seconds timeout) {
  const std::string what = std::string(p.name) + " on " + csv;
  std::vector<std::string> all = {"-d", csv, "-l", "label", "-o", "h"};
  all.insert(all.end(), args.begin(), args.end());
  const std::vector<std::string> weights = WeightArgs(w);
  all.insert(all.end(), weights.begin(), weights.end());
  Outcome run = RunProgram(p.binary, all, timeout);
  EXPECT_FALSE(run.timed_out) << what;
  EXPECT_EQ(run.status, 0) << what << "\n" << run.err.substr(0, 2000);
  if (run.status != 0) return {};

  const Table t = ReadTable(csv, "label");
  Printed printed = ParseFormatH(run.out);
  EXPECT_LE(printed.rules.size(), size_t(max_rules)) << what;
  for (const PrintedRule& r : printed.rules) {
    const bool known = std::all_of(r.itemset.begin(), r.itemset.end(),
                                   [&](int f) { return f >= 0 && f < int(t.names.size()); });
    EXPECT_TRUE(known) << what << ": unknown feature id in " << r.names;
    if (!known) return printed;
    EXPECT_EQ(r.names, JoinNames(t, r.itemset)) << what;
  }
  const Coverage c = CoverageOf(t, printed.rules);
  for (size_t k = 0; k < printed.rules.size(); ++k) {
    // Unit weights: the four-decimal text of a count is the count itself.
    EXPECT_NEAR(printed.rules[k].pos, c.rule_pos[k], 1e-4) << what << " rule " << k;
    EXPECT_NEAR(printed.rules[k].neg, c.rule_neg[k], 1e-4) << what << " rule " << k;
  }
  // Only the F1 edition's empty rule set has no defined value.
  EXPECT_EQ(std::isnan(printed.obj), p.f1 && printed.rules.empty()) << what;
  ExpectSameValue(printed.obj, Objective(p, w, printed.rules, c), what);

  // The log goes to standard error, the results alone to standard output.
  for (const std::string& line : Lines(run.err)) {
    EXPECT_THAT(line, MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .*"))
        << what;
  }
  EXPECT_THAT(run.err, HasSubstr(" Dataset: #pos=" + std::to_string(t.num_pos) +
                                 " #neg=" + std::to_string(t.num_neg) +
                                 " #feature=" + std::to_string(t.names.size()) + "\n"));
  for (const char* log : {" Parameters: beta_pos=", " Available #CPU = "}) {
    EXPECT_THAT(run.err, HasSubstr(log)) << what;
  }
  // The F1 edition learns nothing without positives and skips its main loop.
  if (t.num_pos > 0 || !p.f1) {
    EXPECT_THAT(run.err, HasSubstr(" ---> [MainLoopEnd] obj=")) << what;
  }
  std::vector<std::string> err_lines = Lines(run.err);
  EXPECT_THAT(err_lines.empty() ? "" : err_lines.back(), HasSubstr(" ===> Done. Elapsed: "))
      << what;
  for (const char* log : {"Dataset:", "Parameters:", "#CPU", "--->", "===>", "---#", "---|||>"}) {
    EXPECT_THAT(run.out, Not(HasSubstr(log))) << what;
  }
  return printed;
}

class E2eTest : public ::testing::Test {};

// ---------------------------------------------------------------------------------------
// The shared datasets, each with both programs.

struct SharedCase {
  Program program;
  std::string dataset;
};

std::vector<SharedCase> SharedCases() {
  std::vector<SharedCase> cases;
  for (const std::string& d : SharedTrainSets()) {
    for (const Program& p : cmdtest::kLearners) cases.push_back({p, d});
  }
  return cases;
}

class SharedDataTest : public E2eTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_F(E2eTest, SharedDataDirHoldsTrainSets) { EXPECT_GE(SharedTrainSets().size(), 6u); }

TEST_P(SharedDataTest, ResultMatchesTheData) {
  const SharedCase& c = GetParam();
  // The largest set learns only a few rules to keep the run short.
  const int k = c.dataset == "adult" ? 4 : (c.program.f1 ? 32 : 16);
  std::vector<std::string> args = {"-t", "100ms", "-p", "2", "-k", std::to_string(k)};
  Printed printed = RunAndCheck(c.program, SHARED_DATA_DIR "/" + c.dataset + ".train.csv", args,
                                Weights{}, k, std::chrono::seconds(600));
  // Every program learns some rule. An objective whose weights come from the data learns
  // none, and says nothing, if its length penalty is infinite at the default -e 0.
  EXPECT_FALSE(printed.rules.empty());
}

INSTANTIATE_TEST_SUITE_P(Datasets, SharedDataTest, ::testing::ValuesIn(SharedCases()),
                         [](const auto& info) {
                           std::string name =
                               std::string(info.param.program.name) + "_" + info.param.dataset;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// ---------------------------------------------------------------------------------------
// Small inputs that the loader accepts, each with both programs: the run ends normally with
// a rule set that agrees with the data (possibly empty), in bounded time.

class DegenerateInputTest : public E2eTest, public ::testing::WithParamInterface<Program> {};

TEST_P(DegenerateInputTest, EndsNormallyWithAConsistentRuleSet) {
  const Weights w{.pos = 2, .neg = 0.5, .complex = 0.3, .diverse = 0.05};
  for (const char* fixture : {"single_feature", "label_only", "duplicated_column", "zero_feature",
                              "no_positive_feature", "one_best_rule"}) {
    SCOPED_TRACE(fixture);
    RunAndCheck(GetParam(), kFixtures + fixture + ".csv", {"-t", "100ms", "-k", "4"}, w, 4,
                std::chrono::seconds(60));
  }
}

// Rows of one class leave nothing to learn: the run stops and says so.
TEST_P(DegenerateInputTest, RowsOfOneClassStopTheRun) {
  for (const char* fixture : {"all_positive", "all_negative", "single_row"}) {
    Outcome run = RunProgram(GetParam().binary, {"-d", kFixtures + fixture + ".csv", "-l", "label"},
                             std::chrono::seconds(60));
    EXPECT_EQ(run.status, 1) << fixture;
    EXPECT_EQ(run.out, "") << fixture;
    EXPECT_THAT(run.err, ::testing::HasSubstr(", so there is nothing to learn")) << fixture;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DegenerateInputTest, ::testing::Values(kTarvel, kVemmet),
                         cmdtest::ProgramName);

// ---------------------------------------------------------------------------------------
// Output formats on results known in advance.

std::string Output(const Program& p, const std::string& fixture, std::vector<std::string> args) {
  std::vector<std::string> all = {"-d", kFixtures + fixture, "-l", "label"};
  all.insert(all.end(), args.begin(), args.end());
  Outcome run = RunProgram(p.binary, all, std::chrono::seconds(60));
  EXPECT_EQ(run.status, 0) << p.name << " " << fixture << "\n" << run.err;
  return run.out;
}

// label = a4 AND a9 exactly (12 positives), the other features random: the best rule of
// length at most 2 covers every positive and no negative.
TEST_F(E2eTest, KnownRuleInBothFormats) {
  const std::vector<std::string> args = {"-k", "1", "-e", "2"};
  const std::string rule = "Rule 0: [4 9] [#pos=12 #neg=0] <=> a4 AND a9\n";
  // 12 x (1 + 0.1) - 12 x 0.1 - 2 x 0.1
  EXPECT_EQ(Output(kTarvel, "a4_and_a9.csv", args), rule + "Obj: 11.8\n");
  EXPECT_EQ(Output(kTarvel, "a4_and_a9.csv", {"-k", "1", "-e", "2", "-o", "i"}), "4 9\n11.8\n");
  // Precision 1.
  EXPECT_EQ(Output(kVemmet, "a4_and_a9.csv", args), rule + "Obj: 0\n");
  EXPECT_EQ(Output(kVemmet, "a4_and_a9.csv", {"-k", "1", "-e", "2", "-o", "i"}), "4 9\n0\n");
}

// The features carry no positive record and the negatives outnumber the positives, so not
// even the empty itemset earns anything.
TEST_F(E2eTest, EmptyRuleSetInBothFormats) {
  EXPECT_EQ(Output(kTarvel, "no_positive_feature.csv", {}), "Obj: 0\n");
  EXPECT_EQ(Output(kTarvel, "no_positive_feature.csv", {"-o", "i"}), "0\n");
  EXPECT_EQ(Output(kVemmet, "no_positive_feature.csv", {}), "Obj: NaN\n");
  EXPECT_EQ(Output(kVemmet, "no_positive_feature.csv", {"-o", "i"}), "NaN\n");
}

// ---------------------------------------------------------------------------------------
// Options that must not change a result.

// The log without its time stamps and durations, lines sorted (worker threads may
// interleave them).
std::vector<std::string> TimelessLog(const std::string& err) {
  static const std::regex kDuration(R"((time=|Elapsed: )\S+)");
  std::vector<std::string> lines;
  for (const std::string& line : Lines(err)) {
    lines.push_back(
        std::regex_replace(line.substr(std::min<size_t>(20, line.size())), kDuration, "$1"));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// vemmet derives its own objective weights and prints the logarithm of the precision, which
// the weight options do not enter; -e and -c have no effect in it. On a table whose best rule
// set is unique (a covers all positives and two of six negatives) the whole run is the same.
TEST_F(E2eTest, VemmetIgnoresWeightDepthAndCacheOptions) {
  const std::string csv = kFixtures + "one_best_rule.csv";
  const std::vector<std::string> base = {"-d", csv, "-l", "label"};
  Outcome plain = RunProgram(VEMMET_BIN, base, std::chrono::seconds(60));
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_THAT(plain.out, HasSubstr("Rule 0: [0] [#pos=6 #neg=2] <=> a\n"));
  ExpectSameValue(ParseFormatH(plain.out).obj, std::log(6.0 / 8.0), "ln precision");
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"-e", "3", "-c", "1"},
        {"-pos", "5", "-neg", "0.25", "-complex", "3", "-diverse", "2"}}) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    Outcome other = RunProgram(VEMMET_BIN, args, std::chrono::seconds(60));
    EXPECT_EQ(other.status, 0) << extra[0];
    EXPECT_EQ(other.out, plain.out) << extra[0];
    EXPECT_EQ(TimelessLog(other.err), TimelessLog(plain.err)) << extra[0];
  }
}

// A table of distinct rows with their frequencies in a weight column learns what the rows
// repeated as often as they weigh learn: the same class weights in the log, the same
// parameters derived from them (vemmet) and the same rules. The table is small enough for
// vemmet's random draws not to change its result.
TEST_F(E2eTest, AWeightedTableLearnsWhatItsRepeatedRowsLearn) {
  const std::string weighted = kFixtures + "frequency_table.csv";
  const std::string expanded = ::testing::TempDir() + "frequency_table_rows.csv";
  {
    std::ifstream in(weighted);
    std::ofstream out(expanded);
    std::string line;
    std::getline(in, line);
    out << line.substr(0, line.rfind(',')) << "\n";  // the weight column is the last one
    while (std::getline(in, line)) {
      const size_t comma = line.rfind(',');
      for (int n = std::stoi(line.substr(comma + 1)); n > 0; --n) {
        out << line.substr(0, comma) << "\n";
      }
    }
  }
  // The log lines of the class weights and of the objective's parameters.
  const auto class_lines = [](const std::string& err) {
    static const std::regex kClassLines(R"(.*(Dataset: #pos=|Parameters: ).*)");
    std::vector<std::string> lines;
    for (const std::string& line : TimelessLog(err)) {
      if (std::regex_match(line, kClassLines)) lines.push_back(line);
    }
    return lines;
  };
  for (const Program& p : {kTarvel, kVemmet}) {
    Outcome by_weight =
        RunProgram(p.binary, {"-d", weighted, "-l", "label", "-w", "w"}, std::chrono::seconds(60));
    Outcome by_rows =
        RunProgram(p.binary, {"-d", expanded, "-l", "label"}, std::chrono::seconds(60));
    ASSERT_EQ(by_weight.status, 0) << p.name << by_weight.err;
    ASSERT_EQ(by_rows.status, 0) << p.name << by_rows.err;
    EXPECT_THAT(by_rows.err, HasSubstr(" Dataset: #pos=28 #neg=53 #feature=3\n")) << p.name;
    EXPECT_EQ(by_weight.out, by_rows.out) << p.name;
    EXPECT_EQ(class_lines(by_weight.err), class_lines(by_rows.err)) << p.name;
  }
  std::remove(expanded.c_str());
}

// The number after `"key": ` in a model document.
double JsonNumber(const std::string& json, const std::string& key) {
  std::smatch m;
  const std::regex field("\"" + key + "\": ([^,\n]+)");
  EXPECT_TRUE(std::regex_search(json, m, field)) << key;
  return m.empty() ? NAN : cmdtest::ParseNumber(m[1]);
}

// vemmet prints the logarithm of the precision but maximises ln F1 − ln 2 (F1 = 2·TP / (P
// + TP + FP)); balacc maximises TP − (P/N)·FP − 0.1·literals (-complex 0.1); tarvel
// maximises what it prints. The model document and the -test report record the value
// maximised.
TEST_F(E2eTest, TheModelAndTheReportRecordTheValueMaximised) {
  const std::string csv = kFixtures + "one_best_rule.csv";
  for (const Program& p : cmdtest::kLearners) {
    Outcome run = RunProgram(p.binary, {"-d", csv, "-l", "label", "-o", "json", "-test", csv},
                             std::chrono::seconds(60));
    ASSERT_EQ(run.status, 0) << p.name << run.err;
    const double tp = JsonNumber(run.out, "true_positives");
    const double fp = JsonNumber(run.out, "false_positives");
    const double positives = tp + JsonNumber(run.out, "false_negatives");
    const double maximised = JsonNumber(run.out, "maximised");
    if (p.f1) {
      ExpectSameValue(JsonNumber(run.out, "objective"), std::log(tp / (tp + fp)), "ln precision");
      ExpectSameValue(maximised, std::log(tp) - std::log(positives + tp + fp), "ln F1 - ln 2");
    } else if (std::string_view(p.name) == "balacc") {
      const double negatives = fp + JsonNumber(run.out, "true_negatives");
      std::smatch literals;
      ASSERT_TRUE(
          std::regex_search(run.err, literals, std::regex("\n[0-9]+ rules?, ([0-9]+) literal")));
      ExpectSameValue(maximised, tp - positives / negatives * fp - 0.1 * std::stod(literals[1]),
                      "TP - (P/N)·FP - complexity");
    } else {
      EXPECT_EQ(maximised, JsonNumber(run.out, "objective"));
    }
    // The report opens with it, cut to four decimals.
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(run.err, m, std::regex("\nmaximised objective (\\S+)\n[0-9]+ rules, ")))
        << p.name;
    EXPECT_NEAR(cmdtest::ParseNumber(m[1]), maximised, 1e-4) << p.name;
  }
}

// The coverage edition draws from a fixed seed; with one worker and a time limit no search
// reaches, its runs repeat exactly.
TEST_F(E2eTest, TarvelIsDeterministicWithOneWorker) {
  for (const char* dataset : {"tic-tac-toe", "breast-cancer"}) {
    const std::vector<std::string> args = {
        "-d", SHARED_DATA_DIR "/" + std::string(dataset) + ".train.csv",
        "-l", "label",
        "-p", "1",
        "-t", "10s"};
    Outcome first = RunProgram(TARVEL_BIN, args, std::chrono::seconds(300));
    Outcome second = RunProgram(TARVEL_BIN, args, std::chrono::seconds(300));
    EXPECT_EQ(first.status, 0) << dataset;
    EXPECT_THAT(first.out, HasSubstr("Rule 0: ")) << dataset;
    EXPECT_EQ(first.out, second.out) << dataset;
  }
}

// The rules do not depend on the number of workers when no search is cut by its time
// limit: the parallel procedures' results are taken in task order.
TEST_F(E2eTest, SameRulesWhateverTheNumberOfWorkers) {
  for (const char* bin : {TARVEL_BIN, VEMMET_BIN}) {
    for (const char* dataset : {"tic-tac-toe", "mushroom"}) {
      std::vector<std::string> outputs;
      for (const char* workers : {"1", "2", "5"}) {
        const std::vector<std::string> args = {
            "-d", SHARED_DATA_DIR "/" + std::string(dataset) + ".train.csv",
            "-l", "label",
            "-p", workers,
            "-k", "8",
            "-t", "10m"};
        Outcome run = RunProgram(bin, args, std::chrono::seconds(300));
        EXPECT_EQ(run.status, 0) << bin << " " << dataset << " -p " << workers;
        outputs.push_back(run.out);
      }
      EXPECT_EQ(outputs[1], outputs[0]) << bin << " " << dataset;
      EXPECT_EQ(outputs[2], outputs[0]) << bin << " " << dataset;
    }
  }
}

}  // namespace
