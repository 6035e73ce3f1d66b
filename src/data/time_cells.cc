#include "data/time_cells.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/flags.h"
#include "base/text.h"

namespace data {

namespace {

constexpr int64_t kMillisPerDay = 86'400'000;

// Days since 1970-01-01 of a civil date and the reverse, in the proleptic Gregorian calendar
// (the well-known era arithmetic: 400-year eras of 146097 days, years starting in March).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp + (mp < 10 ? 3 : -9);
  *y = yoe + era * 400 + (*m <= 2);
}

int64_t DaysInMonth(int64_t y, int64_t m) {
  return DaysFromCivil(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) - DaysFromCivil(y, m, 1);
}

// Reads a cell from its front, one piece at a time; a failed read may leave it anywhere, so
// a caller that tries another reading starts again from a copy.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : rest_(text) {}

  bool Done() const { return rest_.empty(); }
  bool Take(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  bool Take(std::string_view word) {
    if (rest_.substr(0, word.size()) != word) return false;
    rest_.remove_prefix(word.size());
    return true;
  }
  // Exactly n digits (n > 0), or at least one when n is 0; no more than 12, which keeps the
  // value far from overflow and any date or day count in reach.
  bool Digits(int n, int64_t* value) {
    size_t count = 0;
    *value = 0;
    while (count < rest_.size() && rest_[count] >= '0' && rest_[count] <= '9' &&
           (n == 0 || count < static_cast<size_t>(n)) && count < 12) {
      *value = *value * 10 + (rest_[count] - '0');
      ++count;
    }
    if (count == 0 || (n > 0 && count != static_cast<size_t>(n))) return false;
    rest_.remove_prefix(count);
    return true;
  }
  // The fraction of a second after its point, in milliseconds (digits past the third give a
  // fraction of one).
  bool Fraction(double* millis) {
    size_t count = 0;
    double scale = 100;
    *millis = 0;
    while (count < rest_.size() && rest_[count] >= '0' && rest_[count] <= '9') {
      *millis += (rest_[count] - '0') * scale;
      scale /= 10;
      ++count;
    }
    rest_.remove_prefix(count);
    return count > 0;
  }

 private:
  std::string_view rest_;
};

// HH:MM[:SS[.fff]] as milliseconds; hours up to max_hours.
bool ReadClock(Cursor* in, int64_t max_hours, double* millis) {
  int64_t h, m, s = 0;
  double fraction = 0;
  if (!in->Digits(2, &h) || !in->Take(':') || !in->Digits(2, &m)) return false;
  if (in->Take(':') && (!in->Digits(2, &s) || (in->Take('.') && !in->Fraction(&fraction)))) {
    return false;
  }
  if (h > max_hours || m > 59 || s > 59) return false;
  *millis = ((h * 60 + m) * 60 + s) * 1000 + fraction;
  return true;
}

std::optional<double> ParseDate(std::string_view cell) {
  Cursor in(cell);
  int64_t y, m, d;
  if (!in.Digits(4, &y) || !in.Take('-') || !in.Digits(2, &m) || !in.Take('-') ||
      !in.Digits(2, &d) || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) {
    return std::nullopt;
  }
  double millis = 0;
  if ((in.Take('T') || in.Take(' ')) && !ReadClock(&in, 23, &millis)) return std::nullopt;
  if (!in.Take('Z')) {
    const bool east = in.Take('+');
    if (east || in.Take('-')) {
      int64_t oh, om;
      if (!in.Digits(2, &oh)) return std::nullopt;
      in.Take(':');  // +01:00 or +0100
      if (!in.Digits(2, &om) || oh > 23 || om > 59) return std::nullopt;
      millis -= (east ? 1 : -1) * (oh * 60 + om) * 60000.0;
    }
  }
  if (!in.Done()) return std::nullopt;
  return static_cast<double>(DaysFromCivil(y, m, d)) + millis / kMillisPerDay;
}

// A data frame's text of a duration: [-]N days [+|-]HH:MM:SS[.f], or the clock alone.
std::optional<double> ParseFrameDuration(std::string_view cell) {
  Cursor in(cell);
  const bool negative = in.Take('-');
  int64_t days = 0;
  double millis = 0;
  const Cursor start = in;
  const bool any = in.Digits(0, &days) && (in.Take(" days") || in.Take(" day"));
  if (any) {
    if (!in.Take(' ')) return std::nullopt;
  } else {
    in = start;  // a clock alone
    days = 0;
  }
  // -1 days +23:00:00 is minus one hour: a clock with a sign has its own, and one without
  // takes that of the whole.
  bool clock_negative = negative;
  if (in.Take('-')) {
    clock_negative = true;
  } else if (in.Take('+')) {
    clock_negative = false;
  }
  if (!ReadClock(&in, any ? 23 : 99, &millis) || !in.Done()) return std::nullopt;
  return (negative ? -1.0 : 1.0) * static_cast<double>(days) +
         (clock_negative ? -1.0 : 1.0) * millis / kMillisPerDay;
}

// The text of a duration cut: [-][Nd][Nh][Nm][N[.fff]s], at least one part.
std::optional<double> ParseCompactDuration(std::string_view cell) {
  Cursor in(cell);
  const bool negative = in.Take('-');
  constexpr struct {
    char unit;
    double days;
  } kParts[] = {{'d', 1}, {'h', 1.0 / 24}, {'m', 1.0 / 1440}, {'s', 1.0 / 86400}};
  double days = 0;
  bool any = false;
  for (const auto& part : kParts) {
    const Cursor start = in;
    int64_t count;
    double millis = 0;
    if (!in.Digits(0, &count)) break;
    const bool fraction = part.unit == 's' && in.Take('.') && in.Fraction(&millis);
    if (!in.Take(part.unit)) {
      in = start;
      if (fraction) return std::nullopt;
      continue;
    }
    days += (static_cast<double>(count) + millis / 1000) * part.days;
    any = true;
  }
  if (!any || !in.Done()) return std::nullopt;
  return negative ? -days : days;
}

std::optional<double> ParseDuration(std::string_view cell) {
  if (std::optional<double> days = ParseFrameDuration(cell)) return days;
  return ParseCompactDuration(cell);
}

// HH:MM, then :SS and .fff where they are not 0.
std::string ClockText(int64_t millis) {
  char text[32];
  const int64_t ms = millis % 1000, s = millis / 1000 % 60, m = millis / 60000 % 60;
  const int64_t h = millis / 3600000;
  int n = std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(h),
                        static_cast<long long>(m));
  if (s != 0 || ms != 0) {
    n += std::snprintf(text + n, sizeof text - n, ":%02lld", static_cast<long long>(s));
  }
  if (ms != 0) {
    n += std::snprintf(text + n, sizeof text - n, ".%03lld", static_cast<long long>(ms));
    while (text[n - 1] == '0') --n;
  }
  return std::string(text, n);
}

