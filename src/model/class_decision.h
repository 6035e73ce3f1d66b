// The prediction of a model of several classes on one row, from the rules that fire on it:
// - classes in order (ClassOrder::kOrdered): the class of the first rule that fires, the
//   classes being listed in the order they were learnt;
// - every class against the others (ClassOrder::kEach): the class of the firing rule with
//   the highest smoothed training precision, (pos + 1) / (pos + neg + 2), ties going to the
//   class listed first, then to its first rule;
// - no rule fires: the default class, or, in a model that decides such rows by their
//   closest rules (Uncovered::kNearest), the class whose closest rule holds the largest
//   share of that class among the training rows its own rules left uncovered that came as
//   close to it (model/ranking.h: the row's probability in that class's rule set alone).
//   A class without rules, or with rules but no near counts, offers its uncovered share;
//   ties go to the default class, then to the class listed first. A row that comes near no
//   rule of any class thus still gets the default class, and one whose closest rule of
//   some class was met by mostly that class's rows gets that class: how a one-vs-rest
//   model ranks the same row.
// The probabilities follow the deciding rule (or, where none fires, the closest rule that
// decided, or the training rows on which no rule fires): its smoothed share q goes to its
// class and 1 - q is spread evenly over all classes, so that they sum to 1 and the
// predicted class is the likeliest.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "absl/functional/function_ref.h"
#include "data/binary_dataset.h"
#include "model/model_file.h"

namespace model {

struct ClassDecision {
  int chosen = 0;  // position in SavedClasses::list
  int rule = -1;   // position in SavedModel::rules of the deciding rule; -1: none fires
  // Where none fires and the closest rules decide: the closest rule of the chosen class
  // and the number of its conditions the row fails; -1 for the default or a class
  // without rules.
  int near = -1;
  size_t near_unmet = 0;
  // The other classes with a rule that fires, in list order.
  std::vector<int> also;
};

// A class's rule closest to a row none of them covers: its position in SavedModel::rules
// (-1 for a class without rules) and the number of its conditions the row fails.
struct NearRule {
  int rule = -1;
  size_t unmet = 0;
};

// The smoothed precision of a rule or of the default: (pos + 1) / (pos + neg + 2).
double SmoothedPrecision(double pos, double neg);

// The class whose rules hold the rule at that position of SavedModel::rules.
int ClassOfRule(const SavedClasses& classes, int rule);

// The closest rule of every class, in list order, to a row where unmet(r) of the
// conditions of rule r fail, closeness as explanations read it (model/explanation.h).
std::vector<NearRule> ClosestByClass(const SavedModel& model,
                                     absl::FunctionRef<size_t(int rule)> unmet);

// The decision on a row where the rules at the positions `firing` (ascending) fire; near
// holds the closest rule of every class (ClosestByClass), read only when none fires and
// the model decides by them.
ClassDecision Decide(const SavedModel& model, std::span<const int> firing,
                     std::span<const NearRule> near = {});

// The decision on every record of a 0/1 table of the model's features.
std::vector<ClassDecision> DecideRecords(const SavedModel& model,
                                         const data::BinaryDataset& dataset);

// The probability of every class of the list, in list order, for a decision.
std::vector<double> Probabilities(const SavedModel& model, const ClassDecision& decision);

}  // namespace model
