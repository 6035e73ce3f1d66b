// Runs the real programs with fixtures and checks their exit statuses and messages. Every
// stop must leave standard output empty, so that it can be piped into other tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/printed_result.h"
#include "cmd/run_program.h"

namespace {

using cmdtest::Outcome;
using cmdtest::Program;
using cmdtest::RunProgram;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// TEST_DATA_DIR has to expand to a string literal, because it is joined to the next literal at
// compile time. Cases that expect status 0 mostly run on this table with the label column "label".
const std::string kSmall = TEST_DATA_DIR "/cli/small.csv";
const std::string kNonBinary = TEST_DATA_DIR "/cli/nonbinary.csv";
// The verbosity test counts on its rows: two positive, one negative and one labelled "?", which is
// dropped with a warning.
const std::string kUnlabelledRow = TEST_DATA_DIR "/cli/unlabelled_row.csv";

// Generous: a program that hangs fails its case instead of stalling the run.
constexpr std::chrono::seconds kTimeout = std::chrono::minutes(10);

class OptionsTest : public ::testing::TestWithParam<Program> {
 protected:
  // With /dev/null as the default, a program that falls back to standard input meets its end at
  // once instead of waiting on whatever the test runner has there. Tests that need piped data pass
  // a path.
  Outcome Start(const std::vector<std::string>& args, const std::string& stdin_path = "/dev/null") {
    return RunProgram(GetParam().binary, args, kTimeout, stdin_path);
  }
};

// Each TEST_P below runs once per program. Where the two differ, the test branches on
// GetParam().f1, so a new expectation must hold for both or be put under that flag.
INSTANTIATE_TEST_SUITE_P(Programs, OptionsTest,
                         ::testing::Values(cmdtest::kTarvel, cmdtest::kVemmet),
                         cmdtest::ProgramName);

TEST_P(OptionsTest, LoadsAFile) {
  Outcome run = Start({"-d", kSmall, "-l", "label"});
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_P(OptionsTest, StopsAreLoggedLinesWithStatusOneAndNoOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string why;
    std::string hint = "";  // a second line, pointing to the fix
  } cases[] = {
      {{"-d", kSmall}, "-l LABEL must be specified.", "missing -l"},
      {{"-l", "y", "-o", "x", "-d", "/nonexistent.csv"},
       "Unknown output format: \"x\"",
       "bad -o, found before the input is read"},
      {{"-l", "y", "-o", "hh", "-d", kSmall}, "Unknown output format: \"hh\"", "-o hh"},
      {{"-l", "y", "-o", "", "-d", kSmall}, "Unknown output format: \"\"", "empty -o"},
      {{"-l", "label", "-d", kNonBinary},
       "Invalid CSV: Only binarized data are supported.",
       "value 2 in a feature column",
       "The table holds values other than 0 and 1 (column \"b\", line 3: \"2\"); to binarise "
       "it, add -bins 5."},
      {{"-l", "label", "-d", "/nonexistent/x.csv"},
       "open /nonexistent/x.csv: No such file or directory",
       "missing file"},
      {{"-l", "nolabel", "-d", kSmall},
       "Invalid CSV: no label column \"nolabel\"; did you mean \"label\"?",
       "missing label column"},
      // Options that would be ignored without a word.
      {{"-l", "label", "-d", kSmall, "-report", "/nonexistent/r.txt"},
       "-report needs -test: the report is of the -test table.",
       "-report without -test"},
      {{"-l", "label", "-d", kSmall, "-ignore", "b,label"},
       "-ignore names the label column \"label\".",
       "-ignore of the label column"},
      {{"-l", "label", "-d", kSmall, "-w", "a", "-ignore", "a"},
       "-ignore names the weight column \"a\" of -w.",
       "-ignore of the weight column"},
      {{"-l", "label", "-d", kSmall, "-class-weight", "even"},
       "-class-weight must be none or balanced.",
       "an unknown class weighting"},
  };
  for (const Case& c : cases) {
    Outcome run = Start(c.args);
    EXPECT_EQ(run.status, 1) << c.why;
    EXPECT_EQ(run.out, "") << c.why;
    // One log line: the local date and time, a blank, the message; the hint in a second.
    const std::string line = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^\n]*\n";
    EXPECT_THAT(run.err, MatchesRegex(c.hint.empty() ? line : line + line)) << c.why;
    EXPECT_THAT(run.err, HasSubstr(" " + c.message + "\n")) << c.why;
    if (!c.hint.empty()) {
      EXPECT_THAT(run.err, ::testing::EndsWith(" " + c.hint + "\n")) << c.why;
    }
  }
}

