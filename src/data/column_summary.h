// ColumnSummary: what a column's recipe (binarize.h) is learnt from, without its rows: every
// distinct cell of the training rows, how many rows hold it and, for cuts from the labels,
// the weights of each class among them. Binarize summarises each column of its table; a
// table held in parts elsewhere (the partitions of a Dask DataFrame) is summarised part by
// part and the parts merged, and both learn their recipes from the summary alone, so that
// they learn the same ones.
//
// Weights are kept as row counts per distinct weight, not summed: a sum of floats depends
// on the order of its terms, which differs with the rows' order and their split into parts,
// while the counts do not. NumberTally sums them in one fixed order (ascending weight, each
// weight times its count), whatever the summary was built from. A table of a few distinct
// weights (none, or class weights) adds a few entries per cell; one of a distinct weight a
// row adds one a row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/number_column.h"
#include "data/time_cells.h"

namespace data {

// The class and weight of a table row that is a training row. The class is its index,
// 0 .. k - 1, as the cuts from the labels read it (supervised_cuts.h).
struct RowLabel {
  int label = 0;
  float weight = 0;
};

// The training rows of one class and one weight that hold one cell of the summary.
struct WeightTally {
  int64_t cell = 0;  // the cell's position among the summary's texts or values
  int label = 0;
  float weight = 0;
  int64_t rows = 0;

  friend bool operator==(const WeightTally&, const WeightTally&) = default;
};

struct ColumnSummary {
  std::string name;
  // Set for a number column (of a table made from columns): how its numbers read.
  std::optional<NumberScale> number_scale;
  // A text column's distinct cells, or a number column's distinct numbers (NaN once, -0 as
  // 0), each in the order of its first training row: the first spelling of a category names
  // it.
  std::vector<std::string_view> texts;
  std::vector<double> values;
  std::vector<int64_t> rows;  // the training rows holding each cell
  // For cuts from the labels; in any order, a (cell, class, weight) given more than once
  // counting its rows together.
  std::vector<WeightTally> weights;

  int64_t num_cells() const { return static_cast<int64_t>(rows.size()); }
};

// The summary of a text column over the training rows (in table order); labels, indexed by
// table row, give their classes and weights, or are empty where the cuts do not read them.
ColumnSummary SummarizeText(std::string name, std::span<const std::string_view> cells,
                            std::span<const int64_t> rows, std::span<const RowLabel> labels);

// The same for a number column (a sparse one's unlisted rows hold 0).
ColumnSummary SummarizeNumbers(std::string name, const NumberColumn& cells, NumberScale scale,
                               std::span<const int64_t> rows, std::span<const RowLabel> labels);

// The distinct numbers of a column, ascending, with the training rows holding each and, when
// the summary has weights, the summed weight of each class on them (in the fixed order
// above). number_of_cell gives each cell's number, NaN for a cell that is missing or not a
// number; cells of one number (the texts 1 and 1.0) count together. The classes run up to
// the largest any weight entry names, whether a number holds it or not.
struct NumberTally {
  std::vector<double> values;
  std::vector<int64_t> rows;
  int num_classes = 0;  // 0 without weights
  // values.size() x num_classes: class k's weight on values[i] at i * num_classes + k.
  std::vector<double> weights;

  int64_t num_rows() const;
};

NumberTally TallyNumbers(std::span<const double> number_of_cell, std::span<const int64_t> rows,
                         std::span<const WeightTally> weights);

}  // namespace data
