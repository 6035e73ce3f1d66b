// How the programs read the columns of a raw table with -bins: numeric columns with a few
// words in them, the texts that mean a missing cell, forced column kinds, left-out columns,
// readable cut points and quoted category values, through learning, the model file and
// rulemodel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/run_program.h"
#include "cmd/scratch_test.h"

namespace {

using cmdtest::Outcome;
using cmdtest::ReadFile;
using cmdtest::RunProgram;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::chrono::seconds kTimeout = std::chrono::minutes(5);

class RawColumnsTest : public cmdtest::ScratchTest<> {
 protected:
  // The prediction column of rulemodel predict on the rows, one entry per row.
  std::vector<std::string> Predictions(const std::string& rows) const {
    Outcome run =
        RunProgram(RULEMODEL_BIN, {"predict", "-m", Path("m.json"), "-d", rows}, kTimeout);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> predictions;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      const size_t comma = line.find(',');
      predictions.push_back(line.substr(comma + 1, line.find(',', comma + 1) - comma - 1));
    }
    return predictions;
  }
};

// Ages 21..60, positive above 40, and a few words where an age should be (negative rows).
std::string AgesCsv() {
  std::string csv = "age,y\n";
  for (int age = 21; age <= 60; ++age) csv += std::to_string(age) + (age > 40 ? ",1\n" : ",0\n");
  return csv + "unknown,0\n-,0\n";
}

TEST_F(RawColumnsTest, AFewWordsInANumericColumnCountAsMissingAndTheLogSaysSo) {
  Outcome run = RunProgram(TARVEL_BIN,
                           {"-d", Write("ages.csv", AgesCsv()), "-l", "y", "-bins", "1", "-na",
                            "unknown", "-save", Path("m.json")},
                           kTimeout);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("<=> age>40.5\n"));
  EXPECT_THAT(run.err, HasSubstr("Column \"age\": 1 cell that is not a number counts as "
                                 "missing: \"-\".\n"))
      << "-na unknown: a missing cell like NA, not worth a note";
  EXPECT_THAT(ReadFile(Path("m.json")), HasSubstr("\"missing\": [\n      \"unknown\"\n    ]"));
  // The test table writes its ages as decimals; a category "36" would never match "36.0".
  EXPECT_THAT(Predictions(Write("new.csv", "age\n36.0\n45.0\nunknown\n")),
              ElementsAre("0", "1", "0"));
}

// Learning with -ignore, with and without -bins, in both programs: the ignored columns hold
// what would stop the run (text in a 0/1 table, a row id), and the test table and the rows
// to predict do not have them.
TEST_F(RawColumnsTest, IgnoredColumnsAreNotReadNorNeededLater) {
  std::string csv = "id,x,note,y\n";
  for (int i = 0; i < 40; ++i)
    csv += "r" + std::to_string(i) + "," + (i % 2 ? "1,free text,1\n" : "0,,0\n");
  const std::string train = Write("train.csv", csv);
  const std::string test = Write("test.csv", "y,x\n1,1\n0,0\n");
  for (const char* binary : {TARVEL_BIN, VEMMET_BIN}) {
    for (const std::vector<std::string>& bins :
         std::vector<std::vector<std::string>>{{}, {"-bins", "2"}}) {
      std::vector<std::string> args = {"-d",       train,   "-l", "y",     "-ignore",
                                       " note,id", "-test", test, "-save", Path("m.json")};
      args.insert(args.end(), bins.begin(), bins.end());
      const std::string what = std::string(binary) + (bins.empty() ? "" : " -bins 2");
      Outcome run = RunProgram(binary, args, kTimeout);
      ASSERT_EQ(run.status, 0) << what << "\n" << run.err;
      EXPECT_THAT(run.out, HasSubstr("<=> x\n")) << what;
      EXPECT_THAT(ReadFile(Path("m.json")), Not(HasSubstr("\"id\""))) << what;
      EXPECT_THAT(Predictions(Write("new.csv", "x\n1\n0\n")), ElementsAre("1", "0")) << what;

      args[5] = "id,nope,note,nix";
      Outcome unknown = RunProgram(binary, args, kTimeout);
      EXPECT_EQ(unknown.status, 1) << what;
      EXPECT_THAT(unknown.err,
                  HasSubstr("no column \"nope\", \"nix\" in the table (named by -ignore)"))
          << what;
    }
  }
}