TEST_P(OptionsTest, ReadsStandardInputWithoutDOrWithDash) {
  // The loop takes its element type from the first list, which is why that one is spelled out; a
  // bare brace list such as the second gives no type to deduce.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-l", "label"}, {"-l", "label", "-d", "-"}}) {
    // The complaint about non-binary data can only come from the piped table, so this shows that
    // standard input was really read and not merely tolerated.
    Outcome bad = Start(args, kNonBinary);
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("Invalid CSV: Only binarized data are supported."));
    Outcome good = Start(args, kSmall);
    EXPECT_EQ(good.status, 0) << good.err;
  }
}

TEST_P(OptionsTest, HelpListsTheOptionsAndExitsZero) {
  for (const char* help : {"-h", "-help", "--help"}) {
    Outcome run = Start({help});
    EXPECT_EQ(run.status, 0) << help;
    // Help goes to standard error even though the status is 0, so a pipe fed by the program
    // receives nothing.
    EXPECT_EQ(run.out, "") << help;
    EXPECT_THAT(run.err, HasSubstr("Usage of ")) << help;
    EXPECT_THAT(run.err, HasSubstr("  -l string\n    \tName of the label column.\n"));
    EXPECT_THAT(run.err,
                HasSubstr("  -t duration\n    \tTime limit for searching each rule. (default 1s)"));
  }
}

// A syntax error is the complaint and a pointer to -h, not the whole option listing.
TEST_P(OptionsTest, ParserErrorsExitTwoWithTheComplaintAlone) {
  // Status 2 is for command lines that cannot be parsed, status 1 for values that parse but are
  // refused. For example "-t 5" has no unit and ends with 2 here, while "-t -1s" is a proper
  // duration and ends with 1 in OutOfRangeValuesAreRejected.
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{"-l"}, "flag needs an argument: -l"},
      {{"-l", "label", "-k", "abc"}, "invalid value \"abc\" for flag -k: parse error"},
      {{"-l", "label", "-t", "5"}, "invalid value \"5\" for flag -t: parse error"},
      {{"-l", "label", "-pos", "x"}, "invalid value \"x\" for flag -pos: parse error"},
      {{"-bin", "5", "-l", "label"}, "unknown option -bin; did you mean -bins?"},
      {{"-l", "label", "-x", "1"}, "unknown option -x"},
      // A file named without -d, before or after the options, or after "--".
      {{kSmall, "-l", "label"}, "unexpected argument \"" + kSmall + "\" (use -d FILE)"},
      {{"-l", "label", kSmall}, "unexpected argument \"" + kSmall + "\" (use -d FILE)"},
      {{"-l", "label", "-d", kSmall, "extra", "-x"}, "unexpected argument \"extra\" (use -d FILE)"},
      {{"-l", "label", "--", kSmall}, "unexpected argument \"" + kSmall + "\" (use -d FILE)"},
  };
  for (const Case& c : cases) {
    // A valid table waits on standard input, so a program that overlooked a stray file name would
    // have data to learn from and would show up by its status instead of failing for lack of
    // input.
    Outcome run = Start(c.args, kSmall);
    EXPECT_EQ(run.status, 2) << c.complaint;
    EXPECT_EQ(run.out, "") << c.complaint;
    // Comparing the whole text rules out a time stamp, the option listing and a second complaint:
    // with "extra" followed by "-x", just "extra" is reported. The program is named by the same
    // path it was started with.
    EXPECT_EQ(run.err,
              c.complaint + "\nRun \"" + GetParam().binary + " -h\" for the list of options.\n");
  }
}

