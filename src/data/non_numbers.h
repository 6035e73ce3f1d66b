// NonNumbers: the cells of a numeric column that are not numbers (a decimal comma, a unit, a
// word), which count as missing both where a column's cuts are learnt and where a model is
// applied; the note that names them reads the same in both places.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/raw_table.h"
#include "data/time_cells.h"

namespace data {

// How many cells are not numbers, and the first few distinct ones.
struct NonNumbers {
  static constexpr size_t kMaxValues = 5;
  int64_t count = 0;
  std::vector<std::string_view> values;

  void Add(std::string_view cell, int64_t rows = 1);  // a cell held by that many rows
};

// "Column "c": 3 cells that are not numbers count as missing: "6,3", "n/a"."
std::string NonNumbersNote(const std::string& column, const NonNumbers& non);

// The cells of the text column c of the table that are neither missing (the usual texts
// and those of missing) nor numbers in the column's scale (a date column's cells are dates).
// A number column has none.
NonNumbers NonNumbersIn(const RawTable& table, size_t c, std::span<const std::string> missing,
                        NumberScale scale);

}  // namespace data
