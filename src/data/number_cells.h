// Number cells read as the text a CSV table would hold for them: a table given as columns
// of numbers must learn and score as the same table given as CSV text does, without
// formatting every number. A number's text is its shortest form (base::ShortestNumber:
// 3.0 reads "3", as the CSV text "3" would); a missing number (NaN) is an empty cell.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/raw_table.h"

namespace data {

// The infinity whose text is text (+Inf, -Inf), if it is one.
std::optional<double> InfinityOfText(std::string_view text);

// Which number cells are missing: NaN, and the numbers that one of the missing texts given
// stands for (value_key.h: -na -999 makes -999 missing, as it makes the CSV texts "-999" and
// "-999.0" missing).
class MissingNumbers {
 public:
  explicit MissingNumbers(std::span<const std::string> missing);

  bool Holds(double value) const;

 private:
  std::vector<double> values_;
};

// A number cell's text: its shortest form in its scale, empty for NaN.
std::string NumberText(double value, NumberScale scale);

// The cells of one column as text, for what is read as text whatever the column holds (the
// label, the values of a number column read as categories): a text column's own cells, or
// a number column's numbers as text. Not copyable: the cells view strings it holds.
class ColumnText {
 public:
  ColumnText(const RawTable& table, size_t column);
  ColumnText(const ColumnText&) = delete;
  ColumnText& operator=(const ColumnText&) = delete;

  std::span<const std::string_view> cells() const { return cells_; }

 private:
  std::deque<std::string> texts_;
  std::vector<std::string_view> views_;
  std::span<const std::string_view> cells_;
};

// One cell of the table as text.
std::string CellText(const RawTable& table, size_t column, int64_t row);

// The weight in one cell of the weight column (see ParseWeight and NumberWeight), or what
// is wrong with it.
std::optional<std::string> ReadWeight(const RawTable& table, size_t column, int64_t row,
                                      float* weight);

}  // namespace data
