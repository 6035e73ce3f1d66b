#include "data/value_key.h"

#include "base/flags.h"
#include "base/text.h"
#include "data/cells.h"
#include "data/number_cells.h"

namespace data {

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
    : text_(value), scale_(scale), number_(NumberOf(value)) {}

std::optional<double> CategoryValue::NumberOf(std::string_view text) const {
  return scale_ == NumberScale::kNumber ? NumberOfValue(text) : ParseScaled(text, scale_);
}

bool CategoryValue::Matches(std::string_view cell) const {
  // The same text is the same value; another text can be only when both are numbers.
  if (cell == text_) return true;
  if (!number_) return false;
  const std::optional<double> number = NumberOf(cell);
  return number && *number == *number_;
}

bool CategoryValue::Matches(double number) const { return number_ && number == *number_; }

}  // namespace data
