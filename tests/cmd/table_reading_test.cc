// How the programs read the tables and labels that users write: the label values a run
// can learn from, the bytes and names a table may hold, and the messages that point to the
// fix when a table cannot be read. Every refusal is status 1 with one line on standard
// error and nothing on standard output.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmd/run_program.h"
#include "cmd/scratch_test.h"

namespace {

using cmdtest::Outcome;
using cmdtest::RunProgram;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::chrono::seconds kTimeout = std::chrono::minutes(10);

// Two 0/1 features and an iris-like text label, two rows of each class.
constexpr const char* kIris =
    "a,b,class\n"
    "1,0,Iris-setosa\n"
    "1,1,Iris-versicolor\n"
    "0,1,Iris-setosa\n"
    "0,0,Iris-versicolor\n";

class TableReadingTest : public cmdtest::ScratchTest<> {
 protected:
  // tarvel on the table written to a file (named by -d), with the arguments given.
  Outcome Learn(const std::string& table, std::vector<std::string> args) const {
    args.insert(args.begin(), {"-d", Write("table.csv", table)});
    return RunProgram(TARVEL_BIN, args, kTimeout);
  }
};

// The last line of standard error, without its date.
std::string LastLine(const Outcome& run) {
  const size_t start = run.err.rfind('\n', run.err.size() - std::min<size_t>(run.err.size(), 2));
  return run.err.substr(start == std::string::npos ? 0 : start + 1);
}

void ExpectStop(const Outcome& run, const std::string& message, const std::string& why) {
  EXPECT_EQ(run.status, 1) << why << ": " << run.err;
  EXPECT_EQ(run.out, "") << why;
  EXPECT_THAT(LastLine(run), HasSubstr(message)) << why;
}

TEST_F(TableReadingTest, LabelsThatLeaveNothingToLearnStopTheRun) {
  struct Case {
    std::string table;
    std::vector<std::string> args;
    std::string message;
    std::string why;
  } cases[] = {
      {kIris,
       {"-l", "class", "-positive", "iris-versicolor"},
       "No row has the label \"iris-versicolor\" in column \"class\"; it holds \"Iris-setosa\" "
       "(2), \"Iris-versicolor\" (2). Labels are compared exactly.",
       "a positive value that differs in case, 0/1 table"},
      {kIris,
       {"-l", "class", "-positive", "iris-versicolor", "-bins", "2"},
       "No row has the label \"iris-versicolor\" in column \"class\"; it holds \"Iris-setosa\" "
       "(2), \"Iris-versicolor\" (2). Labels are compared exactly.",
       "a positive value that differs in case, raw table"},
      {"a,label\n1,0\n0,0\n1,x\n",
       {"-l", "label"},
       "All 2 labelled rows in column \"label\" are negative, so there is nothing to learn; it "
       "holds \"0\" (2), \"x\" (1).",
       "negative rows only"},
      {"a,label\n1,yes\n0,yes\n",
       {"-l", "label", "-positive", "yes", "-bins", "2"},
       "All 2 labelled rows in column \"label\" are positive, so there is nothing to learn",
       "positive rows only"},
  };
  for (const Case& c : cases) ExpectStop(Learn(c.table, c.args), c.message, c.why);
}

// Raw tables are UTF-8 text; a 0/1 table may hold other bytes, but not in a model file.
TEST_F(TableReadingTest, BytesOutsideUtf8) {
  using namespace std::string_literals;
  const std::string latin1 = "label,name\n1,caf\xE9\n0,caf\xE8\n1,th\xE9\n";
  const std::string latin1_name = "label,caf\xE9\n1,1\n0,0\n";
  const std::string convert = "iconv -f latin1 -t utf-8 FILE";
  const std::string model = "column \"caf\\xe9\" is not UTF-8 text";
  struct Case {
    std::string table;
    std::vector<std::string> args;
    std::string message;  // empty: the run learns
    std::string why;
  } cases[] = {
      {latin1,
       {"-bins", "2"},
       "Invalid CSV: line 2, column 2: byte 0xE9 is not UTF-8; the table must be UTF-8 text "
       "(convert it, for example with " +
           convert + ")",
       "Latin-1 cells in a raw table"},
      {"label,\"a\nb\xE9\"\n1,1\n",
       {"-bins", "2"},
       "line 2, column 2: byte 0xE9",
       "the line of the byte"},
      {latin1_name, {"-save", dir_ + "/model.json"}, model, "a Latin-1 name in a saved 0/1 model"},
      {latin1_name, {"-o", "json"}, model, "a Latin-1 name in a printed 0/1 model"},
      {latin1_name, {}, "", "a Latin-1 name in a 0/1 table that is not saved"},
      {"\xEF\xBB\xBFlabel,a\n1,1\n0,0\n", {"-bins", "2"}, "", "a UTF-8 byte order mark"},
      {"\xEF\xBB\xBFlabel,a\n1,1\n0,0\n", {}, "", "a UTF-8 byte order mark, 0/1 table"},
      {"\xFF\xFEl\0a\0b\0e\0l\0\n\0"s, {}, "iconv -f utf-16 -t utf-8 FILE", "UTF-16"},
      {"\xFF\xFEl\0a\0b\0e\0l\0\n\0"s,
       {"-bins", "2"},
       "iconv -f utf-16 -t utf-8 FILE",
       "UTF-16, raw table"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-l", "label"});
    const Outcome run = Learn(c.table, args);
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << c.why << ": " << run.err;
      EXPECT_THAT(run.out, HasSubstr("Obj: ")) << c.why;
    } else {
      ExpectStop(run, c.message, c.why);
    }
  }
}

// A model finds its columns by name, so a table it is made from or scored on cannot hold
// one name twice; a 0/1 table that gives no model keeps two features of the name.
TEST_F(TableReadingTest, RepeatedColumnNames) {
  const std::string table = "label,a,a\n1,1,0\n0,0,1\n1,1,1\n";
  const std::string message = "column \"a\" appears twice (columns 2 and 3); rename one";
  const std::string test = Write("test.csv", table);
  struct Case {
    std::vector<std::string> args;
    bool stops;
  } cases[] = {
      {{"-bins", "2"}, true},
      {{"-save", dir_ + "/model.json"}, true},
      {{"-o", "json"}, true},
      {{"-test", test}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-l", "label"});
    const Outcome run = Learn(table, args);
    const std::string why = c.args.empty() ? "no model" : c.args[0];
    if (c.stops) {
      ExpectStop(run, message, why);
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_THAT(run.out, HasSubstr("Obj: "));
    }
  }
}

// Both readers drop the blanks around unquoted cells and names, so a model learnt from a
// 0/1 table applies to that table, and " 1" is a label like "1".
TEST_F(TableReadingTest, BlanksAroundCellsAndNamesAreDroppedByBothReaders) {
  const std::string table = Write("blanks.csv", "label, a, b\n 1, 1, 0\n0 ,0, 1\n 1,1 ,1\n");
  const std::string model = dir_ + "/model.json";
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{}, {"-bins", "2"}}) {
    std::vector<std::string> args = {"-d", table, "-l", "label", "-save", model};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome learnt = RunProgram(TARVEL_BIN, args, kTimeout);
    ASSERT_EQ(learnt.status, 0) << learnt.err;
    EXPECT_THAT(learnt.err, Not(HasSubstr("Ignored"))) << "every label is 1 or 0";
    const Outcome scored = RunProgram(RULEMODEL_BIN, {"eval", "-m", model, "-d", table}, kTimeout);
    EXPECT_EQ(scored.status, 0) << scored.err;
    EXPECT_THAT(scored.out, HasSubstr("true positives")) << scored.err;
  }
}

