// RawTable: a table column by column, for tables whose columns are not all 0/1 (numbers,
// categories, text labels): read from CSV, every column is text cells; made from columns in
// memory (column_table.h), a column may hold numbers instead. Blanks around unquoted cells
// and header names are dropped (by CsvReader); quoted cells keep them and lose their
// quotes. The text must be UTF-8.
//
// Text cells are views into the text the table was read from or into strings the table
// holds (the unescaped values of quoted cells that contain doubled quotes, the categories
// of coded columns); copies of a table share that storage, which is never changed. Number
// cells are views too (NumberColumn: dense or sparse), into the caller's arrays or into
// copies the table holds.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "data/csv.h"
#include "data/time_cells.h"
#include "data/number_column.h"

namespace data {

struct RawTable {
  std::vector<std::string> names;                      // the header, in column order
  std::vector<std::vector<std::string_view>> columns;  // columns[c][row]; empty for numbers
  // numbers[c][row] for a number column c (NaN: a missing cell); none for a text column.
  // Empty in a table read from CSV, which has text columns only.
  std::vector<std::optional<NumberColumn>> numbers;
  // How the numbers of each number column read as text (time_cells.h: dates, durations);
  // empty, or shorter than numbers, where they are plain numbers.
  std::vector<NumberScale> scales;
  // The line each row starts on; in a table made from columns, the row's 0-based position,
  // as a data frame shows it.
  std::vector<int64_t> lines;
  bool from_columns = false;
  // What the cells view.
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const std::deque<std::string>> strings;
  std::shared_ptr<const std::vector<std::vector<double>>> number_copies;
  std::shared_ptr<const std::vector<std::vector<int64_t>>> row_copies;  // of sparse columns

  int64_t num_rows() const { return static_cast<int64_t>(lines.size()); }

  // The cells of column c when it holds numbers. Every reader of cells asks this first, or
  // reads a column that only a CSV table has (a row id of rulemodel predict).
  std::optional<NumberColumn> NumbersOf(size_t c) const {
    return c < numbers.size() ? numbers[c] : std::nullopt;
  }

  NumberScale ScaleOf(size_t c) const {
    return c < scales.size() ? scales[c] : NumberScale::kNumber;
  }

  // The row as messages name it: "line 12" in a CSV table, "row 11 (counted from 0)" in one
  // made from columns, its position as a data frame's iloc counts it.
  std::string RowName(int64_t row) const;

  // The position of the first column of that name, if there is one.
  std::optional<size_t> Find(std::string_view name) const;
};

// How a table is read. A raw table is the user's own file, where a line that starts with #
// is a record like any other (ticket numbers, say); the rows to score for a model learnt
// from a 0/1 table follow that table's dialect, where such a line is a comment. A table to
// learn from needs rows; a table to score may hold a header alone.
struct RawTableDialect {
  CsvReader::Comments comments = CsvReader::Comments::kData;
  bool header_alone_ok = false;
};

// The table with only the given rows, in the order given; text cells stay views of the same
// text, which the copy shares, and number cells are copied (a sparse column stays sparse).
// Rows keep their names.
RawTable SelectRows(const RawTable& table, std::span<const int64_t> rows);

// The invalid-CSV error of one cell of the table, its row named by RowName, in the words of
// the table (InTableWords).
absl::Status BadCell(const RawTable& table, int64_t row, std::string_view column,
                     std::string_view what);

// A load error about the table's content in the table's words: as it is for a table read
// from CSV; for one made from columns, "Invalid data: " in place of "Invalid CSV: ", which
// would send its user looking for a file that is not there. The hint is kept.
absl::Status InTableWords(const RawTable& table, absl::Status status);

// The rows a model scores are read as its training table was: a raw table's dialect for a
// model learnt with binarising, the 0/1 dialect otherwise; a header alone is no error.
RawTableDialect ScoredTableDialect(bool learnt_from_raw_table);

// Reads CSV text in the dialect of CsvReader, first record the header. Fails with a
// one-line "Invalid CSV: ..." error like the binary loader when the text is not CSV, not
// UTF-8 (naming the line and column of the first bad byte) or has no data row (unless the
// dialect allows a header alone).
absl::StatusOr<RawTable> ReadRawTable(std::string text, RawTableDialect dialect = {});

// The file at path (standard input when empty or "-") as a raw table.
absl::StatusOr<RawTable> LoadRawTable(const std::string& path, RawTableDialect dialect = {});

}  // namespace data