TEST_P(OptionsTest, EditionOptionTables) {
  Outcome help = Start({"-h"});
  if (GetParam().f1) {
    EXPECT_THAT(help.err, HasSubstr("  -p int\n    \tParallelism. (default 8)\n"));
    EXPECT_THAT(help.err, HasSubstr("  -k int\n    \tMax number of rules. (default 32)\n"));
    EXPECT_THAT(help.err, HasSubstr("  -iter int\n    \tLocal search max iters.\n"));
    EXPECT_THAT(help.err,
                HasSubstr("  -fac float\n    \tFactor added to g in GreedyRatioExtend\n"));
    // Options of one edition must be missing from the help of the other, so adding an option to
    // both means changing these negative checks too.
    EXPECT_THAT(help.err, Not(HasSubstr("  -walk ")));
    Outcome run = Start({"-l", "label", "-d", kSmall, "-iter", "3", "-fac", "0.5"});
    EXPECT_EQ(run.status, 0) << run.err;
  } else {
    // The newline straight after "Parallelism." matters: it proves that no default is shown, where
    // the other branch expects "(default 8)".
    EXPECT_THAT(help.err, HasSubstr("  -p int\n    \tParallelism.\n"));
    EXPECT_THAT(help.err, HasSubstr("  -k int\n    \tMax number of rules. (default 16)\n"));
    EXPECT_THAT(help.err, Not(HasSubstr("-iter")));
    EXPECT_THAT(help.err, HasSubstr("  -walk string\n    \tWith -e: the order the exact search"));
    EXPECT_THAT(help.err, HasSubstr("  -beam-width int\n    \tWith -walk beam:"));
    // An option the edition lacks is a parser error, hence 2; the same arguments without -fac are
    // part of the accepted run in the branch above.
    EXPECT_EQ(Start({"-l", "label", "-d", kSmall, "-iter", "3"}).status, 2);
  }
  EXPECT_THAT(help.err, HasSubstr("  -o string\n    \tOutput format. h: human readable rule set; "
                                  "i: itemsets; json: the model document. (default \"h\")\n"));
  EXPECT_THAT(help.err, HasSubstr("  -complex float\n    \tComplexity penalty. (default 0.1)\n"));
}

