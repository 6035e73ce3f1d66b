/*
 * Parses made-up command lines through one table of options and checks the bound variables, the
 * outcome and the complaint text. Cases in a loop each build a fresh Options, because registration
 * writes the defaults into the variables and parsing then overwrites them in place. Later tests
 * read what the set knows beyond the variables: which options were given, the names and values a
 * result records, and the usage text. Several complaints are compared word for word, so a change
 * of their wording has to be made here too.
 */
#include "base/flags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using ::testing::HasSubstr;

// One option of every kind, with non-zero defaults except for the text option.
struct Options {
  // The numbers and the switch have no initialisers; they get their first values when the
  // constructor registers the options.
  int count;
  double ratio;
  nanoseconds limit;
  std::string path;
  std::string format;
  bool quiet;
  // Registration hands this set the addresses of the fields above, so an Options should stay where
  // it was built: the flags of a copy would still write into the original.
  FlagSet flags{"prog"};

  // The order of these calls is the table order, which Values() and Usage() follow.
  Options() {
    flags.Int("k", &count, 16, "Max number.");
    flags.Real("pos", &ratio, 1.0, "Gain.");
    flags.Duration("t", &limit, seconds(1), "Time limit.");
    flags.Text("d", &path, "", "Data file.");
    flags.Text("o", &format, "h", "Format.");
    // A switch takes no default argument; it starts as false.
    flags.Switch("q", &quiet, "Quiet.");
  }

  FlagSet::Outcome Parse(std::vector<std::string_view> args, std::string* complaint) {
    return flags.TryParse(args, complaint);
  }
};

TEST(FlagSetTest, RegistrationSetsDefaults) {
  // Nothing is parsed here: registering the options is enough to set the variables.
  Options o;
  EXPECT_EQ(o.count, 16);
  EXPECT_EQ(o.ratio, 1.0);
  EXPECT_EQ(o.limit, seconds(1));
  EXPECT_EQ(o.path, "");
  EXPECT_EQ(o.format, "h");
}

TEST(FlagSetTest, AcceptsBothSpellingsAndBothDashes) {
  Options o;
  std::string complaint;
  // A value may follow as the next argument or after an equals sign, with one dash or two before
  // the name. The lone dash after --d is taken as its value; where no option awaits a value, it
  // would be a stray argument.
  ASSERT_EQ(o.Parse({"-k", "3", "--pos=2.5", "-t=500ms", "--d", "-", "-o", "i"}, &complaint),
            FlagSet::Outcome::kOk)
      << complaint;
  EXPECT_EQ(o.count, 3);
  EXPECT_EQ(o.ratio, 2.5);
  EXPECT_EQ(o.limit, milliseconds(500));
  EXPECT_EQ(o.path, "-");  // a text value may look like an option
  EXPECT_EQ(o.format, "i");
}

// The prefix picks the base: 0x is hexadecimal, 0b binary, and 0o or a bare leading zero octal, so
// 017 is 8 + 7 = 15. A sign comes before the prefix, as in -0X10 for -16. The least int is written
// as a subtraction because 2147483648 does not fit an int before the minus applies.
TEST(FlagSetTest, IntegerSyntax) {
  struct Case {
    std::string_view text;
    int want;
  } cases[] = {
      {"0", 0},
      {"-7", -7},
      {"+7", 7},
      {"0x1F", 31},
      {"-0X10", -16},
      {"0o17", 15},
      {"017", 15},
      {"0b101", 5},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    Options o;
    std::string complaint;
    EXPECT_EQ(o.Parse({"-k", c.text}, &complaint), FlagSet::Outcome::kOk) << c.text;
    EXPECT_EQ(o.count, c.want) << c.text;
  }
}

TEST(FlagSetTest, RealSyntax) {
  struct Case {
    std::string_view text;
    double want;
  } cases[] = {{"0.1", 0.1}, {"-2", -2}, {"+.5", 0.5}, {"1e-3", 1e-3}, {"3E2", 300}, {"7.", 7}};
  for (const Case& c : cases) {
    Options o;
    std::string complaint;
    EXPECT_EQ(o.Parse({"-pos", c.text}, &complaint), FlagSet::Outcome::kOk) << c.text;
    // Exact equality asks the parser for the same double as the literal, so 0.1 and 1e-3 must be
    // rounded as the compiler rounds them.
    EXPECT_EQ(o.ratio, c.want) << c.text;
  }
}

