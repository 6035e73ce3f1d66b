// Test helpers for tables given as columns in memory: a raw table's columns as a data frame
// would hand them over, and the text of a gzip file (the shared raw tables).
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "data/column_table.h"
#include "data/encoding.h"
#include "data/load_error.h"
#include "data/raw_table.h"

namespace data {

inline std::string Gunzipped(const std::string& path) {
  std::string text;
  FILE* pipe = ::popen(("gzip -dc '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// The columns of a CSV table as a data frame holds them: numbers where every present cell
// reads as a number (a missing one is NaN), codes otherwise (the categories in order of
// first appearance, as pandas.factorize gives them; a missing cell is -1). The table views
// the arrays held here.
struct FrameColumns {
  std::vector<std::vector<double>> numbers;
  std::vector<std::vector<int32_t>> codes;
  absl::StatusOr<RawTable> table = LoadError("not made");
};

inline void Factorize(const std::vector<std::string_view>& cells, std::vector<int32_t>* codes,
                      std::vector<std::string>* categories) {
  std::map<std::string_view, int32_t> seen;
  for (std::string_view cell : cells) {
    if (IsMissingRaw(cell)) {
      codes->push_back(-1);
      continue;
    }
    auto [at, added] = seen.try_emplace(cell, static_cast<int32_t>(categories->size()));
    if (added) categories->emplace_back(cell);
    codes->push_back(at->second);
  }
}

inline std::unique_ptr<FrameColumns> AsFrame(const RawTable& csv) {
  auto frame = std::make_unique<FrameColumns>();
  const size_t n = csv.columns.size();
  frame->numbers.resize(n);
  frame->codes.resize(n);
  std::vector<InputColumn> columns;
  for (size_t c = 0; c < n; ++c) {
    std::vector<double>& numbers = frame->numbers[c];
    bool all_numbers = true;
    for (std::string_view cell : csv.columns[c]) {
      double value = std::numeric_limits<double>::quiet_NaN();
      if (!IsMissingRaw(cell) && !base::ParseReal(cell, &value)) all_numbers = false;
      numbers.push_back(value);
    }
    if (all_numbers) {
      columns.push_back(NumberCells{numbers});
      continue;
    }
    CodedCells coded;
    Factorize(csv.columns[c], &frame->codes[c], &coded.categories);
    coded.codes = frame->codes[c];
    columns.push_back(std::move(coded));
  }
  frame->table = TableOfColumns(csv.names, std::move(columns));
  return frame;
}

}  // namespace data
