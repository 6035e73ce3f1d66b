// The columns Python hands over, as the raw table the library binarises and scores. A column
// is a float64 array (NaN: missing), a pair (float64 array, "date" or "duration") of days
// (data/time_cells.h), a pair (int32 codes, list of category texts), code -1 missing, or a
// sparse column: a triple (row count, int64 rows ascending, float64 values), 0 on the rows not
// listed. The table views the arrays' buffers: ColumnTable keeps them alive for as long as it
// lives, and the Python side makes them contiguous before, so nothing is copied here.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "data/raw_table.h"

namespace pyrules {

class ColumnTable {
 public:
  // Throws ValueError when a column is neither form or the library refuses the table (a
  // repeated name, columns of different lengths, a code out of range).
  ColumnTable(std::vector<std::string> names, const pybind11::list& columns);

  const data::RawTable& table() const { return table_; }

 private:
  std::vector<pybind11::object> buffers_;  // what the table's columns view
  data::RawTable table_;
};

}  // namespace pyrules
