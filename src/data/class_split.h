// The classes of a label column with more than two values, and the dataset of one class
// against others: the same features over a part of the records, renumbered positives first.
// A table is binarised once; each class's learning reads its own split of those bitmaps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"
#include "data/binarize.h"
#include "data/binary_dataset.h"
#include "data/raw_table.h"

namespace data {

// A label column with more distinct values than this is refused: it names rows or holds a
// quantity rather than classes, and a rule set per value would not generalise.
inline constexpr size_t kMaxClasses = 100;

// The distinct labels of the column that are not missing, blanks around them trimmed, in
// byte order. Fails when the column is absent or holds more than kMaxClasses labels.
absl::StatusOr<std::vector<std::string>> DistinctLabels(const RawTable& table,
                                                        std::string_view label);

// The class of every record, as its position in classes: the label of table row rows[id]
// (rows as a binarised table gives them). Every such label must be among classes.
std::vector<int> RecordClasses(const RawTable& table, std::string_view label,
                               std::span<const int64_t> rows, std::span<const std::string> classes);

// What a record is in one class's learning.
enum class Side : int8_t { kPositive, kNegative, kLeftOut };

// The dataset of every feature of `all` (same ids, same names) over the records whose side
// is not kLeftOut: the positives numbered first, then the negatives, each in the order of
// their table rows (rows[id]), as binarising the table with that class positive numbers
// them, with their weights. The label summaries are left empty.
BinaryDataset SplitByClass(const BinaryDataset& all, std::span<const Side> sides,
                           std::span<const int64_t> rows);

// The table without its negated features (-negate), which come after all the others.
BinarizedTable WithoutNegations(const BinarizedTable& table);

}  // namespace data
