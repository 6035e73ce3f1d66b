// Scoring a rule set on labelled rows: which rules fire on each row, the confusion matrix
// of the predictions (weighted when the rows have weights) and the report that shows it
// with the usual measures, for several sets of rows side by side.
//
// A table to score holds either the raw columns the model was learnt from (in any order,
// extra columns ignored), or the features themselves as 0/1 columns named like them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "base/bitmap.h"
#include "data/binary_dataset.h"
#include "data/encoding.h"
#include "data/raw_table.h"
#include "model/rule_set.h"

namespace model {

// The weighted counts of the four outcomes.
struct Confusion {
  double true_pos = 0;
  double false_pos = 0;
  double false_neg = 0;
  double true_neg = 0;

  void Add(bool positive, bool predicted, double weight);
  double Total() const { return true_pos + false_pos + false_neg + true_neg; }
  // NaN when the measure is undefined (no rows, nothing predicted positive, ...).
  double Accuracy() const;
  double Precision() const;
  double Recall() const;
  double F1() const;

  friend bool operator==(const Confusion&, const Confusion&) = default;
};

// The confusion matrix of a rule set on records of a 0/1 table: a record is predicted
// positive when it holds every feature of some rule, read on the feature bitmaps of its
// class; each record counts with its weight in dataset.
Confusion ConfusionOn(const model::RuleSet& rules, std::span<const base::BitmapPtr> pos_features,
                      std::span<const base::BitmapPtr> neg_features,
                      const base::Bitmap& pos_records, const base::Bitmap& neg_records,
                      const data::BinaryDataset& dataset);

// A rule as the model keeps it: its feature ids.
using RuleItems = std::vector<int>;

// The rules of a model set against the rows of one table: which fire on a row, asked row by
// row, so that applying many rules to many rows holds no list of rules per row.
class FiringTable {
 public:
  // Fails when the table has neither every input column the rules read nor a 0/1 column for
  // every feature they read (naming the first missing column), when a column they read
  // appears twice, or when a cell is unreadable.
  static absl::StatusOr<FiringTable> Make(const data::Encoding& encoding,
                                          std::span<const RuleItems> rules,
                                          const data::RawTable& table);

  int64_t num_rows() const { return num_rows_; }
  int num_rules() const { return static_cast<int>(rules_.size()); }
  // Whether any rule fires on the row (the prediction), found at the first that does.
  bool AnyFires(int64_t row) const;
  // The positions of the rules that fire on the row, ascending.
  std::vector<int> Firing(int64_t row) const;
  // The prediction of every row.
  std::vector<bool> Predictions() const;
  // The positions, within the rule's items, of the conditions the row does not meet; none
  // when the rule fires.
  std::vector<int> Unmet(int rule, int64_t row) const;
  // How many there are, without listing them.
  size_t NumUnmet(int rule, int64_t row) const;

 private:
  bool Fires(const std::vector<int>& rule, int64_t row) const;

  std::vector<std::vector<int>> rules_;      // the features of each rule, as rows of bits_
  std::vector<std::vector<uint64_t>> bits_;  // one bit set per feature the rules read
  int64_t num_rows_ = 0;
};

// The notes for the numeric columns the rules compare with a cut whose cells in the table
// are not all numbers or missing ("6,3" with a decimal comma): those cells count as missing,
// so no such rule fires on them. The note reads as the one made when the cuts were learnt.
std::vector<std::string> NonNumberNotes(const data::Encoding& encoding,
                                        std::span<const RuleItems> rules,
                                        const data::RawTable& table);

// Checks that the table can be scored before any work is spent on it: it has the label
// column (the columns the rules read are checked once the rules are known).
absl::Status CheckScorable(const data::Encoding& encoding, const data::RawTable& table);

// When no labelled row of the table is positive, a warning naming the positive label and a
// few of the labels found: the recall and F1 of such a table say nothing.
std::optional<std::string> NoPositiveWarning(const data::Encoding& encoding,
                                             const data::RawTable& table);

// Whether the rows are weighed when scored: the model has a weight column and the table has
// it too.
bool Weighted(const data::Encoding& encoding, const data::RawTable& table);

// Calls visit(row, positive, weight) for every row of the table with a usable label, in row
// order: the label column and rule of the encoding sort the rows (rows without a usable
// label are left out and counted in *unlabelled), its weight column weighs them when the
// table has it. Fails when the table has no label column or a weight is bad.
absl::Status ForEachLabelledRow(const data::Encoding& encoding, const data::RawTable& table,
                                const std::function<void(int64_t, bool, double)>& visit,
                                int64_t* unlabelled);

// The confusion matrix of a table whose rows were predicted as given: the label column and
// rule of the encoding sort the rows (rows without a usable label are left out and counted
// in *unlabelled), its weight column weighs them when the table has it.
absl::StatusOr<Confusion> Tally(const data::Encoding& encoding, const data::RawTable& table,
                                const std::vector<bool>& predicted, int64_t* unlabelled);

// The confusion matrix of the rules on a labelled table: the predictions of their
// FiringTable, tallied as Tally does. Fails as either does.
absl::StatusOr<Confusion> ConfusionOnTable(const data::Encoding& encoding,
                                           std::span<const RuleItems> rules,
                                           const data::RawTable& table, int64_t* unlabelled);

// A measure as the reports for people print it: four decimals, "-" when undefined.
std::string Measure(double v);

// One column of a report.
struct ReportColumn {
  std::string title;
  Confusion confusion;
};

// The report: a header line with the rule and literal counts, then one line per measure
// with a column per set of rows.
std::string ReportText(int num_rules, int num_literals, std::span<const ReportColumn> columns);

// The report of one column for programs: a JSON object, or a CSV header and one record, with
// the counts, the four cells and the measures in full precision (null or an empty field when
// undefined) and the column's title as "counted".
std::string ReportJson(int num_rules, int num_literals, const ReportColumn& column);
std::string ReportCsv(int num_rules, int num_literals, const ReportColumn& column);

}  // namespace model
