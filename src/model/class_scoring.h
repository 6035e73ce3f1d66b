// Scoring a model of several classes on labelled rows: the decision on every row, the
// confusion matrix over the classes (weighted when the rows have weights) and the measures
// of it (per class precision, recall and F1; accuracy, balanced accuracy, macro and
// weighted F1), as a report for people or one record for programs.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "data/raw_table.h"
#include "model/class_decision.h"
#include "model/model_file.h"

namespace model {

// The weighted rows by class (rows) and predicted class (columns), classes in the model's
// list order.
struct ClassMatrix {
  std::vector<std::string> labels;
  std::vector<std::vector<double>> counts;

  double Total() const;
  double Rows(size_t k) const;       // of the class
  double Predicted(size_t k) const;  // as the class
  // NaN when undefined (no rows, nothing predicted as the class, ...).
  double Precision(size_t k) const;
  double Recall(size_t k) const;
  double F1(size_t k) const;
  double Accuracy() const;
  // The mean recall of the classes that have rows.
  double BalancedAccuracy() const;
  // The mean F1 of the classes, an undefined F1 counting as 0; weighted: by their rows.
  double MacroF1() const;
  double WeightedF1() const;
};

// The training matrix the model recorded.
ClassMatrix TrainingMatrix(const SavedModel& model);

// The decision on every row of the table. Fails as FiringTable::Make does.
absl::StatusOr<std::vector<ClassDecision>> DecideRows(const SavedModel& model,
                                                      const data::RawTable& table);

// visit(row, class, weight) for each row of the table whose label is one of the model's
// classes, in row order: the label column of the encoding gives the class (its position in
// the list), the weight column the weight when the table has it; the other rows are counted
// in *unlabelled. Fails when the table has no label column or a weight is bad.
absl::Status ForEachClassRow(const SavedModel& model, const data::RawTable& table,
                             const std::function<void(int64_t, int, double)>& visit,
                             int64_t* unlabelled);

// The matrix of the model's decisions on a labelled table: the label column of the encoding
// gives each row's class; rows whose label is missing or no class of the model are left out
// and counted in *unlabelled. The weight column weighs the rows when the table has it.
absl::StatusOr<ClassMatrix> ClassMatrixOnTable(const SavedModel& model, const data::RawTable& table,
                                               int64_t* unlabelled);

// The report of a matrix: the rule and literal counts, the matrix, a line per class and the
// overall measures, under the title (what was counted).
std::string ClassReportText(const SavedModel& model, const std::string& title,
                            const ClassMatrix& matrix);
// The same for programs: a JSON object, or a CSV header and one record (per class measures
// as "precision:LABEL", ...), in full precision, null or empty when undefined.
std::string ClassReportJson(const SavedModel& model, const std::string& title,
                            const ClassMatrix& matrix);
std::string ClassReportCsv(const SavedModel& model, const std::string& title,
                           const ClassMatrix& matrix);

}  // namespace model
