/*
 * Tallies the cells of a text column that are neither missing nor numbers, then words the tally as
 * one sentence. The tally views the cells, so the note must be made while their text lives.
 */
#include "data/non_numbers.h"

#include <algorithm>

#include "data/csv.h"
#include "data/encoding.h"

namespace data {

void NonNumbers::Add(std::string_view cell, int64_t rows) {
  count += rows;
  // Repeats and values past kMaxValues still count: cells x, x, y give count 3 but list two
  // values.
  if (values.size() < kMaxValues && std::find(values.begin(), values.end(), cell) == values.end()) {
    values.push_back(cell);
  }
}

std::string NonNumbersNote(const std::string& column, const NonNumbers& non) {
  std::string listed;
  for (std::string_view value : non.values) {
    listed += (listed.empty() ? "" : ", ") + QuoteExcerpt(value);
  }
  return "Column " + QuoteExcerpt(column) + ": " + std::to_string(non.count) +
         (non.count == 1 ? " cell that is not a number counts"
                         : " cells that are not numbers count") +
         " as missing: " + listed + ".";
}

NonNumbers NonNumbersIn(const RawTable& table, size_t c, std::span<const std::string> missing,
                        NumberScale scale) {
  NonNumbers non;
  if (table.NumbersOf(c)) return non;
  const MissingCells missing_cells(missing);
  for (std::string_view cell : table.columns[c]) {
    if (!missing_cells.Holds(cell) && !ParseScaled(cell, scale)) non.Add(cell);
  }
  return non;
}

}  // namespace data
