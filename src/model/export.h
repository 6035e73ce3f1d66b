// A model as a standalone expression over the raw columns, for use where neither rulemodel
// nor the package runs: an SQL query, a pandas query, a Python function, or the conditions
// as JSON. Each gives the model's predictions; how a cell is read in each target:
// - SQL (SQLite): a missing cell is NULL. Numeric columns hold numbers (a cell that is not
//   a number must be NULL, as the model reads it as missing); 0/1 columns numbers or the
//   texts 1, 0, true, false in any case; category columns text or numbers. A category value
//   that stands for a number (12, True: value_key.h) matches the text as the model wrote it
//   and a cell stored as that number (12, 12.0); a text that spells the number otherwise
//   ('12.0', '+12') does not.
// - pandas (DataFrame.eval / query): as SQL, with NaN or None for a missing cell, numeric
//   and 0/1 columns of a number dtype (pd.to_numeric(errors="coerce")).
// - Python: a function of one row (a mapping from column name to cell), reading text and
//   number cells exactly as rulemodel reads a CSV's cells or the package a DataFrame's:
//   None, NaN and the missing texts are missing, 12.0 and "12.0" are the category 12.
//
// A model is exported as a Decision: the classes tried in order, each with its rules, and
// the class of a row no rule covers. A binary model is one class and the other as default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "absl/status/statusor.h"
#include "model/conditions.h"
#include "model/model_file.h"

namespace model {

// A predicted label, written as a number literal where it is one (1 and 0 of a model
// learnt without a positive value), as text otherwise.
struct PredictedLabel {
  std::string text;
  bool is_number = false;
};

struct ClassRules {
  PredictedLabel label;
  std::vector<std::vector<Condition>> rules;  // the class is predicted when any rule holds
};

struct Decision {
  std::vector<ClassRules> classes;  // in the model's order: the first that holds is predicted
  PredictedLabel otherwise;
  std::vector<std::string> missing;  // the model's own missing texts
};

// The labels rulemodel predict prints for a positive and a negative row.
PredictedLabel PositiveLabel(const data::Encoding& encoding);
PredictedLabel NegativeLabel(const data::Encoding& encoding);

// The model's rules as a decision between the two labels.
Decision BinaryDecision(const SavedModel& model, PredictedLabel positive, PredictedLabel negative);

// A model of several classes as a decision giving what class_decision.h decides, with
// labels[k] for the class at position k of its list. In order, the classes' rules in list
// order; each against the others, every rule on its own, by smoothed training precision
// from the highest, ties to the class listed first and then its first rule, so that the
// first rule that holds is the one that decides. Consecutive rules of one class are one
// entry, and the default class is the otherwise.
Decision ClassesDecision(const SavedModel& model, const std::vector<PredictedLabel>& labels);

// The labels rulemodel predict prints for the classes of a model of several, in list order.
std::vector<PredictedLabel> ClassLabels(const SavedModel& model);

enum class ExportFormat { kSql, kPandas, kPython, kJson };

// "sql", "pandas", "python" or "json".
absl::StatusOr<ExportFormat> ParseExportFormat(std::string_view name);

struct ExportOptions {
  std::string table = "data";        // SQL: the table the query reads
  std::string dialect = "sqlite";    // SQL: the only one for now
  std::string function = "predict";  // Python: the function's name
  // pandas: the label text of the class whose rows the expression holds on; empty: the
  // decision's first class, the positive one of a binary model.
  std::string pandas_class;
};

// SQL: a SELECT of one column "prediction" per row of the table, in its order. pandas: the
// expression true on the rows predicted as the class options.pandas_class names (a query
// yields rows, not labels, so a model of several classes is one expression per class; for
// a binary model, by default, True where the prediction is positive); a decision of more
// than one class entry needs the class named.
// Python: the source of a function of one row returning its label. JSON: the decision as
// data. Fails, naming the column, where a target cannot say a condition: dates and durations
// (read as days by the model) in every target but JSON, a name holding a backquote in pandas.
absl::StatusOr<std::string> ExportText(const Decision& decision, ExportFormat format,
                                       const ExportOptions& options = {});

}  // namespace model
