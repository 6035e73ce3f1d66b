// Texts shared by the output and the log lines: numbers, durations, quoted texts and
// bracketed id lists.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The value written with six digits after the point (rounded), cut (not rounded) to at
// most four, then trailing zeros and a trailing point dropped: 1/3 -> "0.3333",
// 4.5 -> "4.5", 120 -> "120", -0.00001 -> "-0". Infinities and NaN print as "+Inf",
// "-Inf", "NaN".
std::string FourDecimal(double v);

// The shortest text that reads back to the same double, in exponent form when the decimal
// exponent is below -4 or at least 6 ("1.5e+06", "1e-05"); "+Inf", "-Inf", "NaN".
std::string ShortestNumber(double v);

// A duration as "0s", "850ms", "1.2µs", "1.5s", "2m3.5s", "1h0m0s": below one second in
// the largest of ns, µs, ms that fits; from one second on hours and minutes appear once
// reached and seconds always follow; fractions carry no trailing zeros.
std::string DurationText(std::chrono::nanoseconds d);

// Parses durations such as "500ms", "2s", "1m30s", "1.5h" (units ns, us, µs, ms, s, m, h;
// an optional sign; "0" alone). Returns false when the text is not a duration.
bool ParseDuration(std::string_view text, std::chrono::nanoseconds* d);

// The text in double quotes with backslash escapes for quotes, backslashes and control
// characters, and \x.. for bytes that are not valid UTF-8.
std::string Quote(std::string_view text);

// The text as one CSV field: quoted when it holds a comma, a quote, a line end or blanks at
// its ends, which would otherwise change the fields of the line, or starts with #, which
// would make a line starting with it a comment.
std::string CsvField(std::string_view text);

// The number of single-character insertions, deletions and substitutions that turn a into b.
int EditDistance(std::string_view a, std::string_view b);

// Ids in square brackets separated by single blanks: "[3 17]", "[]".
std::string BracketedIds(std::span<const int> ids);

}  // namespace base
