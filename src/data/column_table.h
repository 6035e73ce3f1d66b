// A RawTable made from columns held in memory, as a data frame holds them, so that a
// program that has its table as arrays learns and scores exactly as from the same table
// written as CSV, without formatting it as text: numbers stay numbers (binarize.h and
// encoding.h read them directly), and coded columns become text cells.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "absl/status/statusor.h"
#include "data/raw_table.h"
#include "data/time_cells.h"

namespace data {

// A column of numbers, as a data frame holds it: NaN is a missing cell. The values are
// not copied: they must outlive every table made from them (SelectRows copies them).
struct NumberCells {
  std::span<const double> values;
  NumberScale scale = NumberScale::kNumber;  // dates and durations: in days (time_cells.h)
};

// A column of numbers as a sparse matrix holds it: values[i] on row rows[i], 0 on every row
// not listed; the rows ascending, each below num_rows. Viewed as NumberCells are; a table
// made from it reads as the dense column of the same numbers.
struct SparseNumberCells {
  int64_t num_rows = 0;
  std::span<const int64_t> rows;
  std::span<const double> values;
};

// A column of categories or text: each row's code indexes categories; -1 is a missing cell.
struct CodedCells {
  std::span<const int32_t> codes;
  std::vector<std::string> categories;
};

using InputColumn = std::variant<NumberCells, SparseNumberCells, CodedCells>;

// The table of those columns, in order, named by names. Fails with a one-line error when
// names and columns differ in count, the columns differ in length, a name repeats, a code
// is out of range, the rows of a sparse column are not ascending within its length (or are
// not one per value), or a category or name is not UTF-8. A table of no rows is allowed here
// (scoring an empty frame); Binarize refuses it as it refuses a CSV without data rows.
// Messages name a row by its 0-based position.
absl::StatusOr<RawTable> TableOfColumns(std::vector<std::string> names,
                                        std::vector<InputColumn> columns);

}  // namespace data
