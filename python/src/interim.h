// INTERIM, removed at the merge: the column table the module binds, made from text cells,
// so that the module can be worked on.
#pragma once

#include <cmath>
#include <deque>
#include <span>
#include <variant>

#include "base/text.h"
#include "data/raw_table.h"

namespace data {
struct NumberCells {
  std::span<const double> values;
};
// The span does not own the codes, so their array must outlive this struct; the categories are its
// own.
struct CodedCells {
  std::span<const int32_t> codes;
  std::vector<std::string> categories;
};
using InputColumn = std::variant<NumberCells, CodedCells>;
// Turns each cell into text and views that text. With categories {"a", "b"}, the codes {1, -1}
// give the cells "b" and an empty view, the form a missing value takes here.
inline Result<RawTable> TableOfColumns(std::vector<std::string> names,
                                       const std::vector<InputColumn>& columns) {
  RawTable t;
  t.names = std::move(names);
  // A deque leaves its elements in place on push_back, so views of earlier strings stay valid; a
  // growing vector would move them.
  auto store = std::make_shared<std::deque<std::string>>();
  int64_t rows = -1;
  for (const InputColumn& c : columns) {
    std::vector<std::string_view> cells;
    if (const auto* n = std::get_if<NumberCells>(&c)) {
      for (double v : n->values) {
        if (std::isnan(v)) {
          cells.emplace_back();
        } else {
          store->push_back(base::ShortestNumber(v));
          cells.emplace_back(store->back());
        }
      }
    } else {
      const auto& k = std::get<CodedCells>(c);
      for (int32_t code : k.codes) {
        if (code < 0) {
          cells.emplace_back();
        } else {
          store->push_back(k.categories[code]);
          cells.emplace_back(store->back());
        }
      }
    }
    rows = cells.size();
    t.columns.push_back(std::move(cells));
  }
  t.lines.assign(std::max<int64_t>(rows, 0), 0);
  // The table shares ownership of the strings its cells view, so they outlive this function.
  t.unescaped = store;
  t.text = std::make_shared<std::string>();
  return t;
}
}  // namespace data
