// The way from a raw table to a saved model and its use: binarising, text labels and
// weights on the command line, the model file (-save, -o json), the test report (-test)
// and rulemodel's predict, eval and show. Counts are checked against an independent
// reading of the rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/printed_result.h"
#include "cmd/run_program.h"
#include "cmd/scratch_test.h"

namespace {

using cmdtest::kTarvel;
using cmdtest::kVemmet;
using cmdtest::Lines;
using cmdtest::Outcome;
using cmdtest::ParseFormatH;
using cmdtest::Printed;
using cmdtest::Program;
using cmdtest::ReadFile;
using cmdtest::RunProgram;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

constexpr std::chrono::seconds kTimeout = std::chrono::minutes(10);

// Approved exactly when income > 50 and the job is clerk or "farm, fishing"; blanks after
// the commas (a quoted field must start right after its comma), a quoted category with a
// comma, missing jobs and rows without a label.
std::string LoansCsv() {
  std::string csv = "id, income, job, decision, w\n";
  const char* jobs[] = {"clerk", "\"farm, fishing\"", "none", "?"};
  for (int i = 0; i < 80; ++i) {
    const int income = 10 + (i * 37) % 90;
    const char* job = jobs[i % 4];
    const bool approved = income > 50 && i % 4 < 2;
    const std::string label = i % 19 == 5 ? "" : approved ? "yes" : "no";
    csv += std::to_string(i) + ", " + std::to_string(income) + "," + job + ", " + label + ", " +
           (i % 3 == 0   ? "0"
            : i % 3 == 1 ? "0.5"
                         : "1.25") +
           "\n";
  }
  return csv;
}

class ModelWorkflowTest : public cmdtest::ScratchTest<> {
 protected:
  // tarvel on the loans table (LoansCsv, written as loans.csv) with its text labels
  // binarised, the extra arguments after the common ones.
  Outcome LearnLoans(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {
        "-d", Write("loans.csv", LoansCsv()), "-l", "decision", "-bins", "3", "-positive", "yes"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(TARVEL_BIN, args, kTimeout);
  }

  static Outcome Tool(const std::vector<std::string>& args) {
    return RunProgram(RULEMODEL_BIN, args, kTimeout);
  }
};

// The four cells of every column of a report, by row name ("true positives", ...).
std::map<std::string, std::vector<std::string>> ReportCells(const std::string& text) {
  std::map<std::string, std::vector<std::string>> cells;
  for (const std::string& line : Lines(text)) {
    for (const char* name : {"true positives", "false positives", "false negatives",
                             "true negatives", "accuracy", "F1"}) {
      if (!line.starts_with(name)) continue;
      std::istringstream rest(line.substr(std::string(name).size()));
      for (std::string v; rest >> v;) cells[name].push_back(v);
    }
  }
  return cells;
}

// One line of predict's output: row number, prediction, firing rules.
struct Prediction {
  int row = 0;
  bool positive = false;
  std::vector<int> rules;
};

// positive: how the prediction of a positive row reads (the positive label when the model
// has one).
std::vector<Prediction> ParsePredictions(const std::string& out,
                                         const std::string& positive = "1") {
  std::vector<std::string> lines = Lines(out);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  EXPECT_EQ(lines[0], "row,prediction,rules");
  std::vector<Prediction> predictions;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields = cmdtest::SplitCommas(lines[i]);
    EXPECT_EQ(fields.size(), 3u) << lines[i];
    if (fields.size() != 3) continue;
    Prediction p{std::stoi(fields[0]), fields[1] == positive, {}};
    std::istringstream rules(fields[2]);
    for (std::string id; std::getline(rules, id, ';');) p.rules.push_back(std::stoi(id));
    EXPECT_EQ(p.positive, !p.rules.empty()) << lines[i];
    predictions.push_back(p);
  }
  return predictions;
}

// ---------------------------------------------------------------------------------------
// Round trip on the shared splits: learn with -save and -test, then apply the model to the
// same rows and to the test rows.

struct SplitCase {
  Program program;
  std::string dataset;
  bool negate = false;  // with -negate 1: the model must apply the negated features too
};

class SharedRoundTripTest : public ModelWorkflowTest,
                            public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SharedRoundTripTest, PredictAndEvalReproduceTheTrainingCountsAndScoreTheTestRows) {
  const SplitCase& c = GetParam();
  const std::string train = SHARED_DATA_DIR "/" + c.dataset + ".train.csv";
  const std::string test = SHARED_DATA_DIR "/" + c.dataset + ".test.csv";
  const std::string model = Path("model.json");
  const std::string k = c.dataset == "adult" ? "4" : "8";
  Outcome learnt = RunProgram(c.program.binary,
                              {"-d", train, "-l", "label", "-p", "2", "-t", "100ms", "-k", k,
                               "-save", model, "-test", test, "-negate", c.negate ? "1" : "0"},
                              kTimeout);
  ASSERT_EQ(learnt.status, 0) << learnt.err;
  const Printed printed = ParseFormatH(learnt.out);
  // The model file names the program that learnt it.
  EXPECT_THAT(cmdtest::ReadFile(model),
              HasSubstr(std::string("\"program\": \"") + c.program.name + "\""));

  // Each rule's #pos and #neg, recounted from the rules that predict says fire.
  Outcome predicted = Tool({"predict", "-m", model, "-d", train});
  ASSERT_EQ(predicted.status, 0) << predicted.err;
  const std::vector<Prediction> predictions = ParsePredictions(predicted.out);
  const cmdtest::Table rows = cmdtest::ReadTable(train, "label");
  ASSERT_EQ(predictions.size(), rows.rows.size());
  std::vector<int> pos(printed.rules.size()), neg(printed.rules.size());
  int true_pos = 0, false_pos = 0;
  for (size_t r = 0; r < predictions.size(); ++r) {
    EXPECT_EQ(predictions[r].row, static_cast<int>(r + 1));
    for (int i : predictions[r].rules) (rows.positive[r] ? pos[i] : neg[i])++;
    if (predictions[r].positive) (rows.positive[r] ? true_pos : false_pos)++;
  }
  for (size_t i = 0; i < printed.rules.size(); ++i) {
    EXPECT_EQ(pos[i], printed.rules[i].pos) << "rule " << i;
    EXPECT_EQ(neg[i], printed.rules[i].neg) << "rule " << i;
  }

  // The training column of -test's report is what eval finds on the training rows, and its
  // test column what eval finds on the test rows.
  const auto report = ReportCells(learnt.err);
  Outcome on_train = Tool({"eval", "-m", model, "-d", train});
  Outcome on_test = Tool({"eval", "-m", model, "-d", test});
  ASSERT_EQ(on_train.status, 0) << on_train.err;
  ASSERT_EQ(on_test.status, 0) << on_test.err;
  const auto train_cells = ReportCells(on_train.out);
  const auto test_cells = ReportCells(on_test.out);
  for (const auto& [name, values] : report) {
    ASSERT_EQ(values.size(), 2u) << name;
    EXPECT_THAT(train_cells.at(name), ElementsAre(values[0])) << name;
    EXPECT_THAT(test_cells.at(name), ElementsAre(values[1])) << name;
  }
  EXPECT_EQ(report.at("true positives")[0], std::to_string(true_pos));
  EXPECT_EQ(report.at("false positives")[0], std::to_string(false_pos));

  // The test column, counted here from predict's lines and the test labels.
  Outcome test_predicted = Tool({"predict", "-m", model, "-d", test});
  const std::vector<Prediction> test_predictions = ParsePredictions(test_predicted.out);
  const cmdtest::Table test_rows = cmdtest::ReadTable(test, "label");
  ASSERT_EQ(test_predictions.size(), test_rows.rows.size());
  int cells[2][2] = {};
  for (size_t r = 0; r < test_rows.rows.size(); ++r) {
    cells[test_rows.positive[r]][test_predictions[r].positive]++;
  }
  EXPECT_EQ(report.at("true positives")[1], std::to_string(cells[1][1]));
  EXPECT_EQ(report.at("false positives")[1], std::to_string(cells[0][1]));
  EXPECT_EQ(report.at("false negatives")[1], std::to_string(cells[1][0]));
  EXPECT_EQ(report.at("true negatives")[1], std::to_string(cells[0][0]));

  // show prints the rules as the learning run did.
  Outcome shown = Tool({"show", "-m", model});
  EXPECT_EQ(shown.out, learnt.out);
}

