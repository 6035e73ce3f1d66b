/*
 * Builds a table from CSV text, copies chosen rows of a table and words errors about its cells.
 * Reading puts the text in shared storage first, checks each record for UTF-8, then splits it into
 * columns of views; unescaped cells go to a second shared store. A table and its row copies hold
 * both stores, so the views stay valid as long as one of them lives. Number columns instead get
 * fresh copies when rows are selected.
 */
#include "data/raw_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/binary_dataset.h"
#include "data/cells.h"
#include "data/csv.h"
#include "data/load_error.h"

namespace data {

namespace {

// The value of a cell; a quoted one with doubled quotes gets its unescaped value stored.
std::string_view CellValue(const CsvReader& reader, std::string_view cell,
                           std::deque<std::string>* unescaped) {
  if (!reader.IsQuoted(cell)) return cell;
  if (cell.find('"') == std::string_view::npos) return cell;
  // Only such cells cost a copy. The deque leaves its strings in place as it grows, so views of
  // earlier ones stay valid.
  return unescaped->emplace_back(UnescapeCell(cell));
}

// Cells end up as text in model files and messages, which are UTF-8: read as anything else,
// distinct values such as "caf\xE9" and "caf\xE8" would collapse there. The first byte
// that is not UTF-8 is named with its line and column.
absl::Status CheckUtf8(const std::vector<std::string_view>& cells, int64_t line) {
  for (size_t c = 0; c < cells.size(); ++c) {
    const std::string_view cell = cells[c];
    const size_t valid = ValidUtf8Length(cell);
    if (valid == cell.size()) continue;
    char byte[8];
    // Without the cast a byte above 0x7F could be a negative char and print as 0xFFFFFFE9 rather
    // than 0xE9.
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(cell[valid]));
    const int64_t at = line + std::count(cell.begin(), cell.begin() + valid, '\n');
    return InvalidCsv("line " + std::to_string(at) + ", column " + std::to_string(c + 1) +
                      ": byte " + byte +
                      " is not UTF-8; the table must be UTF-8 text (convert it, for example "
                      "with iconv -f latin1 -t utf-8 FILE)");
  }
  return absl::OkStatus();
}

}  // namespace

std::optional<size_t> RawTable::Find(std::string_view name) const {
  const auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) return std::nullopt;
  return at - names.begin();
}

std::string RawTable::RowName(int64_t row) const {
  if (from_columns) return "row " + std::to_string(lines[row]) + " (counted from 0)";
  return "line " + std::to_string(lines[row]);
}

RawTable SelectRows(const RawTable& table, std::span<const int64_t> rows) {
  RawTable selected;
  selected.names = table.names;
  selected.columns.resize(table.columns.size());
  auto copies = std::make_shared<std::vector<std::vector<double>>>(table.numbers.size());
  auto row_copies = std::make_shared<std::vector<std::vector<int64_t>>>(table.numbers.size());
  for (size_t c = 0; c < table.columns.size(); ++c) {
    if (const std::optional<NumberColumn> numbers = table.NumbersOf(c)) {
      for (size_t i = 0; i < rows.size(); ++i) {
        const double value = (*numbers)[rows[i]];
        // A sparse column leaves out plain zeros, which read back as 0 anyway. Negative zero stays
        // listed, as it would lose its sign, and NaN stays because it does not equal 0.
        if (numbers->sparse() && value == 0 && !std::signbit(value)) continue;
        // The row stored is the position in the selection, so the list ascends whatever order was
        // asked for: rows 7 and 2, both nonzero, become 0 and 1. The sparse search needs that
        // order.
        if (numbers->sparse()) (*row_copies)[c].push_back(static_cast<int64_t>(i));
        (*copies)[c].push_back(value);
      }
      continue;
    }
    for (int64_t row : rows) selected.columns[c].push_back(table.columns[c][row]);
  }
  // The columns are made only now because they view the copies, which may move while push_back
  // grows them.
  selected.numbers.resize(table.numbers.size());
  for (size_t c = 0; c < table.numbers.size(); ++c) {
    if (!table.numbers[c]) continue;
    selected.numbers[c] =
        table.numbers[c]->sparse()
            ? NumberColumn(static_cast<int64_t>(rows.size()), (*row_copies)[c], (*copies)[c])
            : NumberColumn((*copies)[c]);
  }
  for (int64_t row : rows) selected.lines.push_back(table.lines[row]);
  selected.scales = table.scales;
  selected.from_columns = table.from_columns;
  selected.text = table.text;
  selected.strings = table.strings;
  // Moving the pointer leaves the vectors where they are, so the spans made above still hold.
  selected.number_copies = std::move(copies);
  selected.row_copies = std::move(row_copies);
  return selected;
}

absl::Status BadCell(const RawTable& table, int64_t row, std::string_view column,
                     std::string_view what) {
  return InTableWords(table, BadCellAt(table.RowName(row), column, what));
}

absl::Status InTableWords(const RawTable& table, absl::Status status) {
  constexpr std::string_view kCsv = "Invalid CSV: ";
  const std::string_view message(status.message().data(), status.message().size());
  // Statuses with another beginning, OK included, pass unchanged; so does one already reworded, so
  // a second call changes nothing.
  if (!table.from_columns || !message.starts_with(kCsv)) return status;
  return LoadError("Invalid data: " + std::string(message.substr(kCsv.size())), HintOf(status));
}

RawTableDialect ScoredTableDialect(bool learnt_from_raw_table) {
  return {learnt_from_raw_table ? CsvReader::Comments::kData : CsvReader::Comments::kSkip,
          /*header_alone_ok=*/true};
}

absl::StatusOr<RawTable> ReadRawTable(std::string owned, RawTableDialect dialect) {
  // The text must reach its final place before anything views it: moving a string later could move
  // its characters.
  auto stored = std::make_shared<const std::string>(std::move(owned));
  auto unescaped = std::make_shared<std::deque<std::string>>();
  const std::string_view text = *stored;
  CsvReader reader(text, dialect.comments);
  std::vector<std::string_view> cells;
  if (!reader.Next(&cells)) {
    return reader.error().empty() ? InvalidCsv("empty input, no header") : reader.Failure();
  }
  if (absl::Status bad = CheckUtf8(cells, reader.line()); !bad.ok()) return bad;
  RawTable table;
  for (std::string_view cell : cells) {
    table.names.emplace_back(CellValue(reader, cell, unescaped.get()));
  }
  table.columns.resize(cells.size());
  while (reader.Next(&cells)) {
    if (absl::Status bad = CheckUtf8(cells, reader.line()); !bad.ok()) return bad;
    table.lines.push_back(reader.line());
    for (size_t c = 0; c < cells.size(); ++c) {
      table.columns[c].push_back(CellValue(reader, cells[c], unescaped.get()));
    }
  }
  // Next also returns false on a bad record, so without this check the rows read before it would
  // pass for the whole table.
  if (!reader.error().empty()) return reader.Failure();
  if (table.lines.empty() && !dialect.header_alone_ok) {
    return InvalidCsv("no data rows after the header");
  }
  table.text = std::move(stored);
  table.strings = std::move(unescaped);
  return table;
}

absl::StatusOr<RawTable> LoadRawTable(const std::string& path, RawTableDialect dialect) {
  absl::StatusOr<std::string> text = ReadTableText(path);
  if (!text.ok()) return text.status();
  return ReadRawTable(std::move(text).value(), dialect);
}

}  // namespace data
