// The model as one self-contained HTML page for people who read and sign off a rule set
// (printable, no script, no resource from elsewhere): the rules with their conditions,
// coverage and precision, the training figures, when given the test rows' report and each
// rule's figures on them, the encoding (cut points, categories, missing markers) and the
// options the model was learnt with. A model of several classes lists its rules by class in
// the order they are applied, the default class last, and its confusion matrices over the
// classes.
#pragma once

#include <optional>
#include <string>

#include "model/class_scoring.h"
#include "model/model_file.h"
#include "model/rule_report.h"
#include "model/scoring.h"

namespace model {

// The figures of a model on a labelled table.
struct TestFigures {
  std::string title;    // what the rows are, e.g. the file's path
  Confusion confusion;  // a binary model
  RuleReport rules;
  std::optional<ClassMatrix> classes;  // a model of several classes
};

std::string ReportPage(const SavedModel& model, const std::optional<TestFigures>& test);

}  // namespace model
