// The value a cell stands for wherever cells are matched with a category or gathered into
// categories, so that one value written in two ways is one category: a table saved by a data
// frame writes 12.0 where another writes 12, and True where another has 1.
// - a cell that reads as a number (decimal text: 12, 12.0, +12 and 1.2e1 alike) stands for
//   that number, -0 for 0;
// - a bool text (true or false in any case) stands for 1 or 0, as a 0/1 column reads it;
// - any other text stands for itself.
// A number cell of a table made from columns stands for its number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/time_cells.h"

namespace data {

// The number a cell stands for, if it is a number or a bool text.
std::optional<double> NumberOfValue(std::string_view cell);

// A text that is equal for two cells exactly when they stand for the same value: the
// shortest text of the number, or the cell itself.
std::string ValueKey(std::string_view cell);

// How a category gathered from cells of this value is named: a number by its shortest text
// (12.0 as 12), a bool text as True or False, any other text as it is.
std::string CategorySpelling(std::string_view cell);

// A category value, read once to be compared with the cells of a whole column. In a date or
// duration column (time_cells.h) the value and the cells stand for their days instead:
// 2020-03-15 and 2020-03-15 00:00:00 are one day.
class CategoryValue {
 public:
  explicit CategoryValue(std::string_view value, NumberScale scale = NumberScale::kNumber);

  bool Matches(std::string_view cell) const;
  bool Matches(double number) const;

 private:
  std::optional<double> NumberOf(std::string_view text) const;

  std::string_view text_;
  NumberScale scale_;
  std::optional<double> number_;
  bool plain_integer_;
};

}  // namespace data
