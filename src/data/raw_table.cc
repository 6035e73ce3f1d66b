#include "data/raw_table.h"

#include <algorithm>

#include "data/binary_dataset.h"
#include "data/cells.h"
#include "data/csv.h"

namespace data {

namespace {

// The value of a cell; a quoted one with doubled quotes gets its unescaped value stored.
std::string_view CellValue(std::string_view text, std::string_view cell,
                           std::deque<std::string>* unescaped) {
  if (!IsQuotedCell(text, cell)) return TrimBlanks(cell);
  if (cell.find('"') == std::string_view::npos) return cell;
  return unescaped->emplace_back(UnescapeCell(cell));
}

}  // namespace

std::optional<size_t> RawTable::Find(std::string_view name) const {
  const auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) return std::nullopt;
  return at - names.begin();
}

Result<RawTable> ReadRawTable(std::string owned) {
  auto stored = std::make_shared<const std::string>(std::move(owned));
  auto unescaped = std::make_shared<std::deque<std::string>>();
  const std::string_view text = *stored;
  CsvReader reader(text);
  std::vector<std::string_view> cells;
  if (!reader.Next(&cells)) {
    return InvalidCsv(reader.error().empty() ? "empty input, no header" : reader.error());
  }
  RawTable table;
  for (std::string_view cell : cells) {
    table.names.emplace_back(CellValue(text, cell, unescaped.get()));
  }
  table.columns.resize(cells.size());
  while (reader.Next(&cells)) {
    table.lines.push_back(reader.line());
    for (size_t c = 0; c < cells.size(); ++c) {
      table.columns[c].push_back(CellValue(text, cells[c], unescaped.get()));
    }
  }
  if (!reader.error().empty()) return InvalidCsv(reader.error());
  if (table.lines.empty()) return InvalidCsv("no data rows after the header");
  table.text = std::move(stored);
  table.unescaped = std::move(unescaped);
  return table;
}

Result<RawTable> LoadRawTable(const std::string& path) {
  Result<std::string> text = ReadInputText(path);
  if (!text.ok()) return text.error();
  return ReadRawTable(std::move(text).value());
}

}  // namespace data