// The second text of a case merely labels a failure; it is not the complaint expected. 08 fails
// because its leading zero makes it octal, 2147483648 is one above the greatest int, and 1e400
// exceeds the greatest double, about 1.8e308.
TEST(FlagSetTest, RejectsValuesThatDoNotParse) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view why;
  } cases[] = {
      {{"-k", "abc"}, "not a number"},         {{"-k", ""}, "empty"},
      {{"-k", "1.5"}, "not an integer"},       {{"-k", "08"}, "8 is not an octal digit"},
      {{"-k", "0x"}, "prefix without digits"}, {{"-k", "2147483648"}, "out of range"},
      {{"-k", "1 "}, "trailing blank"},        {{"-pos", "inf"}, "not decimal text"},
      {{"-pos", "nan"}, "not decimal text"},   {{"-pos", "1e400"}, "out of range"},
      {{"-pos", "1e"}, "incomplete exponent"}, {{"-t", "5"}, "duration without unit"},
      {{"-t", "1x"}, "unknown unit"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string complaint;
    EXPECT_EQ(o.Parse(c.args, &complaint), FlagSet::Outcome::kError) << c.why;
    EXPECT_THAT(complaint, HasSubstr("invalid value")) << c.why;
  }
}

// An option that needs a value fails when the list ends right after it. Three dashes are one too
// many, and -=1 has no name before the equals sign.
TEST(FlagSetTest, SyntaxErrors) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view want;
  } cases[] = {
      {{"-k"}, "flag needs an argument: -k"},
      {{"-o", "i", "-d"}, "flag needs an argument: -d"},
      {{"---k", "1"}, "bad flag syntax"},
      {{"-=1"}, "bad flag syntax"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string complaint;
    EXPECT_EQ(o.Parse(c.args, &complaint), FlagSet::Outcome::kError) << c.want;
    EXPECT_THAT(complaint, HasSubstr(c.want));
  }
}

// The first argument that is neither an option nor a value is the one reported, even when valid
// options follow. After a bare -- nothing is read as an option, so -x there is an unexpected
// argument and not an unknown option; with nothing after it, -- is accepted. Giving an option
// twice is no error.
TEST(FlagSetTest, ArgumentsLeftAfterTheOptionsAreErrors) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view want;  // empty: accepted
  } cases[] = {
      {{"-k", "3", "rest", "-k", "4"}, "unexpected argument \"rest\""},
      {{"data.csv", "-k", "4"}, "unexpected argument \"data.csv\""},
      {{"-k", "3", "-"}, "unexpected argument \"-\""},
      {{"-k", "3", "--", "-x"}, "unexpected argument \"-x\""},
      {{"-k", "3", "--"}, ""},
      {{"-k", "3", "-k", "4"}, ""},
  };
  for (const Case& c : cases) {
    Options o;
    std::string complaint;
    const FlagSet::Outcome want = c.want.empty() ? FlagSet::Outcome::kOk : FlagSet::Outcome::kError;
    EXPECT_EQ(o.Parse(c.args, &complaint), want) << c.want;
    // For the accepted cases this also checks that the complaint stays empty.
    EXPECT_EQ(complaint, c.want);
  }
  Options hinted;
  // The hint is added in brackets after the complaint about a stray argument.
  hinted.flags.set_argument_hint("use -d FILE");
  std::string complaint;
  EXPECT_EQ(hinted.Parse({"x.csv"}, &complaint), FlagSet::Outcome::kError);
  EXPECT_EQ(complaint, "unexpected argument \"x.csv\" (use -d FILE)");
}