// [-][Nd][Nh][Nm][N[.fff]s], the parts that are not 0, as the programs write their own
// durations (1m30s); 0d for none.
std::string DurationCutText(int64_t millis) {
  std::string text = millis < 0 ? "-" : "";
  uint64_t rest = millis < 0 ? uint64_t{0} - static_cast<uint64_t>(millis) : millis;
  constexpr struct {
    const char* unit;
    uint64_t millis;
  } kParts[] = {{"d", kMillisPerDay}, {"h", 3'600'000}, {"m", 60'000}};
  for (const auto& part : kParts) {
    if (rest >= part.millis) text += std::to_string(rest / part.millis) + part.unit;
    rest %= part.millis;
  }
  if (rest != 0) {
    std::string seconds = std::to_string(rest / 1000);
    if (rest % 1000 != 0) {
      char fraction[8];
      std::snprintf(fraction, sizeof fraction, ".%03u", static_cast<unsigned>(rest % 1000));
      seconds += fraction;
      while (seconds.back() == '0') seconds.pop_back();
    }
    text += seconds + "s";
  }
  return text.empty() || text == "-" ? "0d" : text;
}

}  // namespace

std::string_view ScaleName(NumberScale scale) {
  switch (scale) {
    case NumberScale::kNumber:
      return "number";
    case NumberScale::kDate:
      return "date";
    case NumberScale::kDuration:
      return "duration";
  }
  return "number";
}

std::optional<NumberScale> ScaleNamed(std::string_view name) {
  for (NumberScale scale : {NumberScale::kNumber, NumberScale::kDate, NumberScale::kDuration}) {
    if (name == ScaleName(scale)) return scale;
  }
  return std::nullopt;
}

std::string ScaledText(double days, NumberScale scale) {
  // Beyond ±2^53 milliseconds a day count is no date anyone writes.
  if (scale == NumberScale::kNumber || !std::isfinite(days) || std::fabs(days) > 1e8) {
    return base::ShortestNumber(days);
  }
  const int64_t total = std::llround(days * kMillisPerDay);
  if (scale == NumberScale::kDuration) return DurationCutText(total);
  const int64_t day = total >= 0 ? total / kMillisPerDay : -((-total - 1) / kMillisPerDay) - 1;
  const int64_t millis = total - day * kMillisPerDay;
  int64_t y, m, d;
  CivilFromDays(day, &y, &m, &d);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return millis == 0 ? std::string(text) : std::string(text) + "T" + ClockText(millis);
}

std::optional<double> ParseScaled(std::string_view cell, NumberScale scale) {
  switch (scale) {
    case NumberScale::kNumber: {
      double value;
      if (!base::ParseReal(cell, &value)) return std::nullopt;
      return value;
    }
    case NumberScale::kDate:
      return ParseDate(cell);
    case NumberScale::kDuration:
      return ParseDuration(cell);
  }
  return std::nullopt;
}

}  // namespace data
