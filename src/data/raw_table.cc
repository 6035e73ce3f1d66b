#include "data/raw_table.h"

#include <algorithm>

#include "data/binary_dataset.h"
#include "data/cells.h"
#include "data/csv.h"

namespace data {

namespace {

Error InvalidCsv(std::string_view what) { return Error{"Invalid CSV: " + std::string(what)}; }

std::string CellValue(std::string_view text, std::string_view cell) {
  return IsQuotedCell(text, cell) ? UnescapeCell(cell) : std::string(TrimBlanks(cell));
}

}  // namespace

std::optional<size_t> RawTable::Find(std::string_view name) const {
  const auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) return std::nullopt;
  return at - names.begin();
}

Result<RawTable> ReadRawTable(std::string_view text) {
  CsvReader reader(text);
  std::vector<std::string_view> cells;
  if (!reader.Next(&cells)) {
    return InvalidCsv(reader.error().empty() ? "empty input, no header" : reader.error());
  }
  RawTable table;
  for (std::string_view cell : cells) table.names.push_back(CellValue(text, cell));
  table.columns.resize(cells.size());
  while (reader.Next(&cells)) {
    table.lines.push_back(reader.line());
    for (size_t c = 0; c < cells.size(); ++c) table.columns[c].push_back(CellValue(text, cells[c]));
  }
  if (!reader.error().empty()) return InvalidCsv(reader.error());
  if (table.lines.empty()) return InvalidCsv("no data rows after the header");
  return table;
}

Result<RawTable> LoadRawTable(const std::string& path) {
  Result<std::string> text = ReadInputText(path);
  if (!text.ok()) return text.error();
  return ReadRawTable(text.value());
}

}  // namespace data