TEST_P(OptionsTest, OutOfRangeValuesAreRejected) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // empty: accepted
    // With "-e -1", for instance, one program must stop with status 1 and the message, and the
    // other must finish with status 0.
    bool coverage_only;   // the F1 edition accepts the value
  } cases[] = {
      {{"-p", "-1"}, "-p must not be negative.", false},
      {{"-k", "-1"}, "-k must not be negative.", false},
      {{"-t", "-1s"}, "-t must not be negative.", false},
      {{"-budget", "-1ms"}, "-budget must not be negative.", false},
      {{"-b", "-2"}, "-b must not be negative.", false},
      {{"-bins", "0"},
       "-bins must be at least 1 (leave it out for a table of 0/1 features).",
       false},
      {{"-v", "3"}, "-v must be 0, 1 or 2.", false},
      {{"-v", "-1"}, "-v must be 0, 1 or 2.", false},
      {{"-e", "-1"}, "-e must not be negative.", true},
      {{"-pos", "0"}, "-pos must be greater than 0.", true},
      {{"-pos", "-1"}, "-pos must be greater than 0.", true},
      {{"-neg", "-0.5"}, "-neg must not be negative.", true},
      {{"-complex", "-0.1"}, "-complex must not be negative.", true},
      {{"-diverse", "-1e-9"}, "-diverse must not be negative.", true},
      // Values whose counts would overflow (signed overflow in doubled budgets and worker
      // counts) or that would start more threads than a process can have.
      {{"-p", "2147483647"}, "-p must be at most 1024.", false},
      {{"-p", "1025"}, "-p must be at most 1024.", false},
      {{"-k", "1073741824"}, "-k must be at most 1000000.", false},
      {{"-b", "1000001"}, "-b must be at most 1000000.", false},
      {{"-e", "2147483647"}, "-e must be at most 1000000.", true},
      {{"-t", "2562047h"}, "", false},
      {{"-complex", "0", "-e", "1"}, "", false},
      {{"-neg", "0", "-diverse", "0", "-k", "0", "-t", "0s", "-p", "0"}, "", false},
      {{"-c", "-1", "-r", "-1"}, "", false},
      {{"-budget", "0s"}, "", false},
      {{"-budget", "2562047h"}, "", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The common options go after those of the case, and a default -d or -l in a case would be
    // given twice.
    args.insert(args.end(), {"-l", "label", "-d", kSmall});
    Outcome run = Start(args);
    // Failure texts are built from the first two arguments, so every case needs at least an option
    // and its value; longer cases are named by their first pair.
    std::string what = c.args[0] + " " + c.args[1];
    // An accepted value has to carry the whole run to status 0, not just pass the check, which is
    // how the extreme values are shown to cause no failure later on.
    if (c.message.empty() || (c.coverage_only && GetParam().f1)) {
      EXPECT_EQ(run.status, 0) << what << ": " << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_EQ(run.out, "") << what;
    EXPECT_THAT(run.err, HasSubstr(" " + c.message + "\n")) << what;
  }
}

// The log lines without their time stamps.
std::vector<std::string> Messages(const std::string& err) {
  // A stamp such as "2000/01/01 00:00:00 " takes 10 + 1 + 8 + 1 = 20 characters. substr throws
  // std::out_of_range on a shorter line, so this is only for text made up of dated log lines, not
  // for the undated report of -test or the parser errors.
  std::vector<std::string> messages;
  for (const std::string& line : cmdtest::Lines(err)) messages.push_back(line.substr(20));
  return messages;
}

// -v 2 is the default log; -v 1 keeps the stages and summaries; -v 0 and -quiet keep only the
// warnings. The result is the same whatever the verbosity.
TEST_P(OptionsTest, VerbosityChoosesTheLogLines) {
  const std::vector<std::string> base = {"-d", kUnlabelledRow, "-l", "label", "-p", "1"};
  const auto run = [&](std::vector<std::string> extra) {
    // The extra options are taken by value and the common ones inserted in front, so base stays
    // unchanged from one call to the next.
    extra.insert(extra.begin(), base.begin(), base.end());
    Outcome r = Start(extra);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  };
  const Outcome full = run({});
  const std::string warning =
      "Ignored 1 rows whose label in column \"label\" is neither 1 nor 0: \"?\".";
  const std::vector<std::string> all = Messages(full.err);
  EXPECT_THAT(all, ::testing::Contains(warning));
  EXPECT_THAT(all, ::testing::Contains(::testing::StartsWith("---> [DistortedGreedy] ")));
  // Only the number of lines is compared, because lines such as "Elapsed: " hold timings that
  // differ between two runs.
  EXPECT_EQ(Messages(run({"-v", "2"}).err).size(), all.size());

  const Outcome stages = run({"-v", "1"});
  EXPECT_EQ(stages.out, full.out);
  const std::vector<std::string> kept = Messages(stages.err);
  EXPECT_THAT(kept, ::testing::Contains(warning));
  // The file has four labelled or unlabelled rows, yet the counts add up to 2 + 1 = 3: the row
  // labelled "?" is left out of the data as well as warned about.
  EXPECT_THAT(kept, ::testing::Contains(::testing::StartsWith("Dataset: #pos=2 #neg=1 ")));
  EXPECT_THAT(kept, ::testing::Contains(::testing::StartsWith("===> Done. Elapsed: ")));
  EXPECT_THAT(kept, ::testing::Not(::testing::Contains(::testing::StartsWith("---> [Distorted"))));
  EXPECT_LT(kept.size(), all.size());

  for (const char* quiet : {"-quiet", "-v=0"}) {
    const Outcome r = run({quiet});
    EXPECT_EQ(r.out, full.out) << quiet;
    // Comparing the whole list demands the warning and nothing else, so a single stage line that
    // slips through fails the case.
    EXPECT_EQ(Messages(r.err), std::vector<std::string>{warning}) << quiet;
  }
}

// The report of -test is no log line: -quiet keeps it on standard error, -report FILE moves
// it to the file.
TEST_P(OptionsTest, TheTestReportSurvivesQuietAndGoesToReport) {
  // One file per program: ctest runs the two programs' cases side by side.
  const std::string report = ::testing::TempDir() + "options_test_report_" +
                             std::filesystem::path(GetParam().binary).filename().string() + ".txt";
  const std::vector<std::string> base = {"-d", kSmall, "-l", "label", "-test", kSmall};
  std::vector<std::string> quiet = base;
  quiet.push_back("-quiet");
  const Outcome on_stderr = Start(quiet);
  EXPECT_EQ(on_stderr.status, 0) << on_stderr.err;
  EXPECT_THAT(on_stderr.err, ::testing::StartsWith("maximised objective "));
  EXPECT_THAT(on_stderr.err, HasSubstr("\ntrue positives "));

  std::vector<std::string> to_file = quiet;
  to_file.insert(to_file.end(), {"-report", report});
  const Outcome in_file = Start(to_file);
  EXPECT_EQ(in_file.status, 0) << in_file.err;
  EXPECT_EQ(in_file.err, "");
  EXPECT_EQ(cmdtest::ReadFile(report), on_stderr.err);
  EXPECT_EQ(in_file.out, on_stderr.out);
  std::remove(report.c_str());
}

// A spent budget ends the learning at once with what it has: here no rule, printed as an
// ordinary (empty) rule set; the log says where it stopped.
TEST_P(OptionsTest, SpentBudgetKeepsTheRulesFoundSoFar) {
  Outcome run = Start({"-budget", "1ns", "-l", "label", "-d", kSmall});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Obj: "));
  EXPECT_THAT(run.err, HasSubstr(" Run budget reached in DistortedGreedy: the rules found so far "
                                 "are kept, the rest of the learning and of the refinement is "
                                 "skipped.\n"));
  // The same command without -budget must not log the stop, which ties the message to the option
  // and not to the table.
  Outcome unlimited = Start({"-l", "label", "-d", kSmall});
  EXPECT_THAT(unlimited.err, Not(HasSubstr("Run budget reached")));
}

// Rows that weigh nothing in all leave nothing to learn: the learning refuses them in one
// line (weights are 32-bit floats, so 1e-46 is 0 too) instead of printing a model without
// rules.
TEST_P(OptionsTest, WeightlessClassesStopTheLearning) {
  struct Case {
    std::string table;
    std::string message;
  } cases[] = {
      {"a,b,w,label\n1,0,0,1\n0,1,1e-46,0\n1,1,0,1\n",
       "Every row weighs 0 by the weight column \"w\" (a weight below 1.4e-45 is 0 as a 32-bit "
       "float): there is nothing to learn.\n"},
      {"a,b,w,label\n1,0,0,1\n0,1,2,0\n1,1,0,1\n",
       "The positive class weighs 0 in all by the weight column \"w\""},
  };
  const std::string csv = ::testing::TempDir() + "options_test_weights_" +
                          std::filesystem::path(GetParam().binary).filename().string() + ".csv";
  for (const Case& c : cases) {
    std::ofstream(csv) << c.table;
    Outcome run = Start({"-l", "label", "-w", "w", "-d", csv});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(" " + c.message));
  }
  std::remove(csv.c_str());
}