std::vector<SplitCase> SplitCases() {
  std::vector<SplitCase> cases;
  for (const std::string& d : cmdtest::SharedTrainSets()) {
    for (const Program& p : cmdtest::kLearners) cases.push_back({p, d});
  }
  for (const char* d : {"tic-tac-toe", "house-votes"}) {
    for (const Program& p : cmdtest::kLearners) cases.push_back({p, d, /*negate=*/true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Datasets, SharedRoundTripTest, ::testing::ValuesIn(SplitCases()),
                         [](const auto& info) {
                           std::string name = std::string(info.param.program.name) + "_" +
                                              info.param.dataset +
                                              (info.param.negate ? "_negate" : "");
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// ---------------------------------------------------------------------------------------
// Raw rows: numbers, categories, text labels, weights and missing cells.

TEST_F(ModelWorkflowTest, TextLabelsNeedThePositiveValue) {
  const std::string csv = Write("loans.csv", LoansCsv());
  for (const Program& p : {kTarvel, kVemmet}) {
    Outcome stopped = RunProgram(p.binary, {"-d", csv, "-l", "decision", "-bins", "3"}, kTimeout);
    EXPECT_EQ(stopped.status, 1) << p.name;
    EXPECT_THAT(stopped.out, IsEmpty());
    EXPECT_THAT(stopped.err, HasSubstr("No row has the label 1 or 0 in column \"decision\"; it "
                                       "holds \"no\", \"yes\", \"\". Name the label of the "
                                       "positive rows with -positive VALUE."))
        << p.name;

    Outcome run = RunProgram(
        p.binary, {"-d", csv, "-l", "decision", "-bins", "3", "-positive", "yes", "-k", "4"},
        kTimeout);
    ASSERT_EQ(run.status, 0) << p.name << run.err;
    EXPECT_THAT(run.err, HasSubstr("Ignored 4 rows whose label in column \"decision\" is "
                                   "missing: \"\"."));
    EXPECT_THAT(run.out, HasSubstr("income>"));
    EXPECT_THAT(run.out, HasSubstr("job=")) << run.out;
  }
}

TEST_F(ModelWorkflowTest, WeightsWithZeroAndFractionalValues) {
  Outcome run = LearnLoans({"-w", "w", "-k", "4", "-save", Path("m.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string csv = Path("loans.csv");
  const Printed printed = ParseFormatH(run.out);
  ASSERT_FALSE(printed.rules.empty());
  double sum = 0;
  for (const auto& r : printed.rules) sum += r.pos + r.neg;
  EXPECT_NE(sum, static_cast<int>(sum)) << "weights 0.5 and 1.25 give fractional counts";
  // eval weighs the rows by the model's weight column, as the learning did.
  Outcome eval = Tool({"eval", "-m", Path("m.json"), "-d", csv});
  ASSERT_EQ(eval.status, 0) << eval.err;
  Outcome unweighted = LearnLoans({"-k", "4"});
  ASSERT_EQ(unweighted.status, 0);
  EXPECT_NE(unweighted.out, run.out);

  Outcome bad = RunProgram(TARVEL_BIN,
                           {"-d", Write("bad.csv", "a,w,y\n1,-2,1\n0,1,0\n"), "-l", "y", "-w", "w"},
                           kTimeout);
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("column \"w\": negative weight \"-2\""));
  EXPECT_THAT(bad.out, IsEmpty());
}

TEST_F(ModelWorkflowTest, JsonOutputIsTheModelFile) {
  Outcome saved = LearnLoans({"-k", "3", "-p", "1", "-save", Path("m.json")});
  Outcome printed = LearnLoans({"-k", "3", "-p", "1", "-o", "json"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  ASSERT_EQ(printed.status, 0) << printed.err;
  const std::string file = ReadFile(Path("m.json"));
  EXPECT_THAT(file, HasSubstr("\"format\": \"rule-set-model\""));
  EXPECT_THAT(file, HasSubstr("\"positive\": \"yes\""));
  EXPECT_THAT(file,
              HasSubstr("\"categories\": [\n          \"clerk\",\n          \"farm, fishing\""));
  // The option values differ only in -o and -save.
  std::string a = file, b = printed.out;
  for (std::string* doc : {&a, &b}) {
    *doc = std::regex_replace(*doc, std::regex("\"(o|save)\": \"[^\"]*\""), "");
  }
  EXPECT_EQ(a, b);
}

// -negate with -bins: every category gets its "!=" feature, numeric cuts none (they come in
// both directions already), and the model applies them to raw rows.
TEST_F(ModelWorkflowTest, NegatedCategoriesFromARawTable) {
  Outcome run = LearnLoans({"-k", "4", "-negate", "1", "-save", Path("m.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string file = ReadFile(Path("m.json"));
  for (const char* name : {"job!=clerk", "job!=farm, fishing", "job!=none"}) {
    EXPECT_THAT(file, HasSubstr("\"name\": \"" + std::string(name) + "\"")) << name;
  }
  EXPECT_THAT(file, Not(HasSubstr("income!=")));
  const std::string rows = Write("new.csv", "job,income\nclerk,95\nnone,95\n?,95\n");
  Outcome predicted = Tool({"predict", "-m", Path("m.json"), "-d", rows});
  ASSERT_EQ(predicted.status, 0) << predicted.err;
  const std::vector<Prediction> p = ParsePredictions(predicted.out, "yes");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(p[0].positive) << run.out;
  EXPECT_FALSE(p[1].positive) << run.out;
}

TEST_F(ModelWorkflowTest, PredictTakesRawRowsInAnyOrderWithoutTheLabel) {
  Outcome run = LearnLoans({"-k", "4", "-save", Path("m.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string rows = Write("new.csv", "job,extra,income\nclerk,x,95\nnone,x,95\nclerk,x,?\n");
  Outcome predicted = Tool({"predict", "-m", Path("m.json"), "-d", rows});
  ASSERT_EQ(predicted.status, 0) << predicted.err;
  const std::vector<Prediction> p = ParsePredictions(predicted.out, "yes");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(p[0].positive) << run.out;
  EXPECT_FALSE(p[1].positive);
  EXPECT_FALSE(p[2].positive) << "a missing income fails every income test";
  Outcome from_stdin = RunProgram(RULEMODEL_BIN, {"predict", "-m", Path("m.json")}, kTimeout, rows);
  EXPECT_EQ(from_stdin.out, predicted.out);

  Outcome eval = Tool({"eval", "-m", Path("m.json"), "-d", rows});
  EXPECT_EQ(eval.status, 1);
  EXPECT_THAT(eval.err, HasSubstr("no label column \"decision\""));
  EXPECT_THAT(eval.out, IsEmpty());
  Outcome relabelled =
      Tool({"eval", "-m", Path("m.json"), "-d", rows, "-l", "job", "-positive", "clerk"});
  EXPECT_EQ(relabelled.status, 0) << relabelled.err;
  EXPECT_THAT(relabelled.out, MatchesRegex("(.|\n)*true positives +1\n(.|\n)*"));
}

TEST_F(ModelWorkflowTest, BadModelsAndRowsAreOneLineWithNothingPrinted) {
  Outcome run = LearnLoans({"-k", "2", "-save", Path("m.json")});
  const std::string csv = Path("loans.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string good = ReadFile(Path("m.json"));
  const size_t rules = good.find("\"rules\"");
  ASSERT_NE(rules, std::string::npos);
  std::string bad_rule = good;
  bad_rule.insert(bad_rule.find("\"features\": [", rules) + 13, "999, ");
  struct Case {
    std::string model;  // file text; empty: no file
    std::vector<std::string> extra;
    std::string want;
  } cases[] = {
      {"", {}, "No such file or directory"},
      {"not json", {}, "not a model file: the text is not JSON"},
      {std::regex_replace(good, std::regex("\"version\": 1"), "\"version\": 7"),
       {},
       "model format version 7 is not supported"},
      {bad_rule, {}, "names feature 999"},
      // Hand-edited values: an option no command line takes, a count no learning makes.
      {std::regex_replace(good, std::regex("\"t\": \"[^\"]*\""), "\"t\": \"garbage\""),
       {},
       Path("case.json") +
           ": bad model file: options.t: must be a duration such as 500ms or 1m30s, not "
           "\"garbage\""},
      {std::regex_replace(good, std::regex("\"pos\": ([1-9])"), "\"pos\": -$1",
                          std::regex_constants::format_first_only),
       {},
       "bad model file: rules[0].pos: must not be negative"},
      {good, {"-d", Write("other.csv", "a,b\n1,0\n")}, "no column \"income\""},
  };
  for (const Case& c : cases) {
    const std::string path = Path("case.json");
    std::remove(path.c_str());
    if (!c.model.empty()) Write("case.json", c.model);
    for (const char* command : {"predict", "eval", "show"}) {
      if (command == std::string("show") && !c.extra.empty()) continue;
      std::vector<std::string> args = {command, "-m", path};
      if (command != std::string("show")) {
        const std::vector<std::string> rows =
            c.extra.empty() ? std::vector<std::string>{"-d", csv} : c.extra;
        args.insert(args.end(), rows.begin(), rows.end());
      }
      Outcome out = Tool(args);
      EXPECT_EQ(out.status, 1) << command << " " << c.want;
      EXPECT_THAT(out.err, HasSubstr(c.want)) << command;
      EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
      EXPECT_THAT(out.out, IsEmpty());
    }
  }
}

TEST_F(ModelWorkflowTest, CommandLineOfRulemodel) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string want;
  } cases[] = {
      {{}, 2, "Usage: rulemodel COMMAND"}, {{"train"}, 2, "unknown command \"train\""},
      {{"-h"}, 0, "predict -m MODEL"},     {{"predict"}, 1, "-m MODEL must be specified."},
      {{"show", "-d", "x.csv"}, 2, "-d"},  {{"predict", "-m"}, 2, "-m"},
      // A file named without -d is no silent read of standard input, and a complaint is one
      // line with a pointer to the options, not the whole listing.
      {{"predict", "-m", "m.json", "rows.csv"}, 2,
       "unexpected argument \"rows.csv\" (use -d FILE)\nRun \"rulemodel predict -h\" for its "
       "options.\n"},
  };
  for (const Case& c : cases) {
    Outcome out = Tool(c.args);
    EXPECT_EQ(out.status, c.status) << c.want;
    EXPECT_THAT(out.err, HasSubstr(c.want));
    EXPECT_THAT(out.out, IsEmpty());
  }
}

// The loans model with the negative label recorded as given, or not recorded at all.
std::string WithNegative(const std::string& model, const std::string& negative) {
  std::string text = std::regex_replace(model, std::regex("\n *\"negative\": [^\n]*"), "");
  if (negative.empty()) return text;
  return std::regex_replace(text, std::regex("(\"positive\": \"yes\",)"),
                            "$1\n    \"negative\": \"" + negative + "\",");
}

TEST_F(ModelWorkflowTest, PredictNamesRowsByAColumnAndPrintsLabels) {
  Outcome run = LearnLoans({"-k", "4", "-save", Path("m.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string rows =
      Write("new.csv", "id,job,income\n\"a,1\",clerk,95\nb,none,95\n\n#c,clerk,5\n");
  struct Case {
    std::string negative;  // recorded in the model; empty: none
    std::string out;
  } cases[] = {
      {"no", "id,prediction,rules\n\"a,1\",yes,1\nb,no,\n\"#c\",no,\n"},
      {"", "id,prediction,rules\n\"a,1\",yes,1\nb,not yes,\n\"#c\",not yes,\n"},
  };
  for (const Case& c : cases) {
    Write("case.json", WithNegative(ReadFile(Path("m.json")), c.negative));
    Outcome predicted = Tool({"predict", "-m", Path("case.json"), "-d", rows, "-id", "id"});
    ASSERT_EQ(predicted.status, 0) << predicted.err;
    EXPECT_EQ(predicted.out, c.out) << run.out;
  }
  // Without -id the rows are numbered: data rows from 1, the empty line not counted; in a raw
  // table a row may start with "#".
  Outcome numbered = Tool({"predict", "-m", Path("case.json"), "-d", rows});
  EXPECT_EQ(numbered.out, "row,prediction,rules\n1,yes,1\n2,not yes,\n3,not yes,\n");

  Outcome no_column = Tool({"predict", "-m", Path("m.json"), "-d", rows, "-id", "nope"});
  EXPECT_EQ(no_column.status, 1);
  EXPECT_THAT(no_column.err, HasSubstr("no column \"nope\" in the table"));
  EXPECT_THAT(no_column.out, IsEmpty());
}

// Rules: 0 income>52.5 AND job=farm, fishing (10 positives); 1 income>52.5 AND job=clerk (9).
TEST_F(ModelWorkflowTest, PredictExplainsEachRowByItsRulesOrTheClosestOne) {
  Outcome run = LearnLoans({"-k", "4", "-save", Path("m.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_THAT(run.out, HasSubstr("Rule 0: [9 13] [#pos=10 #neg=0]"));
  const std::string rows = Write("new.csv", "job,income\nclerk,95\nnone,95\nclerk,?\n");
  Outcome explained = Tool({"predict", "-m", Path("m.json"), "-d", rows, "-explain"});
  ASSERT_EQ(explained.status, 0) << explained.err;
  // The tie on the row of neither job goes to the more precise rule; the value with a comma
  // is quoted as a CSV field.
  EXPECT_EQ(explained.out,
            "row,prediction,rules,explanation\n"
            "1,yes,1,rule 1 fires\n"
            "2,no,,\"meets 1 of 2 conditions of rule 0; fails job=farm, fishing\"\n"
            "3,no,,meets 1 of 2 conditions of rule 1; fails income>52.5\n");
}

// Each rule's counts on the training rows are its training counts, weights included.
TEST_F(ModelWorkflowTest, EvalRulesReportsEachRuleBesideItsTrainingFigures) {
  Outcome run = LearnLoans({"-k", "4", "-w", "w", "-save", Path("m.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  Outcome csv =
      Tool({"eval", "-m", Path("m.json"), "-d", Path("loans.csv"), "-rules", "-o", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> lines = Lines(csv.out);
  ASSERT_GE(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0],
            "rule,conditions,train_pos,train_neg,train_precision,train_recall,pos,neg,coverage,"
            "precision,recall,text");
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = cmdtest::SplitCommas(lines[i]);
    ASSERT_GE(f.size(), 12u) << lines[i];
    EXPECT_EQ(f[0], std::to_string(i - 1));
    EXPECT_EQ(f[2], f[6]) << "positives: " << lines[i];
    EXPECT_EQ(f[3], f[7]) << "negatives: " << lines[i];
    EXPECT_EQ(f[4], f[9]) << "precision: " << lines[i];
    EXPECT_EQ(f[5], f[10]) << "recall: " << lines[i];
  }
  // A few new rows, one row each: every rule but the one that fires covers nothing.
  const std::string rows = Write("new.csv", "job,income,decision\nclerk,95,yes\nnone,95,no\n");
  Outcome table = Tool({"eval", "-m", Path("m.json"), "-d", rows, "-rules"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_THAT(table.out, HasSubstr("  text\n"));
  EXPECT_THAT(table.out,
              MatchesRegex("(.|\n)*\n1 +2 +[0-9.]+ +0 +1\\.0000 +[0-9.]+ +1 +0 +0\\.5000 "
                           "+1\\.0000 +1\\.0000  income>52\\.5 AND job=clerk\n(.|\n)*"));
}

TEST_F(ModelWorkflowTest, ReportWritesOnePageWithTheTestRowsWhenGiven) {
  Outcome run = LearnLoans({"-k", "4", "-save", Path("m.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  Outcome alone = Tool({"report", "-m", Path("m.json")});
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_THAT(alone.out, HasSubstr("<code>job=farm, fishing</code>"));
  EXPECT_THAT(alone.out, Not(HasSubstr("id=\"test\"")));
  Outcome written =
      Tool({"report", "-m", Path("m.json"), "-d", Path("loans.csv"), "-o", Path("page.html")});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_THAT(written.out, IsEmpty());
  EXPECT_THAT(ReadFile(Path("page.html")), HasSubstr("<table id=\"test\">"));
  const std::string unlabelled = Write("new.csv", "job,income\nclerk,95\n");
  Outcome refused = Tool({"report", "-m", Path("m.json"), "-d", unlabelled, "-o", Path("no.html")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("no label column \"decision\""));
  EXPECT_FALSE(std::ifstream(Path("no.html")).good()) << "no page for a failed report";
}

TEST_F(ModelWorkflowTest, EvalReportsForProgramsAndCountsWeights) {
  Outcome run = LearnLoans({"-k", "4", "-w", "w", "-save", Path("m.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string weighted = Path("loans.csv");
  const std::string unweighted =
      Write("plain.csv", "job,income,decision\nclerk,95,yes\nnone,95,no\nclerk,20,yes\n");
  Outcome text = Tool({"eval", "-m", Path("m.json"), "-d", weighted});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("\n" + std::string(16 + 14 - 7, ' ') + "weights\n"));
  // The model's weight column is not in this table: every row counts once.
  Outcome json = Tool({"eval", "-m", Path("m.json"), "-d", unweighted, "-o", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_THAT(json.out, MatchesRegex("\\{\n  \"rules\": [0-9]+,\n  \"literals\": [0-9]+,\n"
                                     "  \"counted\": \"rows\",\n"
                                     "  \"true_positives\": 1.0,\n  \"false_positives\": 0.0,\n"
                                     "  \"false_negatives\": 1.0,\n  \"true_negatives\": 1.0,\n"
                                     "  \"accuracy\": 0.6666666666666666,\n"
                                     "  \"precision\": 1.0,\n  \"recall\": 0.5,\n"
                                     "  \"f1\": 0.6666666666666666\n\\}\n"));
  Outcome csv = Tool({"eval", "-m", Path("m.json"), "-d", unweighted, "-o", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_THAT(csv.out, MatchesRegex("rules,literals,counted,true_positives,false_positives,"
                                    "false_negatives,true_negatives,accuracy,precision,recall,"
                                    "f1\n[0-9]+,[0-9]+,rows,1,0,1,1,0.6666666666666666,1,0.5,"
                                    "0.6666666666666666\n"));
  Outcome bad = Tool({"eval", "-m", Path("m.json"), "-d", unweighted, "-o", "xml"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("Unknown output format: \"xml\""));
  EXPECT_THAT(bad.out, IsEmpty());
}

// Scoring a table without a positive row warns (its recall and F1 mean nothing), in eval and
// in the -test report.
TEST_F(ModelWorkflowTest, ATableWithoutPositiveRowsIsWarnedAbout) {
  const std::string rows =
      Write("neg.csv", "job,income,decision\nclerk,20,no\nnone,95,maybe\nnone,95,no\n");
  const std::string warning =
      "No row of the table is positive (label \"yes\" in column \"decision\"); its labels are "
      "\"no\", \"maybe\".";
  Outcome run = LearnLoans({"-k", "4", "-save", Path("m.json"), "-test", rows});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Test data: " + warning + "\n"));
  Outcome eval = Tool({"eval", "-m", Path("m.json"), "-d", rows});
  ASSERT_EQ(eval.status, 0) << eval.err;
  EXPECT_THAT(eval.err, HasSubstr(warning + "\n"));
  Outcome with_positives = Tool({"eval", "-m", Path("m.json"), "-d", Path("loans.csv")});
  EXPECT_THAT(with_positives.err, Not(HasSubstr("No row of the table is positive")));
}

// Which of two columns of one name the rules should read cannot be told.
TEST_F(ModelWorkflowTest, AColumnTheRulesReadMustNotRepeat) {
  Outcome run = LearnLoans({"-k", "4", "-save", Path("m.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string rows =
      Write("twice.csv", "job,income,decision,income\nclerk,95,yes,20\nnone,95,no,95\n");
  for (const char* command : {"predict", "eval"}) {
    Outcome out = Tool({command, "-m", Path("m.json"), "-d", rows});
    EXPECT_EQ(out.status, 1) << command;
    EXPECT_THAT(out.err, HasSubstr("column \"income\" appears more than once in the table"));
    EXPECT_THAT(out.out, IsEmpty());
  }
  // A repeated column the rules do not read is no matter.
  const std::string other =
      Write("other.csv", "job,income,decision,x,x\nclerk,95,yes,1,2\nnone,95,no,1,2\n");
  EXPECT_EQ(Tool({"eval", "-m", Path("m.json"), "-d", other}).status, 0);
}

// The test file's label column is checked before learning; the columns the rules read once
// the rules are known, and only those.
TEST_F(ModelWorkflowTest, ATestFileNeedsItsLabelBeforeLearningAndTheRulesColumnsAfter) {
  Outcome no_label = LearnLoans({"-test", Write("test.csv", "id,job,income\n1,clerk,60\n")});
  EXPECT_EQ(no_label.status, 1);
  EXPECT_THAT(no_label.err, HasSubstr("test data: no label column \"decision\" in the table"));
  EXPECT_THAT(no_label.err, Not(HasSubstr("DistortedGreedy")));
  EXPECT_THAT(no_label.out, IsEmpty());

  Outcome no_income = LearnLoans({"-test", Write("test.csv", "id,job,decision\n1,clerk,yes\n")});
  EXPECT_EQ(no_income.status, 1);
  EXPECT_THAT(no_income.err, HasSubstr("test data: no column \"income\" in the table"));
  EXPECT_THAT(no_income.out, IsEmpty());

  // Neither the id nor the weight column is read by the rules.
  Outcome scored =
      LearnLoans({"-test", Write("test.csv", "job,income,decision\nclerk,60,yes\nnone,20,no\n")});
  EXPECT_EQ(scored.status, 0) << scored.err;
  EXPECT_THAT(scored.err, HasSubstr("true positives"));
}

}  // namespace

// The rows a model scores are read as its training table was: "#" starts a comment in a 0/1
// table and is data in a raw one; and a table of a header alone is a table of no rows.
TEST_F(ModelWorkflowTest, ScoredRowsAreReadLikeTheTrainingTable) {
  const std::string binary = Write("binary.csv", "a,b,label\n1,0,1\n1,1,1\n0,1,0\n0,0,0\n");
  Outcome learnt = RunProgram(TARVEL_BIN,
                              {"-d", binary, "-l", "label", "-k", "1", "-save", Path("bin.json"),
                               "-test", Write("t.csv", "a,b,label\n# a comment\n1,0,1\n")},
                              kTimeout);
  ASSERT_EQ(learnt.status, 0) << learnt.err;
  const std::string commented = Write("c.csv", "a,b\n# a comment\n1,0\n0,1\n");
  Outcome binary_rows = Tool({"predict", "-m", Path("bin.json"), "-d", commented});
  ASSERT_EQ(binary_rows.status, 0) << binary_rows.err;
  EXPECT_EQ(binary_rows.out, "row,prediction,rules\n1,1,0\n2,0,\n");

  ASSERT_EQ(LearnLoans({"-k", "4", "-save", Path("raw.json")}).status, 0);
  const std::string header_alone = Write("h.csv", "id,job,income\n");
  for (const std::string& model : {Path("bin.json"), Path("raw.json")}) {
    Outcome none = Tool({"predict", "-m", model, "-d",
                         model == Path("bin.json") ? Write("hb.csv", "a,b\n") : header_alone});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "row,prediction,rules\n");
  }
}
