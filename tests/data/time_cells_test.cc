/*
 * Checks ParseScaled, which turns a cell's text into a number of days, and ScaledText, which
 * writes such a number as text. The first test walks a table of cells, both well-formed ones and
 * ones that must be refused. The second writes a cut as text and reads it back, so the two
 * functions have to agree on one format. Dates count days from 1970-01-01; durations are lengths
 * in days.
 */
#include "data/time_cells.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace data {
namespace {

constexpr NumberScale kDate = NumberScale::kDate;
constexpr NumberScale kDuration = NumberScale::kDuration;

TEST(TimeCellsTest, ReadsDatesAndDurationsAsADataFrameWritesThem) {
  struct Case {
    const char* cell;
    NumberScale scale;
    // An empty value means that the cell must be refused, which is not the same as 0 days, a valid
    // result.
    std::optional<double> days;
    const char* why;
  } cases[] = {
      {"1970-01-01", kDate, 0, "the origin"},
      {"2020-03-15", kDate, 18336, "a date alone"},
      {"2020-03-15 12:00:00", kDate, 18336.5, "with its time, as to_csv writes it"},
      {"2020-03-15T06:00", kDate, 18336.25, "ISO 8601, seconds left out"},
      {"2020-03-15 01:00:00+01:00", kDate, 18336, "an offset is taken away: UTC"},
      {"2020-03-14T23:00:00Z", kDate, 18335 + 23.0 / 24, "Z is UTC"},
      {"1969-12-31", kDate, -1, "before the origin"},
      {"2020-02-29", kDate, 18321, "a leap day"},
      {"2019-02-29", kDate, std::nullopt, "no leap day that year"},
      {"2020-13-01", kDate, std::nullopt, "no 13th month"},
      {"2020-03-15 24:00", kDate, std::nullopt, "no hour 24"},
      {"18336", kDate, std::nullopt, "a number is no date"},
      {"2020-03-15x", kDate, std::nullopt, "nothing after the date"},
      {"3 days 04:00:00", kDuration, 3 + 4.0 / 24, "to_csv's duration"},
      {"0 days 00:00:01.500000", kDuration, 1.5 / 86400, "a fraction of a second"},
      {"-1 days +23:00:00", kDuration, -1.0 / 24, "a negative duration, as to_csv writes it"},
      {"1 day 00:00:00", kDuration, 1, "one day"},
      {"00:30:00", kDuration, 1.0 / 48, "a clock alone"},
      {"2d", kDuration, 2, "a cut's own text"},
      {"2d12h", kDuration, 2.5, "in parts"},
      {"1h30m", kDuration, 1.0 / 16, "parts below a day"},
      {"-1.5s", kDuration, -1.5 / 86400, "a fraction of a second"},
      {"3 weeks", kDuration, std::nullopt, "no other unit"},
      {"12h3d", kDuration, std::nullopt, "the parts in their order"},
      {"d", kDuration, std::nullopt, "a number in every part"},
  };
  for (const Case& c : cases) {
    const std::optional<double> days = ParseScaled(c.cell, c.scale);
    // Stops before the dereferences below when only one side has a value. The tolerance of 1e-9
    // day is about 0.09 milliseconds, fine enough for the fractions of a second in the table.
    ASSERT_EQ(days.has_value(), c.days.has_value()) << c.why;
    if (days) {
      EXPECT_NEAR(*days, *c.days, 1e-9) << c.why;
    }
  }
}

TEST(TimeCellsTest, CutsReadAsDatesAndDurationsAndBack) {
  struct Case {
    double days;
    NumberScale scale;
    const char* text;
  } cases[] = {
      {18336, kDate, "2020-03-15"},
      {18336.5, kDate, "2020-03-15T12:00"},
      {18336 + 1.5 / 86400, kDate, "2020-03-15T00:00:01.5"},
      {-1, kDate, "1969-12-31"},
      {-0.25, kDate, "1969-12-31T18:00"},
      {3, kDuration, "3d"},
      {2.5, kDuration, "2d12h"},
      {-1.0 / 24, kDuration, "-1h"},
      {0, kDuration, "0d"},
      {-2.5, kDuration, "-2d12h"},
      {1.5 / 86400, kDuration, "1.5s"},
      {1 + 1.0 / 1440, kDuration, "1d1m"},
      {2.5, NumberScale::kNumber, "2.5"},
  };
  for (const Case& c : cases) {
    // The sign of a duration covers the whole text: -2.5 is written -2d12h, that is -(2 days + 12
    // hours). Parts that are zero are left out, so 1 + 1/1440 gives 1d1m, while 0 itself still
    // gives 0d.
    EXPECT_EQ(ScaledText(c.days, c.scale), c.text);
    const std::optional<double> back = ParseScaled(c.text, c.scale);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_NEAR(*back, c.days, 1e-9) << c.text;
  }
}

}  // namespace
}  // namespace data
