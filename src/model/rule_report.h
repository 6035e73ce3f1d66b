// How each rule of a model does on labelled rows, beside its training figures: the positives
// and negatives it covers, the share of the rows it covers, its precision and its recall (the
// share of all positive rows it covers), as a table for people or records for programs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "data/encoding.h"
#include "data/raw_table.h"
#include "model/model_file.h"
#include "model/scoring.h"

namespace model {

// The weighted positive and negative rows of a table each rule covers, and the totals.
struct RuleReport {
  std::vector<double> pos;  // by rule
  std::vector<double> neg;
  double positives = 0;  // every labelled row, by class
  double negatives = 0;
  // A model of several classes: the labelled rows of each class, in list order; a rule's
  // positives are the rows of its class.
  std::vector<double> class_rows;
};

// Counts the rules on the labelled rows of the table, read and weighed as Tally reads them.
// Fails as FiringTable::Make or ForEachLabelledRow does.
absl::StatusOr<RuleReport> RuleReportOn(const data::Encoding& encoding,
                                        std::span<const RuleItems> rules,
                                        const data::RawTable& table, int64_t* unlabelled);

// The same for a model of several classes, its label read as class_scoring.h reads it.
absl::StatusOr<RuleReport> ClassRuleReportOn(const SavedModel& model, const data::RawTable& table,
                                             int64_t* unlabelled);

// One line per rule (after its position, its class for a model of several): its position, condition
// count, training positives, negatives, precision and recall, the same on the rows counted, the
// share of those rows it covers, then its text.
std::string RuleReportText(const SavedModel& model, const RuleReport& report);
// The same figures as a JSON array of objects, one per rule (null where undefined), or as a
// CSV header and one record per rule (an empty field where undefined).
std::string RuleReportJson(const SavedModel& model, const RuleReport& report);
std::string RuleReportCsv(const SavedModel& model, const RuleReport& report);

}  // namespace model
