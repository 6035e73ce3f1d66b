#include "data/column_summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <unordered_map>

namespace data {

namespace {

// Adds one training row to the summary: its cell at position cell, and its class and weight
// when labels are read.
void AddRow(int64_t cell, int64_t row, std::span<const RowLabel> labels, ColumnSummary* s) {
  ++s->rows[cell];
  if (!labels.empty()) {
    s->weights.push_back({cell, labels[row].label, labels[row].weight, 1});
  }
}

// The cell's position in the summary, adding it at the end when new.
template <typename Key>
int64_t CellOf(const Key& key, std::unordered_map<Key, int64_t>* positions, ColumnSummary* s) {
  const auto [it, added] = positions->try_emplace(key, s->num_cells());
  if (added) s->rows.push_back(0);
  return it->second;
}

// The weights of a summary merged: one entry per (cell, class, weight), in that order.
std::vector<WeightTally> Merged(std::span<const WeightTally> weights) {
  std::vector<WeightTally> sorted(weights.begin(), weights.end());
  const auto key = [](const WeightTally& w) { return std::tuple(w.cell, w.label, w.weight); };
  std::sort(sorted.begin(), sorted.end(),
            [&](const WeightTally& a, const WeightTally& b) { return key(a) < key(b); });
  std::vector<WeightTally> merged;
  for (const WeightTally& w : sorted) {
    if (!merged.empty() && key(merged.back()) == key(w)) {
      merged.back().rows += w.rows;
    } else {
      merged.push_back(w);
    }
  }
  return merged;
}

}  // namespace

ColumnSummary SummarizeText(std::string name, std::span<const std::string_view> cells,
                            std::span<const int64_t> rows, std::span<const RowLabel> labels) {
  ColumnSummary s{.name = std::move(name)};
  std::unordered_map<std::string_view, int64_t> positions;
  for (int64_t row : rows) {
    const int64_t cell = CellOf(cells[row], &positions, &s);
    if (cell == static_cast<int64_t>(s.texts.size())) s.texts.push_back(cells[row]);
    AddRow(cell, row, labels, &s);
  }
  return s;
}

ColumnSummary SummarizeNumbers(std::string name, const NumberColumn& cells, NumberScale scale,
                               std::span<const int64_t> rows, std::span<const RowLabel> labels) {
  ColumnSummary s{.name = std::move(name), .number_scale = scale};
  std::unordered_map<double, int64_t> positions;  // NaN, which equals nothing, apart
  int64_t nan_cell = -1;
  const auto add = [&](double value, int64_t row) {
    int64_t cell = 0;
    if (std::isnan(value)) {
      if (nan_cell < 0) {
        nan_cell = s.num_cells();
        s.rows.push_back(0);
      }
      cell = nan_cell;
    } else {
      cell = CellOf(value == 0 ? 0.0 : value, &positions, &s);
    }
    if (cell == static_cast<int64_t>(s.values.size())) s.values.push_back(value == 0 ? 0 : value);
    AddRow(cell, row, labels, &s);
  };
  if (!cells.sparse()) {
    for (int64_t row : rows) add(cells.values()[row], row);
  } else {
    // Both lists of rows are ascending: one merge finds the listed ones among the training
    // rows, every other training row holding 0.
    auto listed = cells.rows().begin();
    for (int64_t row : rows) {
      listed = std::lower_bound(listed, cells.rows().end(), row);
      const bool is_listed = listed != cells.rows().end() && *listed == row;
      add(is_listed ? cells.values()[listed - cells.rows().begin()] : 0.0, row);
    }
  }
  return s;
}

int64_t NumberTally::num_rows() const {
  return std::accumulate(rows.begin(), rows.end(), int64_t{0});
}

NumberTally TallyNumbers(std::span<const double> number_of_cell, std::span<const int64_t> rows,
                         std::span<const WeightTally> weights) {
  std::vector<int64_t> order;
  for (int64_t cell = 0; cell < static_cast<int64_t>(number_of_cell.size()); ++cell) {
    if (!std::isnan(number_of_cell[cell])) order.push_back(cell);
  }
  std::sort(order.begin(), order.end(),
            [&](int64_t a, int64_t b) { return number_of_cell[a] < number_of_cell[b]; });
  NumberTally tally;
  std::vector<int64_t> position_of_cell(number_of_cell.size(), -1);
  for (int64_t cell : order) {
    if (tally.values.empty() || tally.values.back() != number_of_cell[cell]) {
      tally.values.push_back(number_of_cell[cell]);
      tally.rows.push_back(0);
    }
    tally.rows.back() += rows[cell];
    position_of_cell[cell] = static_cast<int64_t>(tally.values.size()) - 1;
  }
  if (weights.empty()) return tally;
  // Entries of one number and class, ascending by weight, each weight's rows counted
  // together before they are summed: the sum is then the same for any split of the rows.
  std::vector<WeightTally> by_number;
  for (const WeightTally& w : weights) {
    tally.num_classes = std::max(tally.num_classes, w.label + 1);
    const int64_t position = position_of_cell[w.cell];
    if (position >= 0 && w.rows > 0) by_number.push_back({position, w.label, w.weight, w.rows});
  }
  tally.weights.assign(tally.values.size() * tally.num_classes, 0);
  for (const WeightTally& w : Merged(by_number)) {
    tally.weights[w.cell * tally.num_classes + w.label] += static_cast<double>(w.weight) * w.rows;
  }
  return tally;
}

}  // namespace data
