// Encoding: how the rows of a table become the 0/1 features the learner reads, kept so
// that a learnt model can be applied to new rows exactly as to its training rows. It
// names the label column and the rule that tells positive from negative rows, the weight
// column, how every input column turns into features, and the features themselves (a
// feature's id is its position).
//
// A feature tests one cell of its column:
// - kOne: the cell is 1 or true in any case (a 0/1 column kept as it is), named after the
//   column;
// - kAtMost / kAbove: the cell is a number <= / > the cut, named "col<=q" / "col>q" (q in
//   plain decimal unless the exponent form is shorter; in a date or duration column, q as a
//   date or duration, signup>2020-03-15, and a text cell read as one, time_cells.h);
// - kEquals: the cell stands for the value (value_key.h: 12.0 is the value 12, TRUE the
//   value True or 1), named "col=value", the value in double quotes (inner ones doubled)
//   when it is empty, starts with one of <>=!" or starts or ends with a blank, so that
//   savings=">=1000" does not read as savings=>=1000;
// - kZero / kNotEquals: the negations of kOne and kEquals (-negate), named "not col" and
//   "col!=value".
// A missing cell (empty, NA, NaN, <nil>, ?, or one that stands for the value of one of the
// encoding's own missing texts) is 0 in every feature of its column, and so is a cell that
// is not a number in a numeric test.
// A number cell (of a table made from columns) is read as its shortest text would be: NaN
// is missing, 3.0 equals the value "3" (and "3.0"), and ±inf are numbers beyond every cut.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "data/cells.h"
#include "data/raw_table.h"
#include "data/value_key.h"

namespace data {

enum class FeatureTest { kOne, kAtMost, kAbove, kEquals, kZero, kNotEquals };

struct EncodedFeature {
  std::string name;
  std::string column;  // the input column it reads
  FeatureTest test = FeatureTest::kOne;
  double cut = 0;     // kAtMost, kAbove
  std::string value;  // kEquals
  // A date or duration column's (time_cells.h): a cut of days, named and read as such, or a
  // category value that stands for its days.
  NumberScale scale = NumberScale::kNumber;

  friend bool operator==(const EncodedFeature&, const EncodedFeature&) = default;
};

// The feature that tests column with test and its cut or value, named after them.
EncodedFeature MakeFeature(std::string column, FeatureTest test, double cut = 0,
                           std::string value = "", NumberScale scale = NumberScale::kNumber);

// Whether name is the feature's name as written now or as earlier versions wrote it, which
// model files written then hold.
bool IsNameOf(const EncodedFeature& f, std::string_view name);

// Whether the feature has a negation (kOne and kEquals do; a numeric cut comes in both
// directions already), and that negation.
bool IsNegatable(const EncodedFeature& f);
EncodedFeature Negation(const EncodedFeature& f);
// Whether the feature is such a negation (kZero, kNotEquals).
bool IsNegation(const EncodedFeature& f);

// How one input column was read when the encoding was made.
enum class ColumnKind { kBinary, kNumeric, kCategorical };

struct ColumnRecipe {
  std::string name;
  ColumnKind kind = ColumnKind::kBinary;
  std::vector<double> cuts;             // kNumeric: ascending
  std::vector<std::string> categories;  // kCategorical: in byte order
  NumberScale scale = NumberScale::kNumber;  // dates and durations, in days

  friend bool operator==(const ColumnRecipe&, const ColumnRecipe&) = default;
};

struct Encoding {
  std::string label;
  LabelRule rule;
  std::optional<std::string> negative;   // the label of every negative training row, if one
  std::string weight;                    // empty: every row weighs 1
  std::vector<ColumnRecipe> columns;     // every input column but the label and the weight
  std::vector<EncodedFeature> features;  // only those that vary on the training rows
  std::vector<std::string> missing;      // texts that mean a missing cell, besides the usual

  friend bool operator==(const Encoding&, const Encoding&) = default;
};

// Which text cells are missing: the usual missing values, and the cells that stand for the
// value of one of the missing texts given (value_key.h: -999.0 is missing when -999 is
// given). Views the texts, which must outlive it.
class MissingCells {
 public:
  explicit MissingCells(std::span<const std::string> missing);

  bool Holds(std::string_view cell) const;

 private:
  std::vector<CategoryValue> values_;
};

// The encoding of a table whose feature columns are all 0/1: one kOne feature per column.
Encoding BinaryEncoding(std::string label, LabelRule rule, std::string weight,
                        std::span<const std::string> columns);

// One bit set per feature over the given rows of the table (bit j of the words: rows[j]).
// A feature reads the column named by its column field; a table without that column is an
// error naming it, and so is a kOne cell that is neither 0, 1 nor missing (naming its row as
// RawTable::RowName does). missing holds the texts that mean a missing cell besides the
// usual ones (the encoding's own). Once another thread sets stop (when given), it fails
// with Interrupted() before the next feature.
absl::StatusOr<std::vector<std::vector<uint64_t>>> EncodeRows(
    std::span<const EncodedFeature> features, const RawTable& table, std::span<const int64_t> rows,
    std::span<const std::string> missing = {}, const std::atomic<bool>* stop = nullptr);

// Whether another thread has set stop (null: never).
inline bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}
// The error of a binarising or an encoding that stop ended.
absl::Status Interrupted();

// Whether bit j of a bit set made by EncodeRows is set.
inline bool BitAt(const std::vector<uint64_t>& bits, int64_t j) {
  return (bits[j >> 6] >> (j & 63)) & 1;
}

}  // namespace data
