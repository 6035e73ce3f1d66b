/*
 * Builds a RawTable from in-memory columns in two stages: names and lengths are checked across the
 * whole set, then each column is converted according to its variant. Number columns fill
 * table.numbers and coded ones table.columns, both at the column's own index, so the order given
 * is kept. Category strings move into one deque that the table shares ownership of, because its
 * text cells are views into them. The first error ends the work and is returned instead of a
 * table.
 */
#include "data/column_table.h"

#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "data/csv.h"
#include "data/header.h"
#include "data/load_error.h"

namespace data {

namespace {

size_t Length(const InputColumn& column) {
  if (const auto* numbers = std::get_if<NumberCells>(&column)) return numbers->values.size();
  if (const auto* sparse = std::get_if<SparseNumberCells>(&column)) {
    // The declared length, not the number of listed values: 3 values over 1000 rows count as 1000.
    return static_cast<size_t>(sparse->num_rows);
  }
  return std::get<CodedCells>(column).codes.size();
}

// The number column of a sparse one whose rows are as NumberColumn needs them.
absl::StatusOr<NumberColumn> SparseColumn(const std::string& name, const SparseNumberCells& cells) {
  if (cells.rows.size() != cells.values.size()) {
    return LoadError("column " + QuoteExcerpt(name) + ": " + std::to_string(cells.rows.size()) +
                     " rows for " + std::to_string(cells.values.size()) + " values");
  }
  for (size_t i = 0; i < cells.rows.size(); ++i) {
    const int64_t row = cells.rows[i];
    // The comparison with the previous row is strict, so duplicates fail too: rows 2, 5, 5 stop at
    // the second 5.
    if (row < 0 || row >= cells.num_rows || (i > 0 && row <= cells.rows[i - 1])) {
      return LoadError("column " + QuoteExcerpt(name) + ": row " + std::to_string(row) +
                       " is out of order or not among its " + std::to_string(cells.num_rows) +
                       " rows");
    }
  }
  return NumberColumn(cells.num_rows, cells.rows, cells.values);
}

// The error of a text that is not UTF-8, which model files and messages need.
absl::Status CheckUtf8(std::string_view text, std::string_view what) {
  // The valid length stops at the first bad sequence, so anything shorter than the text means
  // invalid bytes.
  if (ValidUtf8Length(text) == text.size()) return absl::OkStatus();
  return LoadError(std::string(what) + " " + QuoteExcerpt(text) + " is not UTF-8");
}

absl::Status CheckShape(const std::vector<std::string>& names,
                        const std::vector<InputColumn>& columns) {
  // Must come first: the loop below uses positions in names to index columns.
  if (names.size() != columns.size()) {
    return LoadError(std::to_string(names.size()) + " column names for " +
                     std::to_string(columns.size()) + " columns");
  }
  for (size_t c = 0; c < names.size(); ++c) {
    if (absl::Status bad = CheckUtf8(names[c], "column name"); !bad.ok()) return bad;
    if (Length(columns[c]) != Length(columns[0])) {
      return LoadError("column " + QuoteExcerpt(names[c]) + " has " +
                       std::to_string(Length(columns[c])) + " rows, column " +
                       QuoteExcerpt(names[0]) + " has " + std::to_string(Length(columns[0])));
    }
  }
  return RepeatedName(names);
}

// The text cells of a coded column, viewing its categories, which move to strings.
absl::StatusOr<std::vector<std::string_view>> CodedColumn(const std::string& name,
                                                          CodedCells& coded,
                                                          std::deque<std::string>* strings) {
  std::vector<std::string_view> categories;
  for (std::string& category : coded.categories) {
    if (absl::Status bad = CheckUtf8(category, "column " + QuoteExcerpt(name) + ": category");
        !bad.ok()) {
      return bad;
    }
    // A deque's emplace_back leaves existing elements where they are, so earlier views stay valid
    // as it grows. In a vector, reallocation would break them.
    categories.push_back(strings->emplace_back(std::move(category)));
  }
  std::vector<std::string_view> cells;
  cells.reserve(coded.codes.size());
  const int64_t count = static_cast<int64_t>(categories.size());
  for (size_t row = 0; row < coded.codes.size(); ++row) {
    const int32_t code = coded.codes[row];
    // With 3 categories, codes -1 to 2 pass; with none, only -1 does.
    if (code < -1 || code >= count) {
      return LoadError("row " + std::to_string(row) + ", column " + QuoteExcerpt(name) + ": code " +
                       std::to_string(code) + " is neither -1 (missing) nor one of its " +
                       std::to_string(count) + " categories");
    }
    // A missing cell becomes an empty view, equal in content to a category that is the empty
    // string.
    cells.push_back(code == -1 ? std::string_view() : categories[code]);
  }
  return cells;
}

}  // namespace

absl::StatusOr<RawTable> TableOfColumns(std::vector<std::string> names,
                                        std::vector<InputColumn> columns) {
  if (absl::Status bad = CheckShape(names, columns); !bad.ok()) return bad;
  RawTable table;
  table.from_columns = true;
  const size_t num_rows = columns.empty() ? 0 : Length(columns[0]);
  for (size_t row = 0; row < num_rows; ++row) table.lines.push_back(static_cast<int64_t>(row));
  table.columns.resize(columns.size());
  table.numbers.resize(columns.size());
  // Dense number columns overwrite this default below; sparse and coded ones keep it.
  table.scales.resize(columns.size(), NumberScale::kNumber);
  auto strings = std::make_shared<std::deque<std::string>>();
  for (size_t c = 0; c < columns.size(); ++c) {
    if (const auto* numbers = std::get_if<NumberCells>(&columns[c])) {
      table.numbers[c] = NumberColumn(numbers->values);
      table.scales[c] = numbers->scale;
      continue;
    }
    if (const auto* sparse = std::get_if<SparseNumberCells>(&columns[c])) {
      absl::StatusOr<NumberColumn> column = SparseColumn(names[c], *sparse);
      if (!column.ok()) return column.status();
      table.numbers[c] = *column;
      continue;
    }
    absl::StatusOr<std::vector<std::string_view>> cells =
        CodedColumn(names[c], std::get<CodedCells>(columns[c]), strings.get());
    if (!cells.ok()) return cells.status();
    table.columns[c] = std::move(cells).value();
  }
  // Names move only after the loop, whose error messages still read them.
  table.names = std::move(names);
  // Moving the pointer leaves the deque itself in place, so the cells' views still hold.
  table.strings = std::move(strings);
  return table;
}

}  // namespace data