// A category value that starts with an operator is quoted in the rules; a model file that
// wrote it unquoted, as before, still loads.
TEST_F(RawColumnsTest, OperatorLikeCategoryValuesAreQuotedAndOldModelsLoad) {
  std::string csv = "savings,y\n";
  for (int i = 0; i < 20; ++i) csv += i % 2 ? ">=1000,1\n" : "<100,0\n";
  Outcome run = RunProgram(
      TARVEL_BIN, {"-d", Write("s.csv", csv), "-l", "y", "-bins", "1", "-save", Path("m.json")},
      kTimeout);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("<=> savings=\">=1000\"\n"));
  std::string model = ReadFile(Path("m.json"));
  for (size_t at; (at = model.find("savings=\\\"")) != std::string::npos;) {
    const size_t end = model.find("\\\"", at + 10);
    model = model.substr(0, at) + "savings=" + model.substr(at + 10, end - at - 10) +
            model.substr(end + 2);
  }
  ASSERT_THAT(model, HasSubstr("\"savings=>=1000\""));
  Write("m.json", model);
  Outcome shown = RunProgram(RULEMODEL_BIN, {"show", "-m", Path("m.json")}, kTimeout);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("<=> savings=\">=1000\"\n"));
}

TEST_F(RawColumnsTest, BadColumnChoicesStopWithOneLine) {
  const std::string ages = Write("ages.csv", AgesCsv());
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"-na", "x"}, "-na, -numeric, -categorical and -cuts need -bins.\n"},
      {{"-bins", "2", "-numeric", "age,wage,,tip"},
       "no column \"wage\", \"tip\" in the table (named by -numeric)\n"},
      {{"-bins", "2", "-numeric", "age", "-categorical", " age"},
       "column \"age\" is named by both -numeric and -categorical\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-d", ages, "-l", "y"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome run = RunProgram(TARVEL_BIN, args, kTimeout);
    EXPECT_EQ(run.status, 1) << c.want;
    EXPECT_THAT(run.err, HasSubstr(c.want));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace

// x = 1..40, positive above 20, beside a column the label does not follow. With -cuts label
// x is cut where the class changes and the other column not at all. Inside -cv each fold
// chooses its cuts from its own training rows: the fold that holds out x = 21 sees only 20
// and 22 around the change, cuts at 21 and misses that row, where cuts chosen from every row
// (held-out labels included) would have scored every fold perfectly.
TEST_F(RawColumnsTest, CutsFromTheLabelsAndNoHeldOutLabelChoosesOne) {
  std::string csv = "x,noise,y\n";
  for (int x = 1; x <= 40; ++x) {
    csv += std::to_string(x) + "," + std::to_string((x * 7919) % 97) + (x > 20 ? ",1\n" : ",0\n");
  }
  const std::string table = Write("t.csv", csv);
  Outcome plain = RunProgram(
      TARVEL_BIN,
      {"-d", table, "-l", "y", "-bins", "3", "-cuts", "label", "-save", Path("m.json"), "-quiet"},
      kTimeout);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "Rule 0: [1] [#pos=20 #neg=0] <=> x>20.5\nObj: 19.9\n");
  EXPECT_THAT(ReadFile(Path("m.json")), Not(HasSubstr("noise<=")));

  Outcome cv = RunProgram(TARVEL_BIN,
                          {"-d", table, "-l", "y", "-bins", "3", "-cuts", "label", "-cv", "5",
                           "-save", Path("cv.json"), "-quiet"},
                          kTimeout);
  ASSERT_EQ(cv.status, 0) << cv.err;
  // The fold of x = 21 (8 rows) scores 7/8 in every setting of the grid.
  EXPECT_THAT(ReadFile(Path("cv.json")), HasSubstr("0.875"));
}

