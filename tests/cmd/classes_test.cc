// A label of several classes on the command line: the printed model grouped by class, the
// options that ask for it or refuse it, -test, and rulemodel's predict, eval and show on the
// model file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cmd/printed_result.h"
#include "cmd/run_program.h"
#include "cmd/scratch_test.h"

namespace {

using cmdtest::Lines;
using cmdtest::Outcome;
using cmdtest::RunProgram;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::chrono::seconds kTimeout = std::chrono::minutes(5);

// Each shape has its colour: red rows are round, green square, blue flat (the most rows);
// two green rows have no shape, so no rule covers them.
std::string ShapesCsv() {
  std::string csv = "shape,size,colour\n";
  const struct {
    const char* shape;
    const char* colour;
    int count;
  } groups[] = {
      {"round", "red", 6}, {"square", "green", 8}, {"", "green", 2}, {"flat", "blue", 12}};
  // Counts on across the groups, so sizes keep cycling through 0 to 4 and don't line up with a
  // colour. Round rows get 0, 1, 2, 3, 4, 0 and the first square row gets 1, which leaves shape as
  // the feature that separates the classes.
  int row = 0;
  for (const auto& g : groups) {
    for (int i = 0; i < g.count; ++i, ++row) {
      csv += std::string(g.shape) + "," + std::to_string(row % 5) + "," + g.colour + "\n";
    }
  }
  return csv;
}

class ClassesTest : public cmdtest::ScratchTest<> {
 protected:
  // Trains on the shapes table with `extra` appended to fixed options. Each call rewrites the same
  // file with the same content, so two calls in one test learn from identical rows.
  Outcome Learn(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {
        "-d", Write("shapes.csv", ShapesCsv()), "-l", "colour", "-bins", "2", "-p", "1", "-v", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(TARVEL_BIN, args, kTimeout);
  }
  static Outcome Tool(const std::vector<std::string>& args) {
    return RunProgram(RULEMODEL_BIN, args, kTimeout);
  }
};

TEST_F(ClassesTest, PrintedGroupedByClassInTheOrderApplied) {
  // A label of three values learns every class against the others without being asked.
  const Outcome each = Learn({});
  // Each objective is 0.1 below the positives its rule covers: 6 gives 5.9, 8 gives 7.9 and 12
  // gives 11.9. Feature numbers follow the shapes' alphabetical order: flat 0, round 1, square 2.
  // Green is the default although blue has more rows; the two rows without a shape are both green.
  ASSERT_EQ(each.status, 0) << each.err;
  EXPECT_THAT(
      Lines(each.out),
      ElementsAre(
          "Class \"red\" (6 rows):", "Rule 0: [1] [#pos=6 #neg=0] <=> shape=round", "Obj: 5.9",
          "Class \"green\" (10 rows):", "Rule 0: [2] [#pos=8 #neg=0] <=> shape=square", "Obj: 7.9",
          "Class \"blue\" (12 rows):", "Rule 0: [0] [#pos=12 #neg=0] <=> shape=flat", "Obj: 11.9",
          "Default: \"green\" (10 rows)",
          "Rows no rule covers: the class whose closest rule was nearly met mostly by rows of "
          "that class, else the default"));
  // In order, the most frequent class is the default and learns no rules.
  const Outcome ordered = Learn({"-multiclass", "ordered"});
  // Red (6) comes before green (10), and blue (12) is left as the default, so its rule for flat
  // disappears from the output.
  ASSERT_EQ(ordered.status, 0) << ordered.err;
  EXPECT_THAT(Lines(ordered.out),
              ElementsAre("Class \"red\" (6 rows):", "Rule 0: [1] [#pos=6 #neg=0] <=> shape=round",
                          "Obj: 5.9", "Class \"green\" (10 rows):",
                          "Rule 0: [2] [#pos=8 #neg=0] <=> shape=square", "Obj: 7.9",
                          "Default: \"blue\" (12 rows)"));
  // The same model in the itemset format: a rule is reduced to its feature number, so round prints
  // as 1 and square as 2, while the class headings and the default stay.
  const Outcome itemsets = Learn({"-o", "i", "-multiclass", "ordered"});
  EXPECT_THAT(Lines(itemsets.out),
              ElementsAre("Class \"red\" (6 rows):", "1", "5.9", "Class \"green\" (10 rows):", "2",
                          "7.9", "Default: \"blue\" (12 rows)"));
}

TEST_F(ClassesTest, OptionsThatCannotLearnEveryClass) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-multiclass", "all"}, "-multiclass must be each or ordered."},
      {{"-multiclass", "each", "-positive", "red"}, "-positive one against the rest"},
      {{"-cuts", "auto", "-cv", "2"},
       "-cuts auto chooses the cuts by the cross-validation of two classes"},
  };
  // These runs differ from a successful one by the listed options alone, so a failure comes from
  // them.
  for (const auto& c : cases) {
    const Outcome run = Learn(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  // Bypasses Learn, which passes -bins 2 on each run, because the error checked here is about
  // -bins being absent.
  const Outcome binary = RunProgram(
      TARVEL_BIN, {"-d", Write("t.csv", "a,y\n1,1\n0,0\n"), "-l", "y", "-multiclass", "each"},
      kTimeout);
  EXPECT_EQ(binary.status, 1);
  EXPECT_THAT(binary.err, HasSubstr("-multiclass needs -bins."));
}

TEST_F(ClassesTest, RulemodelAppliesTheModelFile) {
  const std::string model = Path("model.json");
  ASSERT_EQ(Learn({"-multiclass", "each", "-save", model}).status, 0);
  // r2 has green's shape but is labelled blue, which makes one wrong prediction. r3 has a shape
  // that training never saw, so no rule covers it.
  const std::string rows =
      Write("rows.csv",
            "id,shape,size,colour\nr1,round,1,red\nr2,square,2,blue\nr3,odd,1,green\n"
            "r4,flat,0,blue\n");
  const Outcome predict = Tool({"predict", "-m", model, "-d", rows, "-id", "id"});
  ASSERT_EQ(predict.status, 0) << predict.err;
  // r3 falls to green with its rule column empty, which tells a default apart from a prediction by
  // rule 0.
  EXPECT_THAT(Lines(predict.out), ElementsAre("id,prediction,rule,also", "r1,red,0,", "r2,green,0,",
                                              "r3,green,,", "r4,blue,0,"));
  // By hand: r2 is blue predicted green, the other three right.
  const Outcome eval = Tool({"eval", "-m", model, "-d", rows, "-o", "csv"});
  ASSERT_EQ(eval.status, 0) << eval.err;
  const std::vector<std::string> lines = Lines(eval.out);
  // A header and one line of figures; the 0.75 in it is three right rows out of four.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], ::testing::StartsWith("3,3,rows,4,0.75,"));
  const Outcome text = Tool({"eval", "-m", model, "-d", rows});
  // The matrix row of the actual blue rows, with columns in the order red, green, blue: none
  // predicted red, r2 predicted green, r4 predicted blue.
  EXPECT_THAT(text.out, ContainsRegex("\nblue +0 +1 +1\n"));
  // The model file must hold all that the training output prints, row counts and objectives
  // included, for the two texts to be equal.
  EXPECT_EQ(Tool({"show", "-m", model}).out, Learn({"-multiclass", "each"}).out);
  // One class against the rest makes no sense of a model that predicts three, so the option is
  // refused.
  const Outcome positive = Tool({"eval", "-m", model, "-d", rows, "-positive", "red"});
  EXPECT_EQ(positive.status, 1);
  EXPECT_THAT(positive.err, HasSubstr("predicts 3 classes"));
}

TEST_F(ClassesTest, RulemodelReadsTheRulesOfEveryClass) {
  const std::string model = Path("model.json");
  ASSERT_EQ(Learn({"-multiclass", "each", "-save", model}).status, 0);
  const std::string rows =
      Write("rows.csv",
            "id,shape,size,colour\nr1,round,1,red\nr2,square,2,blue\nr3,odd,1,green\n"
            "r4,flat,0,blue\n");
  // The rule of the best smoothed precision first: blue 13/14, green 9/10, red 7/8.
  const Outcome sql = Tool({"export", "-m", model, "-f", "sql"});
  // Smoothing adds 1 to the positives and 2 to the rows covered: blue (12 + 1) / (12 + 2), green
  // (8 + 1) / (8 + 2), red (6 + 1) / (6 + 2). The order matters because CASE takes the first WHEN
  // that holds. ELSE carries the default class.
  ASSERT_EQ(sql.status, 0) << sql.err;
  EXPECT_THAT(
      Lines(sql.out),
      ElementsAre("SELECT CASE", "  WHEN \"shape\" = 'flat'", "    THEN 'blue'",
                  "  WHEN \"shape\" = 'square'", "    THEN 'green'", "  WHEN \"shape\" = 'round'",
                  "    THEN 'red'", "  ELSE 'green'", "END AS prediction", "FROM \"data\";"));
  // The default class's rows are those no rule of another class takes.
  const Outcome green = Tool({"export", "-m", model, "-f", "pandas", "-class", "green"});
  // Blue's rule ranks above green's, so flat is excluded first. Red's ranks below, so it is only
  // asked where square fails. A shape of "odd" is not flat, not square and not round, so it is
  // selected as green by default, while "round" is not.
  EXPECT_EQ(green.out,
            "~(`shape` == \"flat\") & (`shape` == \"square\" | (~(`shape` == \"round\")))\n");
  const Outcome text = Tool({"show", "-m", model, "-o", "text"});
  // Precision here is the plain ratio, 6 / 6 = 1, not the smoothed one that ranks the rules, and
  // the classes stand in the model's order rather than by rank.
  EXPECT_THAT(Lines(text.out),
              ElementsAre(::testing::StartsWith("Predicts the class of the rule that holds"),
                          "Class red:", "Rule 0 (pos=6 neg=0 precision=1): shape = round",
                          "Class green:", "Rule 0 (pos=8 neg=0 precision=1): shape = square",
                          "Class blue:", "Rule 0 (pos=12 neg=0 precision=1): shape = flat",
                          "Default: green"));
  // A rule's positives are its class's rows: r2, blue, is green's negative.
  const Outcome report = Tool({"eval", "-m", model, "-d", rows, "-rules", "-o", "csv"});
  // Green's training recall is 8 / 10 because its two rows without a shape are missed. On the new
  // rows its rule covers only r2, so precision is 0 / 1, and recall is 0 because the one green
  // row, r3, is not covered. Blue's rule finds r4 but not r2, a recall of 1 / 2. Each rule covers
  // one row of four, a coverage of 0.25.
  EXPECT_THAT(Lines(report.out),
              ElementsAre("rule,class,conditions,train_pos,train_neg,train_precision,"
                          "train_recall,pos,neg,coverage,precision,recall,text",
                          "0,red,1,6,0,1,1,1,0,0.25,1,1,shape=round",
                          "1,green,1,8,0,1,0.8,0,1,0.25,0,0,shape=square",
                          "2,blue,1,12,0,1,1,1,0,0.25,1,0.5,shape=flat"));
  const Outcome explained = Tool({"predict", "-m", model, "-d", rows, "-id", "id", "-explain"});
  // The rules that don't fire all meet 0 of 1 conditions, and the one named is the best by
  // smoothed precision: blue for r1, r2 and r3. For r4, where blue itself decides, it is green
  // (9/10) rather than red (7/8).
  EXPECT_THAT(Lines(explained.out),
              ElementsAre("id,prediction,rule,also,explanation",
                          "r1,red,0,,rule 0 of red decides; runner-up: meets 0 of 1 conditions of "
                          "rule 0 of blue; fails shape=flat",
                          "r2,green,0,,rule 0 of green decides; runner-up: meets 0 of 1 conditions "
                          "of rule 0 of blue; fails shape=flat",
                          "r3,green,,,no rule fires: the default green; closest: meets 0 of 1 "
                          "conditions of rule 0 of blue; fails shape=flat",
                          "r4,blue,0,,rule 0 of blue decides; runner-up: meets 0 of 1 conditions "
                          "of rule 0 of green; fails shape=square"));
  const Outcome page = Tool({"report", "-m", model, "-d", rows});
  ASSERT_EQ(page.status, 0) << page.err;
  // The same matrix row as the text report of eval gives for these rows: 0, 1, 1.
  EXPECT_THAT(page.out, HasSubstr("<tr><td><b>actual blue</b></td><td class=\"number\">0</td>"
                                  "<td class=\"number\">1</td><td class=\"number\">1</td></tr>"));
}

TEST_F(ClassesTest, TheTestReportHasTheTrainingAndTheTestMatrix) {
  // The round row is predicted red, which is right. No rule takes the flat row in ordered mode, so
  // it gets the default blue though it is green: one right of two.
  const std::string test = Write("test.csv", "shape,size,colour\nround,1,red\nflat,2,green\n");
  const Outcome run = Learn({"-test", test, "-multiclass", "ordered"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Two rules for three classes, as the default class has none, and two literals, as each rule
  // tests one condition.
  EXPECT_THAT(run.err, HasSubstr("3 classes, 2 rules, 2 literals; training"));
  EXPECT_THAT(run.err, HasSubstr("3 classes, 2 rules, 2 literals; test"));
  // Looks for the accuracy after the test heading, so that the training figure printed under its
  // own heading can't satisfy it. That one differs: the two green rows without a shape go to blue,
  // leaving 26 right of 28.
  EXPECT_THAT(run.err, ContainsRegex("; test\n(.*\n)*accuracy +0.5000\n"));
}

}  // namespace
