// Dates, times and durations as numbers: a data frame's datetime64 column is a number column
// of days since 1970-01-01 00:00 (UTC, for a column that knows its time zone), and its
// timedelta64 column one of days, so that the cuts of a numeric column fall between dates as
// between any numbers. The scale of a column says how its numbers read as text: cut points in
// rule text as dates (signup>2020-03-15), and the cells of a CSV table (the column saved by
// the data frame) parsed back into the same numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace data {

enum class NumberScale {
  kNumber,    // plain numbers
  kDate,      // days since 1970-01-01 00:00
  kDuration,  // days
};

// The name of the scale in a model file ("number", "date", "duration") and the scale of a
// name.
std::string_view ScaleName(NumberScale scale);
std::optional<NumberScale> ScaleNamed(std::string_view name);

// The days of a date or duration as text, to the millisecond: a date as 2020-03-15, with its
// time of day when it has one (2020-03-15T12:30, seconds and milliseconds only when not 0);
// a duration by its parts that are not 0, as the programs write durations (3d, 2d12h,
// 1h30m, 1.5s). A plain number as its shortest text.
std::string ScaledText(double days, NumberScale scale);

// The days of a cell written in a date scale's text or as a data frame writes its dates
// (2020-03-15, 2020-03-15 12:30:00.5, with T for the blank, and Z or an offset such as
// +01:00, which is taken away to give UTC), or in a duration's text or as a data frame writes
// durations (3 days 04:00:00, -1 days +23:00:00, 2d12h); none for any other text. A plain
// number scale reads decimal text.
std::optional<double> ParseScaled(std::string_view cell, NumberScale scale);

}  // namespace data
