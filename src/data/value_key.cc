#include "data/value_key.h"

#include <algorithm>

#include "base/flags.h"
#include "base/text.h"
#include "data/cells.h"
#include "data/number_cells.h"

namespace data {

namespace {

// Whether the text is an integer in the one way its value is written (no sign but -, no
// leading zero, at most 15 digits, so that it is exact and not in the exponent form): two
// such texts differ exactly when their values do.
bool IsPlainInteger(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 15) return false;
  if (digits.front() == '0' && (digits.size() > 1 || negative)) return false;  // 007, -0
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<double> NumberOfValue(std::string_view cell) {
  if (const std::optional<int> truth = BoolCell(cell)) return *truth;
  if (double value; base::ParseReal(cell, &value)) return value + 0.0;  // -0 + 0 is 0
  return InfinityOfText(cell);
}

std::string ValueKey(std::string_view cell) {
  const std::optional<double> number = NumberOfValue(cell);
  return number ? base::ShortestNumber(*number) : std::string(cell);
}

std::string CategorySpelling(std::string_view cell) {
  if (const std::optional<int> truth = BoolCell(cell)) return *truth ? "True" : "False";
  return ValueKey(cell);
}

CategoryValue::CategoryValue(std::string_view value, NumberScale scale)
    : text_(value),
      scale_(scale),
      number_(NumberOf(value)),
      plain_integer_(scale == NumberScale::kNumber && IsPlainInteger(value)) {}

std::optional<double> CategoryValue::NumberOf(std::string_view text) const {
  return scale_ == NumberScale::kNumber ? NumberOfValue(text) : ParseScaled(text, scale_);
}

bool CategoryValue::Matches(std::string_view cell) const {
  // The same text is the same value; another text can be only when both are numbers.
  if (cell == text_) return true;
  // Most cells of a column of integers are written as this value is; they need no parsing.
  if (!number_ || (plain_integer_ && IsPlainInteger(cell))) return false;
  const std::optional<double> number = NumberOf(cell);
  return number && *number == *number_;
}

bool CategoryValue::Matches(double number) const { return number_ && number == *number_; }

}  // namespace data
