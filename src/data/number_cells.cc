#include "data/number_cells.h"

#include <cmath>
#include <limits>

#include "base/flags.h"
#include "base/text.h"
#include "data/cells.h"

namespace data {

namespace {

std::string NumberText(double value) {
  return std::isnan(value) ? std::string() : base::ShortestNumber(value);
}

}  // namespace

std::optional<double> NumberOfText(std::string_view text) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double infinity : {kInf, -kInf}) {
    if (text == base::ShortestNumber(infinity)) return infinity;
  }
  double value;
  if (!base::ParseReal(text, &value) || base::ShortestNumber(value) != text) return std::nullopt;
  return value;
}

bool SameNumber(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

MissingNumbers::MissingNumbers(std::span<const std::string> missing) {
  for (const std::string& text : missing) {
    if (std::optional<double> value = NumberOfText(text)) values_.push_back(*value);
  }
}

bool MissingNumbers::Holds(double value) const {
  if (std::isnan(value)) return true;
  for (double missing : values_) {
    if (SameNumber(value, missing)) return true;
  }
  return false;
}

ColumnText::ColumnText(const RawTable& table, size_t column) {
  const std::optional<NumberColumn> numbers = table.NumbersOf(column);
  if (!numbers) {
    cells_ = table.columns[column];
    return;
  }
  views_.reserve(numbers->size());
  for (int64_t row = 0; row < numbers->size(); ++row) {
    views_.push_back(texts_.emplace_back(NumberText((*numbers)[row])));
  }
  cells_ = views_;
}

std::string CellText(const RawTable& table, size_t column, int64_t row) {
  if (const std::optional<NumberColumn> numbers = table.NumbersOf(column)) {
    return NumberText((*numbers)[row]);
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
