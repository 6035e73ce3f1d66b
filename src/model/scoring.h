// Scoring a rule set on labelled rows: which rules fire on each row, the confusion matrix
// of the predictions (weighted when the rows have weights) and the report that shows it
// with the usual measures, for several sets of rows side by side.
//
// A table to score holds either the raw columns the model was learnt from (in any order,
// extra columns ignored), or the features themselves as 0/1 columns named like them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/encoding.h"
#include "data/raw_table.h"
#include "data/result.h"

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

// A rule as the model keeps it: its feature ids.
using RuleItems = std::vector<int>;

// For every row of the table, the positions of the rules that fire on it, ascending.
// Fails when the table has neither every input column the rules read nor a 0/1 column for
// every feature they read, naming the first missing column, or when a cell is unreadable.
data::Result<std::vector<std::vector<int>>> FiringRules(const data::Encoding& encoding,
                                                        std::span<const RuleItems> rules,
                                                        const data::RawTable& table);

// Checks that the table can be scored (the columns the rules might read are there, and the
// label column when needLabel) before any work is spent on it.
data::Result<bool> CheckScorable(const data::Encoding& encoding, const data::RawTable& table,
                                 bool needLabel);

// The confusion matrix of a table whose rows fired as given: the label column and rule of
// the encoding sort the rows (rows without a usable label are left out and counted in
// *unlabelled), its weight column weighs them when the table has it.
data::Result<Confusion> Tally(const data::Encoding& encoding, const data::RawTable& table,
                              const std::vector<std::vector<int>>& firing, int64_t* unlabelled);

// One column of a report.
struct ReportColumn {
  std::string title;
  Confusion confusion;
};

// The report: a header line with the rule and literal counts, then one line per measure
// with a column per set of rows.
std::string ReportText(int numRules, int numLiterals, std::span<const ReportColumn> columns);

}  // namespace model
