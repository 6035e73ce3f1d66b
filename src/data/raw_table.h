// RawTable: a CSV table as text cells, column by column, for tables whose columns are not
// all 0/1 (numbers, categories, text labels). Blanks around unquoted cells and header
// names are dropped (by CsvReader); quoted cells keep them and lose their quotes. The text
// must be UTF-8.
//
// The cells are views into the text the table was read from, which the table holds (with
// the unescaped values of quoted cells that contain doubled quotes); copies of a table
// share that storage, which is never changed.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/csv.h"
#include "data/result.h"

namespace data {

struct RawTable {
  std::vector<std::string> names;                      // the header, in column order
  std::vector<std::vector<std::string_view>> columns;  // columns[c][row]
  std::vector<int64_t> lines;                          // the line each row starts on
  // What the cells view.
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const std::deque<std::string>> unescaped;

  int64_t num_rows() const { return static_cast<int64_t>(lines.size()); }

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

// The table with only the given rows, in the order given; the cells stay views of the same
// text, which the copy shares.
RawTable SelectRows(const RawTable& table, std::span<const int64_t> rows);

// The rows a model scores are read as its training table was: a raw table's dialect for a
// model learnt with binarising, the 0/1 dialect otherwise; a header alone is no error.
RawTableDialect ScoredTableDialect(bool learntFromRawTable);

// Reads CSV text in the dialect of CsvReader, first record the header. Fails with a
// one-line "Invalid CSV: ..." error like the binary loader when the text is not CSV, not
// UTF-8 (naming the line and column of the first bad byte) or has no data row (unless the
// dialect allows a header alone).
Result<RawTable> ReadRawTable(std::string text, RawTableDialect dialect = {});

// The file at path (standard input when empty or "-") as a raw table.
Result<RawTable> LoadRawTable(const std::string& path, RawTableDialect dialect = {});

}  // namespace data