// -class-weight balanced learns what a weight column of n / (2 * rows of the class) learns,
// times the rows' own weights; the 0/1 path and the binarised one alike. With one positive
// in eight rows, the unbalanced learning finds no rule worth its negatives.
TEST_P(OptionsTest, BalancedClassWeightIsTheWeightsItStandsFor) {
  const std::string dir = ::testing::TempDir() + "options_test_balanced_" +
                          std::filesystem::path(GetParam().binary).filename().string();
  const std::string plain = dir + "_plain.csv", weighted = dir + "_weighted.csv";
  // Row weights w; balanced multiplies the two positives' by 8 / 4 and the six negatives'
  // by 8 / 12.
  std::ofstream(plain) << "a,b,w,label\n1,0,1,1\n1,1,2,1\n1,0,1,0\n1,1,1,0\n0,1,3,0\n"
                          "0,0,1,0\n0,1,1,0\n0,0,1,0\n";
  std::ofstream(weighted) << "a,b,w,label\n1,0,2,1\n1,1,4,1\n1,0,0.6666667,0\n"
                             "1,1,0.6666667,0\n0,1,2,0\n0,0,0.6666667,0\n0,1,0.6666667,0\n"
                             "0,0,0.6666667,0\n";
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"-bins", "5"}}) {
    std::vector<std::string> balanced = {
        "-l", "label", "-w", "w", "-d", plain, "-p", "1", "-quiet", "-class-weight", "balanced"};
    std::vector<std::string> given = {"-l",     "label", "-w", "w",     "-d",
                                      weighted, "-p",    "1",  "-quiet"};
    balanced.insert(balanced.end(), extra.begin(), extra.end());
    given.insert(given.end(), extra.begin(), extra.end());
    Outcome with_option = Start(balanced);
    Outcome with_column = Start(given);
    EXPECT_EQ(with_option.status, 0) << with_option.err;
    EXPECT_THAT(with_option.out, HasSubstr("Rule 0:"));
    EXPECT_EQ(with_option.out, with_column.out);
  }
  std::remove(plain.c_str());
  std::remove(weighted.c_str());
}

