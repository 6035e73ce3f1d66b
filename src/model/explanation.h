// Why a model predicts what it does for a row: the rules that fire on it and, for a row no
// rule covers, the rule it comes closest to meeting and the conditions of that rule it fails.
// For a model of several classes also the class decided and, for a covered row, the closest
// rule of another class: what the row lacks to be the runner-up.
// The command line and the Python package both explain rows here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/encoding.h"
#include "model/class_decision.h"
#include "model/model_file.h"
#include "model/scoring.h"

namespace model {

struct Explanation {
  std::vector<int> firing;  // positions of the rules that fire, ascending
  // When no rule fires: the rule with the fewest conditions the row does not meet (ties go
  // to the higher smoothed training precision, then to the earlier rule); -1 otherwise or
  // when the model has no rules.
  int closest = -1;
  std::vector<int> failed;  // the closest rule's unmet conditions, as feature ids

  friend bool operator==(const Explanation&, const Explanation&) = default;
};

// A rule's training precision smoothed as (pos + 1) / (pos + neg + 2), so that a rule
// covering few rows does not claim certainty.
double SmoothedPrecision(const SavedRule& rule);

// Whether rule a is closer than rule b to a row that fails a_unmet of a's conditions and
// b_unmet of b's: it fails fewer, or as many and a has the higher smoothed precision. On a
// full tie neither is, and the earlier rule stays the closest.
bool IsCloser(size_t a_unmet, const SavedRule& a, size_t b_unmet, const SavedRule& b);

// The explanation of one row; rules are those the firing table was made with.
Explanation Explain(const FiringTable& firing, std::span<const SavedRule> rules, int64_t row);

// The same among the rules at the positions [first, end) alone, as if they were the model's
// (one class's rules of a model of several); positions stay those of rules.
Explanation ExplainAmong(const FiringTable& firing, std::span<const SavedRule> rules, int64_t row,
                         int first, int end);

// The explanation of every row, rows shared among the threads.
std::vector<Explanation> ExplainRows(const FiringTable& firing, std::span<const SavedRule> rules,
                                     int threads);

// The explanation in words, rules named by their position and conditions as the rule text
// names its features: "rules 0, 2 fire", "meets 3 of 4 conditions of rule 2; fails
// capital-gain>7000", or "no rules" for a model without any.
std::string ExplanationText(const Explanation& explanation, std::span<const SavedRule> rules,
                            const data::Encoding& encoding);

// The explanation of one row by a model of several classes: the rules that fire and the
// decision they make (class_decision.h). explanation.closest is, where no rule fires, the
// closest rule of any class; where one does, the closest rule of a class other than the one
// decided (it may fire: failed is then empty); -1 when there is none.
struct ClassExplanation {
  Explanation explanation;
  ClassDecision decision;
};

// The explanation of one row; the firing table was made with the model's rules.
ClassExplanation ExplainClasses(const FiringTable& firing, const SavedModel& model, int64_t row);

// The explanation of every row, rows shared among the threads.
std::vector<ClassExplanation> ExplainClassRows(const FiringTable& firing, const SavedModel& model,
                                               int threads);

// The explanation in words, rules named by their position among their class's rules:
// "rule 1 of b decides; c fires too; runner-up: meets 1 of 2 conditions of rule 0 of a;
// fails x<=2", or "no rule fires: the default a; closest: ...", labels quoted as values are.
std::string ClassExplanationText(const ClassExplanation& explanation, const SavedModel& model);

}  // namespace model
