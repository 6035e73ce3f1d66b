/*
 * Prepares tables for learning several classes: it lists the distinct labels, gives each record
 * the index of its label, rebuilds a dataset with the records on chosen sides, and cuts the
 * negated features off a table. The sorted list from DistinctLabels suits the binary search in
 * RecordClasses. Both trim blanks from labels, so the same text is compared in each.
 */
#include "data/class_split.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "data/cells.h"
#include "data/csv.h"
#include "data/header.h"
#include "data/load_error.h"
#include "data/number_cells.h"

namespace data {

absl::StatusOr<std::vector<std::string>> DistinctLabels(const RawTable& table,
                                                        std::string_view label) {
  const std::string name(TrimBlanks(label));
  const std::optional<size_t> at = table.Find(name);
  if (!at) return NoLabelColumn(name, table.names);
  const ColumnText cells(table, *at);
  std::vector<std::string> labels;
  for (std::string_view cell : cells.cells()) {
    const std::string_view value = TrimBlanks(cell);
    if (!IsMissingRaw(value)) labels.emplace_back(value);
  }
  // Sorting brings equal labels together for std::unique: " b", "a", "?" and "b" end as a, b.
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  if (labels.size() > kMaxClasses) {
    return LoadError("label column " + QuoteExcerpt(name) + " holds " +
                         std::to_string(labels.size()) + " distinct labels, more than the " +
                         std::to_string(kMaxClasses) + " classes a model learns",
                     "A label with that many values names rows or holds a quantity; learn one "
                     "class against the rest with -positive VALUE, or group the values first.");
  }
  return labels;
}

// The label column must exist, rows must hold the table row of each record, and classes must be
// sorted and contain the label of each of those rows: lower_bound gives a position without testing
// for equality. With classes a, b, c the label " b " gives 1.
std::vector<int> RecordClasses(const RawTable& table, std::string_view label,
                               std::span<const int64_t> rows,
                               std::span<const std::string> classes) {
  const ColumnText cells(table, *table.Find(TrimBlanks(label)));
  std::vector<int> of_record;
  of_record.reserve(rows.size());
  for (int64_t row : rows) {
    const std::string_view value = TrimBlanks(cells.cells()[row]);
    const auto found = std::lower_bound(classes.begin(), classes.end(), value);
    of_record.push_back(static_cast<int>(found - classes.begin()));
  }
  return of_record;
}

// Both sides and rows are indexed by the record ids of all. Records on neither side are left out,
// and the label tallies of the result stay at their defaults.
BinaryDataset SplitByClass(const BinaryDataset& all, std::span<const Side> sides,
                           std::span<const int64_t> rows) {
  const int n = all.num_pos + all.num_neg;
  std::vector<int> by_row(n);
  std::iota(by_row.begin(), by_row.end(), 0);
  // Old ids run positives first, so file order has to be restored from rows: with rows 0, 3, 1, 2
  // the ids are visited as 0, 2, 3, 1.
  std::sort(by_row.begin(), by_row.end(), [&](int a, int b) { return rows[a] < rows[b]; });
  std::vector<int64_t> new_id(n, -1);
  BinaryDataset split;
  for (const Side wanted : {Side::kPositive, Side::kNegative}) {
    for (int id : by_row) {
      if (sides[id] != wanted) continue;
      // The positive pass ends before the negative one starts, so negatives number on from the
      // final num_pos. In the order 0, 2, 3, 1 with 0 and 2 positive, old ids 3 and 1 become 2 and
      // 3.
      new_id[id] = split.num_pos + split.num_neg;
      ++(wanted == Side::kPositive ? split.num_pos : split.num_neg);
    }
  }
  if (!all.weights.unit()) {
    std::vector<float> weights(split.num_pos + split.num_neg);
    for (int id = 0; id < n; ++id) {
      if (new_id[id] >= 0) weights[new_id[id]] = all.weights.Of(id);
    }
    split.weights = base::RecordWeights(std::move(weights));
  }
  for (const BinaryFeature& f : all.features) {
    std::vector<uint32_t> pos;
    std::vector<uint32_t> neg;
    const auto place = [&](uint32_t id) {
      if (new_id[id] < 0) return;
      (sides[id] == Side::kPositive ? pos : neg).push_back(static_cast<uint32_t>(new_id[id]));
    };
    // Both old bitmaps are walked because a record may change sides.
    f.pos.ForEach(place);
    f.neg.ForEach(place);
    // Renumbering can reverse the order of ids, and FromSorted needs them ascending.
    std::sort(pos.begin(), pos.end());
    std::sort(neg.begin(), neg.end());
    BinaryFeature feature{f.id, f.name, base::Bitmap::FromSorted(pos),
                          base::Bitmap::FromSorted(neg)};
    feature.pos.RunOptimize();
    feature.neg.RunOptimize();
    split.features.push_back(std::move(feature));
  }
  return split;
}

BinarizedTable WithoutNegations(const BinarizedTable& table) {
  // The count serves as a cut-off below, so the negations must stand after all plain features:
  // with 6 features, the last 2 negated, the first 4 are kept.
  const size_t num_plain = std::ranges::count_if(table.encoding.features, std::not_fn(IsNegation));
  BinarizedTable plain{{}, table.encoding, {}, table.rows};
  plain.encoding.features.resize(num_plain);
  plain.dataset.num_pos = table.dataset.num_pos;
  plain.dataset.num_neg = table.dataset.num_neg;
  plain.dataset.weights = table.dataset.weights;
  for (size_t f = 0; f < num_plain; ++f) {
    const BinaryFeature& feature = table.dataset.features[f];
    plain.dataset.features.push_back(
        {feature.id, feature.name, feature.pos.Clone(), feature.neg.Clone()});
  }
  return plain;
}

}  // namespace data