// The complaint shows the bare name: --posx=2 becomes -posx, without the second dash and the
// value, and a newline in the name is written as an escape. Dropping either letter of -dt leaves a
// known option, so both are offered, -t first as in the table.
TEST(FlagSetTest, UnknownOptionsNameTheClosestOnes) {
  struct Case {
    std::string_view arg;
    std::string_view want;
  } cases[] = {
      {"-x", "unknown option -x"},  // one letter off a one-letter option is no typo
      {"-zzz", "unknown option -zzz"},
      {"-po", "unknown option -po; did you mean -pos?"},         // the start of an option
      {"--posx=2", "unknown option -posx; did you mean -pos?"},  // one typo
      {"-kk", "unknown option -kk; did you mean -k?"},
      {"-dd", "unknown option -dd; did you mean -d?"},
      {"-dt", "unknown option -dt; did you mean -t or -d?"},
      {"-a\nb", "unknown option -a\\nb"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string complaint;
    EXPECT_EQ(o.Parse({c.arg}, &complaint), FlagSet::Outcome::kError) << c.arg;
    EXPECT_EQ(complaint, c.want);
  }
}

TEST(FlagSetTest, GivenTellsAnExplicitValueFromTheDefault) {
  Options o;
  std::string complaint;
  ASSERT_EQ(o.Parse({"-k", "16", "-o=h"}, &complaint), FlagSet::Outcome::kOk);
  EXPECT_TRUE(o.flags.Given("k"));  // even with the default's value
  EXPECT_TRUE(o.flags.Given("o"));
  EXPECT_FALSE(o.flags.Given("pos"));
  // Asking about a name that was never registered gives false.
  EXPECT_FALSE(o.flags.Given("nonexistent"));
}

// Values() is what a result records: an option marked RecordOnlyWhenGiven appears there only
// when the command line gave it, even with its default's value, at its place in the table.
TEST(FlagSetTest, ValuesLeaveOutOptionsRecordedOnlyWhenGivenAndNotGiven) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::vector<std::string_view> args;
    Values want;
  };
  // The second case puts pos back between k and t. The third gives -o before -k, yet the list
  // keeps the table order. Values are recorded as text, such as 1s for the time limit.
  for (const Case& c : std::vector<Case>{
           {{}, {{"k", "16"}, {"t", "1s"}, {"d", ""}, {"q", "false"}}},
           {{"-pos", "1"}, {{"k", "16"}, {"pos", "1"}, {"t", "1s"}, {"d", ""}, {"q", "false"}}},
           {{"-o", "i", "-k", "3"},
            {{"k", "3"}, {"t", "1s"}, {"d", ""}, {"o", "i"}, {"q", "false"}}},
       }) {
    Options o;
    // Marked before the parse: with no arguments pos and o are left out although they have
    // defaults, while the unmarked d is listed even with its empty value.
    o.flags.RecordOnlyWhenGiven("pos");
    o.flags.RecordOnlyWhenGiven("o");
    std::string complaint;
    ASSERT_EQ(o.Parse(c.args, &complaint), FlagSet::Outcome::kOk) << complaint;
    EXPECT_EQ(o.flags.Values(), c.want) << testing::PrintToString(c.args);
  }
}

// A switch takes a value after an equals sign alone: -q=0 turns it off, but in -q 0 the switch is
// on and the 0 is left over as a stray argument.
TEST(FlagSetTest, SwitchesTakeNoSeparateValue) {
  struct Case {
    std::vector<std::string_view> args;
    bool want;
    std::string_view complaint;  // empty: accepted
  } cases[] = {
      {{}, false, ""},
      {{"-q"}, true, ""},
      {{"--q", "-k", "3"}, true, ""},
      {{"-q=true"}, true, ""},
      {{"-q=1"}, true, ""},
      {{"-q=false"}, false, ""},
      {{"-q=0"}, false, ""},
      {{"-q", "0"}, true, "unexpected argument \"0\""},
      {{"-q=yes"}, false, "invalid value \"yes\" for flag -q: parse error"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string complaint;
    o.Parse(c.args, &complaint);
    EXPECT_EQ(complaint, c.complaint);
    // What quiet holds after a complaint is left open, so it is compared just for accepted lines.
    if (c.complaint.empty()) {
      // The first case has no arguments, so args[0] is read only after the check for an empty
      // list.
      EXPECT_EQ(o.quiet, c.want) << (c.args.empty() ? "" : c.args[0]);
    }
  }
}

TEST(FlagSetTest, HelpRequests) {
  for (std::string_view help : {"-h", "-help", "--help", "--h"}) {
    Options o;
    std::string complaint;
    // Help is recognised after other options too, and without being registered in the table.
    EXPECT_EQ(o.Parse({"-k", "3", help}, &complaint), FlagSet::Outcome::kHelp) << help;
  }
}

TEST(FlagSetTest, UsageListsEveryOptionWithItsNonZeroDefault) {
  Options o;
  // Defaults that are empty or false are not shown, as for -d and -q. Text defaults stand in
  // quotes, and a switch has no type word after its name.
  EXPECT_EQ(o.flags.Usage(),
            "Usage of prog:\n"
            "  -k int\n    \tMax number. (default 16)\n"
            "  -pos float\n    \tGain. (default 1)\n"
            "  -t duration\n    \tTime limit. (default 1s)\n"
            "  -d string\n    \tData file.\n"
            "  -o string\n    \tFormat. (default \"h\")\n"
            "  -q\n    \tQuiet.\n");
}

TEST(FlagSetTest, ComplaintsStayOnOneLine) {
  Options o;
  std::string complaint;
  // The complaint quotes the bad value, so its newline has to be written in another form.
  EXPECT_EQ(o.Parse({"-k", "1\n2"}, &complaint), FlagSet::Outcome::kError);
  EXPECT_EQ(complaint.find('\n'), std::string::npos) << complaint;
}

}  // namespace
}  // namespace base
