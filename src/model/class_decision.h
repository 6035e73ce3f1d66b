// The prediction of a model of several classes on one row, from the rules that fire on it:
// - no rule fires: the default class;
// - classes in order (ClassOrder::kOrdered): the class of the first rule that fires, the
//   classes being listed in the order they were learnt;
// - every class against the others (ClassOrder::kEach): the class of the firing rule with
//   the highest smoothed training precision, (pos + 1) / (pos + neg + 2), ties going to the
//   class listed first, then to its first rule.
// The probabilities follow the deciding rule (or, where none fires, the training rows on
// which no rule fires): its smoothed precision q goes to its class and 1 - q is spread
// evenly over all classes, so that they sum to 1 and the predicted class is the likeliest.
#pragma once

#include <span>
#include <vector>

#include "model/model_file.h"

namespace model {

struct ClassDecision {
  int chosen = 0;  // position in SavedClasses::list
  int rule = -1;   // position in SavedModel::rules of the deciding rule; -1: the default
  // The other classes with a rule that fires, in list order.
  std::vector<int> also;
};

// The smoothed precision of a rule or of the default: (pos + 1) / (pos + neg + 2).
double SmoothedPrecision(double pos, double neg);

// The class whose rules hold the rule at that position of SavedModel::rules.
int ClassOfRule(const SavedClasses& classes, int rule);

// The decision on a row where the rules at the positions `firing` (ascending) fire.
ClassDecision Decide(const SavedModel& model, std::span<const int> firing);

// The probability of every class of the list, in list order, for a decision.
std::vector<double> Probabilities(const SavedModel& model, const ClassDecision& decision);

}  // namespace model