// -cuts auto: the cross-validation tries quantile cuts and cuts from the labels, and the
// final learning binarises the table with the choice. x is 0 on most rows and the positives
// lie above 5000, which no quantile reaches, so the labels' cut is chosen; the table of x
// from 1 to 40 with its change at the median is cut as well by the quantiles, which win the
// tie.
TEST_F(RawColumnsTest, CrossValidationChoosesTheCuts) {
  std::string skewed = "x,y\n";
  for (int i = 0; i < 50; ++i) skewed += "0,0\n";
  for (int i = 1; i <= 5; ++i) skewed += std::to_string(100 * i) + ",0\n";
  for (int i = 0; i < 15; ++i) skewed += std::to_string(6000 + 200 * i) + ",1\n";
  std::string even = "x,y\n";
  for (int x = 1; x <= 40; ++x) even += std::to_string(x) + (x > 20 ? ",1\n" : ",0\n");
  for (const auto& [table, chosen] :
       {std::pair{skewed, "\"cuts\": \"label\""}, std::pair{even, "\"cuts\": \"quantile\""}}) {
    Outcome run = RunProgram(TARVEL_BIN,
                             {"-d", Write("t.csv", table), "-l", "y", "-bins", "3", "-cuts", "auto",
                              "-cv", "5", "-save", Path("m.json"), "-quiet"},
                             kTimeout);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(ReadFile(Path("m.json")), HasSubstr(chosen));
    EXPECT_THAT(run.out, HasSubstr("#neg=0]"));
  }
  // With a budget that no fold learning fits in, nothing is chosen: the quantile cuts the
  // table was binarised with are kept, and the model says so rather than "auto".
  Outcome unchosen = RunProgram(TARVEL_BIN,
                                {"-d", Write("t.csv", skewed), "-l", "y", "-bins", "3", "-cuts",
                                 "auto", "-cv", "5", "-budget", "1ns", "-save", Path("m.json")},
                                kTimeout);
  ASSERT_EQ(unchosen.status, 0) << unchosen.err;
  EXPECT_THAT(unchosen.err, HasSubstr("; the given settings are kept, with quantile cuts.\n"));
  EXPECT_THAT(ReadFile(Path("m.json")), HasSubstr("\"cuts\": \"quantile\""));
  Outcome without_cv = RunProgram(
      TARVEL_BIN, {"-d", Write("t.csv", even), "-l", "y", "-bins", "3", "-cuts", "auto"}, kTimeout);
  EXPECT_EQ(without_cv.status, 1);
  EXPECT_THAT(without_cv.err, HasSubstr("-cuts auto needs -cv"));
}

namespace {

// What would silently change the model or the predictions is said in a warning line.
TEST_F(RawColumnsTest, ColumnsAndCellsThatCountAsMissingAreWarnedAbout) {
  const std::string ages = Write("ages.csv", AgesCsv());
  // -na naming every value of a column leaves nothing of it: it is left out, with a word.
  std::string kinds = "age,kind,y\n";
  for (int age = 21; age <= 60; ++age) {
    kinds += std::to_string(age) + (age % 2 ? ",odd" : ",even") + (age > 40 ? ",1\n" : ",0\n");
  }
  Outcome emptied = RunProgram(TARVEL_BIN,
                               {"-d", Write("kinds.csv", kinds), "-l", "y", "-bins", "1", "-na",
                                "odd,even", "-save", Path("m.json"), "-quiet"},
                               kTimeout);
  ASSERT_EQ(emptied.status, 0) << emptied.err;
  EXPECT_THAT(emptied.err, HasSubstr(" Column \"kind\": -na names every value it holds, so every "
                                     "cell is missing; it is left out.\n"));
  EXPECT_THAT(ReadFile(Path("m.json")), Not(HasSubstr("\"name\": \"kind\"")));

  // Cells of a numeric column that are not numbers where a model is applied: the same note
  // as the learning's, from predict and eval alike.
  Outcome learnt = RunProgram(
      TARVEL_BIN, {"-d", ages, "-l", "y", "-bins", "1", "-save", Path("m.json"), "-quiet"},
      kTimeout);
  ASSERT_EQ(learnt.status, 0) << learnt.err;
  const std::string rows = Write("new.csv", "age,y\n\"45,5\",1\n50,1\n\"52,5\",1\nold,1\n");
  const std::string note =
      " Column \"age\": 3 cells that are not numbers count as missing: \"45,5\", \"52,5\", "
      "\"old\".\n";
  for (const char* command : {"predict", "eval"}) {
    Outcome run = RunProgram(RULEMODEL_BIN, {command, "-m", Path("m.json"), "-d", rows}, kTimeout);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(note)) << command;
  }
  Outcome tested = RunProgram(
      TARVEL_BIN, {"-d", ages, "-l", "y", "-bins", "1", "-test", rows, "-quiet"}, kTimeout);
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_THAT(tested.err, HasSubstr(" Test data:" + note));
  Outcome clean =
      RunProgram(RULEMODEL_BIN,
                 {"predict", "-m", Path("m.json"), "-d", Write("ok.csv", "age\n45\n")}, kTimeout);
  EXPECT_EQ(clean.err, "");
}