// -cv-sample says what to sample for -cv; without -cv it changes nothing, which the log
// says, and the run goes on (model files that record it must still learn again).
TEST_P(OptionsTest, CvSampleWithoutCvIsAWarning) {
  Outcome run = Start({"-l", "label", "-d", kSmall, "-cv-sample", "10", "-quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Messages(run.err),
            std::vector<std::string>{
                "-cv-sample changes nothing without -cv: no cross-validation runs."});
  EXPECT_THAT(run.out, HasSubstr("Obj: "));
}

// The checks let -complex 0 through; without -e, tarvel's heuristic rule construction then
// stops the run, while the exact search (and vemmet, which picks its own weights) runs on.
TEST_P(OptionsTest, ZeroComplexityStopsOnlyTheHeuristicConstruction) {
  Outcome run = Start({"-complex", "0", "-l", "label", "-d", kSmall});
  if (GetParam().f1) {
    EXPECT_EQ(run.status, 0) << run.err;
    return;
  }
  // The value passed the range checks, which would have ended with status 1; this stop comes
  // later, from the rule construction, and has a status of its own. Standard output must still be
  // empty.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("BetaComplex should be greater than 0.\n"));
}

// A model whose rules cover almost none of the positive training rows, or no rule at all, is
// little better than predicting the other class everywhere: the log says so and names the
// remedy, but only when an option newer than the programs' fixed messages is in effect.
TEST(FewPositivesTest, AWarningOnlyWithTheNewerOptions) {
  const std::string dir = ::testing::TempDir() + "options_test_few_";
  // a picks out one of the three positives; b the other two, among thirty negatives.
  const std::string few = dir + "few.csv";
  {
    std::ofstream out(few);
    out << "a,b,label\n";
    for (int i = 0; i < 100; ++i)
      out << (i == 0) << "," << (i == 1 || i == 2 || (i >= 3 && i < 33)) << "," << (i < 3) << "\n";
  }
  // hit marks every yes and as many no: its rule gains as many positives as it costs
  // negatives, so that only balanced weights learn it.
  const std::string rare = dir + "rare.csv";
  {
    std::ofstream out(rare);
    out << "hit,odd,label\n";
    for (int i = 0; i < 400; ++i)
      out << (i < 16) << "," << i % 2 << "," << (i < 8 ? "yes" : "no") << "\n";
  }
  const std::string covers_one =
      "Warning: the rules cover 1 of the 3 training rows of the positive class \"1\": the model "
      "describes almost none of them; try -class-weight balanced.";
  const std::string no_rule =
      "Warning: the model has no rule: it predicts \"no\" for every row; with 8 training rows of "
      "the positive class \"yes\", try -class-weight balanced.";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> messages;
  } cases[] = {
      {{"-d", few, "-k", "1", "-bins", "2", "-cuts", "ranked"}, {covers_one}},
      {{"-d", few, "-k", "1", "-select", "best"}, {covers_one}},
      {{"-d", few, "-k", "1", "-bins", "2"}, {}},
      {{"-d", few, "-k", "1"}, {}},
      {{"-d", rare, "-positive", "yes", "-select", "best"}, {no_rule}},
      {{"-d", rare, "-positive", "yes"}, {}},
      {{"-d", rare, "-positive", "yes", "-class-weight", "balanced"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-l", "label", "-p", "1", "-quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome run = RunProgram(cmdtest::kTarvel.binary, args, kTimeout);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, 0) << what << run.err;
    EXPECT_EQ(Messages(run.err), c.messages) << what;
  }
  std::remove(few.c_str());
  std::remove(rare.c_str());
}

// -recommended stands for its program's options, read before those given, which win; the
// model file records them with it, so that the file's options learn the same model again.
TEST_P(OptionsTest, RecommendedIsTheOptionsItStandsFor) {
  const std::string dir = ::testing::TempDir() + "options_test_recommended_" +
                          std::filesystem::path(GetParam().binary).filename().string();
  const std::string csv = dir + ".csv", model = dir + ".json";
  std::ofstream(csv) << "x,c,label\n1,a,1\n2,a,1\n3,b,1\n4,a,1\n5,b,0\n6,b,0\n7,a,0\n8,b,0\n"
                        "9,b,0\n10,a,0\n11,a,1\n12,b,0\n";
  const Outcome help_run = Start({"-h"});
  const std::string help = help_run.out + help_run.err;
  const size_t at = help.find("measured best for " + std::string(GetParam().name) + ": ");
  ASSERT_NE(at, std::string::npos) << help;
  const size_t from = help.find(": ", at) + 2;
  std::vector<std::string> stands_for;
  std::istringstream words(help.substr(from, help.find(" (options given", from) - from));
  for (std::string word; words >> word;) stands_for.push_back(word);
  ASSERT_FALSE(stands_for.empty());
  const std::vector<std::string> base = {"-l", "label", "-d", csv, "-p", "1", "-quiet", "-v", "0"};
  const auto learn = [&](std::vector<std::string> args) {
    args.insert(args.begin(), base.begin(), base.end());
    Outcome run = Start(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  // vemmet draws a new seed each run, which only -r and -c read.
  std::vector<std::string> spelled = {"-recommended", "-save", model};
  const std::string recommended = learn(spelled);
  EXPECT_EQ(recommended, learn(stands_for));
  // A given option wins over the one -recommended stands for, wherever it stands.
  EXPECT_EQ(learn({"-bins", "3", "-recommended"}), learn({"-recommended", "-bins", "3"}));
  // Switched off, it stands for nothing.
  EXPECT_EQ(learn({"-recommended=0", "-bins", "3"}), learn({"-bins", "3"}));
  const std::string file = cmdtest::ReadFile(model);
  EXPECT_THAT(file, HasSubstr("\"recommended\": \"true\""));
  EXPECT_THAT(file, HasSubstr("\"cv\": \"5\""));
  // A label of several classes learns every class with quantile cuts, which were the more
  // accurate there, and the model file records them, unless -cuts is given.
  std::ofstream(csv) << "x,label\n1,a\n2,a\n3,a\n4,a\n5,b\n6,b\n7,b\n8,b\n9,c\n10,c\n"
                        "11,c\n12,c\n";
  learn(spelled);
  EXPECT_THAT(cmdtest::ReadFile(model), HasSubstr("\"cuts\": \"quantile\""));
  learn({"-recommended", "-cuts", "ranked", "-save", model});
  EXPECT_THAT(cmdtest::ReadFile(model), HasSubstr("\"cuts\": \"ranked\""));
  std::remove(csv.c_str());
  std::remove(model.c_str());
}

}  // namespace
