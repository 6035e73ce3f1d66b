#include "model/class_decision.h"

namespace model {

double SmoothedPrecision(double pos, double neg) { return (pos + 1) / (pos + neg + 2); }

int ClassOfRule(const SavedClasses& classes, int rule) {
  int first = 0;
  for (size_t k = 0; k < classes.list.size(); ++k) {
    first += classes.list[k].num_rules;
    if (rule < first) return static_cast<int>(k);
  }
  return -1;
}

ClassDecision Decide(const SavedModel& model, std::span<const int> firing) {
  const SavedClasses& classes = *model.classes;
  ClassDecision decision{classes.default_class};
  if (firing.empty()) return decision;
  // Rules are listed class after class in list order, so the first of equal precision is
  // the one of the class listed first; in order, the first that fires decides.
  int best = firing.front();
  if (classes.order == ClassOrder::kEach) {
    double best_precision = -1;
    for (int r : firing) {
      const double p = SmoothedPrecision(model.rules[r].pos_weight, model.rules[r].neg_weight);
      if (p > best_precision) {
        best_precision = p;
        best = r;
      }
    }
  }
  decision.rule = best;
  decision.chosen = ClassOfRule(classes, best);
  for (int r : firing) {
    const int k = ClassOfRule(classes, r);
    if (k != decision.chosen && (decision.also.empty() || decision.also.back() != k)) {
      decision.also.push_back(k);
    }
  }
  return decision;
}

std::vector<double> Probabilities(const SavedModel& model, const ClassDecision& decision) {
  const SavedClasses& classes = *model.classes;
  const double q = decision.rule < 0 ? SmoothedPrecision(classes.default_pos, classes.default_neg)
                                     : SmoothedPrecision(model.rules[decision.rule].pos_weight,
                                                         model.rules[decision.rule].neg_weight);
  const double spread = (1 - q) / static_cast<double>(classes.list.size());
  std::vector<double> p(classes.list.size(), spread);
  p[decision.chosen] += q;
  return p;
}

}  // namespace model