TEST_F(TableReadingTest, TheLabelIsNoWeight) {
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{}, {"-bins", "2"}}) {
    std::vector<std::string> args = {"-l", "label", "-w", "label"};
    args.insert(args.end(), extra.begin(), extra.end());
    ExpectStop(Learn("label,a\n1,1\n0,0\n", args),
               "-w names the label column \"label\"; the weights must be another column",
               extra.empty() ? "0/1 table" : "raw table");
  }
}

// In a raw table a cell that starts with # is data (ticket numbers); the 0/1 reader skips
// such lines as comments and says how many.
TEST_F(TableReadingTest, HashMarksAreDataInRawTablesAndCommentsInZeroOneTables) {
  const std::string tickets =
      Write("tickets.csv", "ticket,a,label\nT100,1,1\n#101,0,0\n#102,1,1\n#103,0,0\n#104,1,0\n");
  const std::string model = dir_ + "/model.json";
  const Outcome learnt = RunProgram(
      TARVEL_BIN, {"-d", tickets, "-l", "label", "-bins", "2", "-save", model}, kTimeout);
  ASSERT_EQ(learnt.status, 0) << learnt.err;
  EXPECT_THAT(learnt.err, Not(HasSubstr("comment")));
  const Outcome scored = RunProgram(RULEMODEL_BIN, {"eval", "-m", model, "-d", tickets}, kTimeout);
  ASSERT_EQ(scored.status, 0) << scored.err;
  int64_t rows = 0;
  for (const char* count :
       {"true positives", "false positives", "false negatives", "true negatives"}) {
    const size_t at = scored.out.find(count);
    ASSERT_NE(at, std::string::npos) << scored.out;
    rows += std::stoll(scored.out.substr(at + std::string(count).size()));
  }
  EXPECT_EQ(rows, 5) << "every ticket is a row: " << scored.out;

  const Outcome zero_one = Learn("# made by hand\na,label\n1,1\n# a note\n0,0\n", {"-l", "label"});
  EXPECT_EQ(zero_one.status, 0) << zero_one.err;
  EXPECT_THAT(zero_one.err, HasSubstr("Skipped 2 comment lines (starting with #)."));
}

