/*
 * Reads one row's number from a dense or sparse view without copying.
 */
#include "data/number_column.h"

#include <algorithm>

namespace data {

NumberColumn::NumberColumn(std::span<const double> values)
    : num_rows_(static_cast<int64_t>(values.size())), sparse_(false), values_(values) {}

NumberColumn::NumberColumn(int64_t num_rows, std::span<const int64_t> rows,
                           std::span<const double> values)
    : num_rows_(num_rows), sparse_(true), rows_(rows), values_(values) {}

double NumberColumn::operator[](int64_t row) const {
  if (!sparse_) return values_[row];
  // With rows 2 and 5 listed, row 5 finds index 1 and returns values_[1]; row 3 also lands on 5,
  // differs, and gives 0.
  const auto at = std::lower_bound(rows_.begin(), rows_.end(), row);
  return at != rows_.end() && *at == row ? values_[at - rows_.begin()] : 0.0;
}

}  // namespace data
