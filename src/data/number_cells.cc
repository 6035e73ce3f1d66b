/*
 * Lets callers read a column alike whether it holds text or numbers. The readers first ask the
 * table which it is: text cells are used as they are, numbers become text in the column's scale,
 * except weights, which are taken straight from the number.
 */
#include "data/number_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/flags.h"
#include "base/text.h"
#include "data/cells.h"
#include "data/time_cells.h"
#include "data/value_key.h"

namespace data {

std::string NumberText(double value, NumberScale scale) {
  return std::isnan(value) ? std::string() : ScaledText(value, scale);
}

std::optional<double> InfinityOfText(std::string_view text) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double infinity : {kInf, -kInf}) {
    if (text == base::ShortestNumber(infinity)) return infinity;
  }
  return std::nullopt;
}

MissingNumbers::MissingNumbers(std::span<const std::string> missing) {
  for (const std::string& text : missing) {
    // A text that stands for no number is dropped, since no number cell could equal it.
    if (std::optional<double> value = NumberOfValue(text)) values_.push_back(*value);
  }
}

bool MissingNumbers::Holds(double value) const {
  // NaN needs its own test: it equals nothing, itself included, so the search would not find it.
  return std::isnan(value) || std::find(values_.begin(), values_.end(), value) != values_.end();
}

ColumnText::ColumnText(const RawTable& table, size_t column) {
  const std::optional<NumberColumn> numbers = table.NumbersOf(column);
  if (!numbers) {
    cells_ = table.columns[column];
    return;
  }
  views_.reserve(numbers->size());
  const NumberScale scale = table.ScaleOf(column);
  for (int64_t row = 0; row < numbers->size(); ++row) {
    // The deque never moves its strings as it grows at the back, so earlier views stay valid; a
    // vector could move short strings with their characters.
    views_.push_back(texts_.emplace_back(NumberText((*numbers)[row], scale)));
  }
  cells_ = views_;
}

std::string CellText(const RawTable& table, size_t column, int64_t row) {
  if (const std::optional<NumberColumn> numbers = table.NumbersOf(column)) {
    return NumberText((*numbers)[row], table.ScaleOf(column));
  }
  return std::string(table.columns[column][row]);
}

std::optional<std::string> ReadWeight(const RawTable& table, size_t column, int64_t row,
                                      float* weight) {
  if (const std::optional<NumberColumn> numbers = table.NumbersOf(column)) {
    return NumberWeight((*numbers)[row], weight);
  }
  return ParseWeight(table.columns[column][row], weight);
}

}  // namespace data