// A table that cannot be read as it is says what would read it.
TEST_F(TableReadingTest, ErrorsPointToTheFix) {
  struct Case {
    std::string table;
    std::vector<std::string> args;
    std::string error;  // the line before the last, when there is a hint
    std::string last;
  } cases[] = {
      {"age,label\n0,1\n39,0\n",
       {},
       "Invalid CSV: Only binarized data are supported.\n",
       "The table holds values other than 0 and 1 (column \"age\", line 3: \"39\"); to binarise "
       "it, add -bins 5."},
      {"job,label\nState-gov,1\n",
       {},
       "",
       "Invalid CSV: line 2, column \"job\": \"State-gov\" is not an integer; to binarise the "
       "table, add -bins 5"},
      {"a;label\n1;1\n", {}, "", "the file seems to use ';' as its separator"},
      {"a;label\n1;1\n", {"-bins", "2"}, "", "the file seems to use ';' as its separator"},
      {"a,Label\n1,1\n", {"-bins", "2"}, "", "no label column \"label\"; did you mean \"Label\"?"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-l", "label"});
    const Outcome run = Learn(c.table, args);
    ExpectStop(run, c.last, c.last);
    EXPECT_THAT(run.err, HasSubstr(c.error)) << c.last;
  }
}

// A run that would wait for a table typed at the terminal says so first.
TEST_F(TableReadingTest, ATableFromATerminalIsAnnounced) {
  const std::string announcement = "reading the table from standard input (use -d FILE)...";
  const std::string model = dir_ + "/model.json";
  ASSERT_EQ(Learn("a,label\n1,1\n0,0\n", {"-l", "label", "-save", model}).status, 0);
  struct Case {
    const char* binary;
    std::vector<std::string> args;
    bool announced;
  } cases[] = {
      {TARVEL_BIN, {"-l", "label"}, true},
      {VEMMET_BIN, {"-l", "label", "-d", "-"}, true},
      {RULEMODEL_BIN, {"predict", "-m", model}, true},
      {TARVEL_BIN, {"-l", "label", "-d", Write("t.csv", "a,label\n1,1\n")}, false},
  };
  for (const Case& c : cases) {
    // A new terminal whose only input is an end of file (^D), typed before the run starts.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    ASSERT_EQ(::write(master, "\x04", 1), 1);
    const Outcome run =
        RunProgram(c.binary, c.args, kTimeout, cmdtest::Launch{.stdin_path = ::ptsname(master)});
    ::close(master);
    EXPECT_FALSE(run.timed_out) << c.binary;
    if (c.announced) {
      EXPECT_THAT(run.err.substr(0, run.err.find('\n')), EndsWith(announcement)) << c.binary;
    } else {
      EXPECT_THAT(run.err, Not(HasSubstr(announcement))) << c.binary;
    }
  }
}

}  // namespace
