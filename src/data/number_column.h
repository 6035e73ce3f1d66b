// The numbers of one column of a table made from columns, viewed where the caller holds
// them: every row's number (dense), or the rows listed with their numbers and 0 on every
// other row (sparse, as a column of a sparse matrix holds them: a 0/1 column of a bag of
// words takes the space of its ones only). Readers that go over every row ask operator[];
// those that only need what differs from 0 (binarising, encoding) read the listed cells and
// take the unlisted rows' 0 once.
#pragma once

#include <cstdint>
#include <span>

namespace data {

class NumberColumn {
 public:
  // A dense column: values[row] for every row.
  explicit NumberColumn(std::span<const double> values);
  // A sparse column of num_rows rows: values[i] on row rows[i] (ascending, each below
  // num_rows, as TableOfColumns checks), 0 on the others.
  NumberColumn(int64_t num_rows, std::span<const int64_t> rows, std::span<const double> values);

  int64_t size() const { return num_rows_; }
  bool sparse() const { return sparse_; }

  // The number of one row; a search among the listed rows when sparse.
  double operator[](int64_t row) const;

  // The rows a sparse column lists (ascending) and their numbers; a dense column's numbers
  // are all listed (rows() is then empty: row i holds values()[i]).
  std::span<const int64_t> rows() const { return rows_; }
  std::span<const double> values() const { return values_; }

 private:
  int64_t num_rows_;
  bool sparse_;
  std::span<const int64_t> rows_;
  std::span<const double> values_;
};

}  // namespace data
