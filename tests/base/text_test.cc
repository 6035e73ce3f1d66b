/*
 * Checks the conversions between values and text: numbers, durations, quoted strings and id lists,
 * along with the edit distance between two words. Most tests walk a table of inputs and exact
 * expected texts, so a changed digit, sign or escape fails the case that names it. ShortestNumber
 * and DurationText are also read back, through std::stod and ParseDuration, to show that no value
 * is lost on the way.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace base {
namespace {

using std::chrono::nanoseconds;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FourDecimalTest, RoundsToSixThenCutsToFour) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {120, "120"},                                // integral values lose the point
      {4.5, "4.5"},                                // trailing zeros dropped
      {2.50000, "2.5"},      {1.0 / 3, "0.3333"},  // cut at four digits
      {0.123456, "0.1234"},                        // the cut does not round up
      {0.99999, "0.9999"},   {0.9999996, "1"},     // six-digit rounding happens before the cut
      {1.00001, "1"},        {-0.00001, "-0"},     // the sign survives a zero text
      {-2.25, "-2.25"},      {0, "0"},
      {1e10, "10000000000"},  // never exponent form
      {kInf, "+Inf"},        {-kInf, "-Inf"},
      {kNaN, "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FourDecimal(c.v), c.want) << c.v;
}

// The decimal exponent picks the form: -4 to 5 gives plain decimals, anything outside gives
// exponent form, even for whole numbers such as 1234567. The digits are the fewest that still read
// back to the same double.
TEST(ShortestNumberTest, ShortestRoundTripWithExponentOutsideTheDecimalRange) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {0.0001, "0.0001"},  // exponent -4 stays decimal
      {0.00001, "1e-05"},  // exponent -5 switches, two exponent digits
      {123456, "123456"},  // exponent 5 stays decimal
      {1e6, "1e+06"},      // exponent 6 switches
      {1.5e6, "1.5e+06"},
      {1234567, "1.234567e+06"},
      {-2.5e-7, "-2.5e-07"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
      {kNaN, "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortestNumber(c.v), c.want) << c.want;
}

TEST(ShortestNumberTest, ReadsBackToTheSameDouble) {
  // 0.1 + 0.2 needs 17 significant digits (0.30000000000000004), so a writer that stopped at 15 or
  // 16 would fail here.
  for (double v : {0.1 + 0.2, 1.0 / 7, 1e-300, 6.02214076e23, -123.456}) {
    EXPECT_EQ(std::stod(ShortestNumber(v)), v);
  }
}

// Below one second a single unit is used, with a fraction if needed. From one second up the text
// is built of hours, minutes and seconds, and hours are not folded into days. The smallest value
// has no positive counterpart in its own type, so a plain negation would overflow.
TEST(DurationTextTest, GoStyleUnits) {
  using namespace std::chrono_literals;
  struct Case {
    nanoseconds d;
    const char* want;
  } cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {500ns, "500ns"},
      {1200ns, "1.2\u00b5s"},
      {1us, "1\u00b5s"},
      {850ms, "850ms"},
      {1500us, "1.5ms"},
      {1s, "1s"},
      {1500ms, "1.5s"},
      {1234567us, "1.234567s"},
      {1s + 1ns, "1.000000001s"},  // inner zeros of the fraction are kept
      {123500ms, "2m3.5s"},
      {2min, "2m0s"},  // seconds always follow minutes
      {1h, "1h0m0s"},
      {25h + 1min + 1s, "25h1m1s"},
      {-1500ms, "-1.5s"},
      {-500ns, "-500ns"},
      {nanoseconds::min(), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(DurationText(c.d), c.want) << c.d.count();
}

// A duration is an optional sign and a sum of number and unit pairs; a bare 0 needs no unit. Both
// Unicode code points for the micro sign are accepted. The negative limit reaches one nanosecond
// further than the positive one, so its digits cannot be parsed as a positive count and then
// negated.
TEST(ParseDurationTest, AcceptsGoStyleDurations) {
  using namespace std::chrono_literals;
  struct Case {
    const char* text;
    nanoseconds want;
  } cases[] = {
      {"0", 0ns},
      {"-0", 0ns},
      {"500ms", 500ms},
      {"2s", 2s},
      {"1m30s", 90s},
      {"1.5h", 90min},
      {".5s", 500ms},
      {"1.s", 1s},
      {"+3ns", 3ns},
      {"-1.5s", -1500ms},
      {"7us", 7us},
      {"7\u00b5s", 7us},
      {"7\u03bcs", 7us},
      {"1h2m3s4ms5us6ns", 1h + 2min + 3s + 4ms + 5us + 6ns},
      {"0.000000001s", 1ns},
      {"9223372036854775807ns", nanoseconds::max()},
      {"-9223372036854775808ns", nanoseconds::min()},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a successful return that leaves the result unwritten
    // is noticed, even for "0".
    nanoseconds got{-42};
    EXPECT_TRUE(ParseDuration(c.text, &got)) << c.text;
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(ParseDurationTest, RejectsNonDurations) {
  // The last two are out of range: one nanosecond past the maximum, and 3000000 hours, which is
  // 1.08e19 ns against a limit of about 9.22e18.
  for (const char* text : {"", "-", "+", "5", "0s5", "s", ".s", "1x", "1.5", "1 s", "abc", "1sm",
                           "9223372036854775808ns", "3000000h"}) {
    nanoseconds got{0};
    EXPECT_FALSE(ParseDuration(text, &got)) << text;
  }
}

TEST(ParseDurationTest, RoundTripsDurationText) {
  using namespace std::chrono_literals;
  // 1200ns passes through text with a non-ASCII micro sign, and 123500ms through two units,
  // 2m3.5s.
  for (nanoseconds d : {nanoseconds(850ms), nanoseconds(123500ms), nanoseconds(1h),
                        nanoseconds(1200ns), nanoseconds(-7s)}) {
    nanoseconds got;
    ASSERT_TRUE(ParseDuration(DurationText(d), &got));
    EXPECT_EQ(got, d);
  }
}

TEST(QuoteTest, EscapesLikeAGoQuotedString) {
  using namespace std::string_literals;
  struct Case {
    // A std::string rather than a C string, so that the case with a NUL inside keeps the bytes
    // after it.
    std::string text;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"plain name", R"("plain name")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dir)", R"("C:\\dir")"},
      {"a\tb\nc\r", R"("a\tb\nc\r")"},
      {"\a\b\f\v", R"("\a\b\f\v")"},
      {"\x01\x1f\x7f", R"("\x01\x1f\x7f")"},
      {"nul\0x"s, R"("nul\x00x")"},
      {"caf\u00e9 \u65e5\u672c \U0001F600",
       "\"caf\u00e9 \u65e5\u672c \U0001F600\""},  // printable UTF-8 kept
      {"\xff", R"("\xff")"},                      // not UTF-8
      {"a\xc3", R"("a\xc3")"},                    // truncated sequence
      {"\xc0\xaf", R"("\xc0\xaf")"},              // overlong form
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},      // encoded surrogate
      {"\u0085\u00a0\u200b\u2028\ufeff", R"("\u0085\u00a0\u200b\u2028\ufeff")"},
      {"\U000F0000", R"("\U000f0000")"},  // private use
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.text), c.want) << c.want;
}

// Swapping two neighbours has no cost of its own: neagte to negate counts as two substitutions.
// kitten to sitting takes two substitutions and one insertion.
TEST(EditDistanceTest, CountsInsertionsDeletionsAndSubstitutions) {
  struct Case {
    std::string_view a, b;
    int want;
  } cases[] = {
      {"", "", 0},        {"bins", "bins", 0}, {"", "neg", 3},          {"bin", "bins", 1},
      {"bins", "bin", 1}, {"nag", "neg", 1},   {"neagte", "negate", 2}, {"kitten", "sitting", 3},
      {"abc", "xyz", 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.want) << c.a << " -> " << c.b;
  }
}

TEST(BracketedIdsTest, BlankSeparatedInBrackets) {
  EXPECT_EQ(BracketedIds(std::vector<int>{}), "[]");
  EXPECT_EQ(BracketedIds(std::vector<int>{7}), "[7]");
  EXPECT_EQ(BracketedIds(std::vector<int>{3, 17}), "[3 17]");
  EXPECT_EQ(BracketedIds(std::vector<int>{0, -1, 12}), "[0 -1 12]");
}

}  // namespace
}  // namespace base