// A column of numbers with a placeholder word among them reads as categories; where that
// stops the run or leaves the column out, the message says how to read it as numbers.
TEST_F(RawColumnsTest, ACategoryColumnOfNumbersIsPointedToNumbers) {
  std::string placeholder = "m,y\n";
  std::string identifiers = "m,y\n";
  for (int i = 0; i < 2000; ++i) {
    placeholder += (i % 5 == 0 ? std::string("unknown") : std::to_string(i)) + "," +
                   std::to_string(i % 2) + "\n";
    identifiers += (i % 2 ? "u" : "") + std::to_string(i) + "," + std::to_string(i % 2) + "\n";
  }
  Outcome many = RunProgram(TARVEL_BIN,
                            {"-d", Write("p.csv", placeholder), "-l", "y", "-bins", "2"}, kTimeout);
  EXPECT_EQ(many.status, 1);
  EXPECT_THAT(many.err, HasSubstr(" Invalid CSV: column \"m\" has more than 1000 distinct values, "
                                  "too many to binarise; leave it out with -ignore m, or read it "
                                  "as numbers with -na unknown or -numeric m\n"));
  Outcome ids = RunProgram(
      TARVEL_BIN, {"-d", Write("i.csv", identifiers), "-l", "y", "-bins", "2", "-quiet"}, kTimeout);
  EXPECT_EQ(ids.status, 0) << ids.err;
  EXPECT_THAT(ids.err, HasSubstr("like a row identifier; it is left out (keep it as numbers with "
                                 "-numeric m, or with -categorical m).\n"));
}

}  // namespace

// A table saved by a data frame writes a float column's 12 as 12.0 and a bool column as
// True and False: the rows a model scores match its categories and its 0/1 columns by value,
// and so does a model file whose categories are spelt another way.
TEST_F(RawColumnsTest, RowsWrittenByADataFrameMatchCategoriesAndZeroOneColumnsByValue) {
  std::string csv = "code,flag,y\n";
  const char* codes[] = {"12", "7", "5"};
  for (int i = 0; i < 60; ++i) {
    const std::string code = codes[i % 3];
    const bool flag = (i / 3) % 2;
    csv += code + "," + (flag ? "1" : "0") + (code == "12" && flag ? ",1\n" : ",0\n");
  }
  Outcome run = RunProgram(TARVEL_BIN,
                           {"-d", Write("train.csv", csv), "-l", "y", "-bins", "1", "-categorical",
                            "code", "-save", Path("m.json")},
                           kTimeout);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_THAT(run.out, HasSubstr("<=> code=12 AND flag\n"));
  const std::string rows =
      Write("rows.csv", "code,flag\n12.0,True\n1.2e1,false\n7.0,TRUE\n12,1\n+12,true\n");
  EXPECT_THAT(Predictions(rows), ElementsAre("1", "0", "0", "1", "1"));

  // The same model as a file that spells the category 12.0, wherever it names it.
  std::string model = ReadFile(Path("m.json"));
  for (const std::string from : {"\"code=12\"", "\"value\": \"12\"", "\"12\",\n"}) {
    size_t at = model.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    for (; at != std::string::npos; at = model.find(from, at + from.size())) {
      model.insert(model.find("12", at) + 2, ".0");
    }
  }
  Write("m.json", model);
  EXPECT_THAT(Predictions(rows), ElementsAre("1", "0", "0", "1", "1"));
}
