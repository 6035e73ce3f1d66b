#include "model/class_decision.h"

#include <algorithm>
#include <cstdint>

#include "base/bitmap.h"
#include "model/explanation.h"
#include "model/ranking.h"

namespace model {

namespace {

// The share a class offers a row none of the rules covers, with its closest rule.
double UncoveredClassShare(const SavedModel& model, int k, const NearRule& near) {
  const double uncovered = UncoveredShare(model.classes->list[k].training);
  return near.rule < 0 ? uncovered : NearShare(model.rules[near.rule], near.unmet, uncovered);
}

// The decision on a row none of the rules covers, by the closest rules.
void DecideByNearest(const SavedModel& model, std::span<const NearRule> near,
                     ClassDecision* decision) {
  const int num_classes = static_cast<int>(model.classes->list.size());
  const int fallback = model.classes->default_class;
  double best = UncoveredClassShare(model, fallback, near[fallback]);
  for (int k = 0; k < num_classes; ++k) {
    const double share = UncoveredClassShare(model, k, near[k]);
    if (share > best) {
      best = share;
      decision->chosen = k;
    }
  }
  decision->near = near[decision->chosen].rule;
  decision->near_unmet = near[decision->chosen].unmet;
}

}  // namespace

double SmoothedPrecision(double pos, double neg) { return (pos + 1) / (pos + neg + 2); }

int ClassOfRule(const SavedClasses& classes, int rule) {
  int first = 0;
  for (size_t k = 0; k < classes.list.size(); ++k) {
    first += classes.list[k].num_rules;
    if (rule < first) return static_cast<int>(k);
  }
  return -1;
}

std::vector<NearRule> ClosestByClass(const SavedModel& model,
                                     absl::FunctionRef<size_t(int rule)> unmet) {
  std::vector<NearRule> near;
  int first = 0;
  for (const SavedClass& c : model.classes->list) {
    NearRule closest;
    for (int r = first; r < first + c.num_rules; ++r) {
      const size_t u = unmet(r);
      if (closest.rule < 0 ||
          IsCloser(u, model.rules[r], closest.unmet, model.rules[closest.rule])) {
        closest = {r, u};
      }
    }
    near.push_back(closest);
    first += c.num_rules;
  }
  return near;
}

ClassDecision Decide(const SavedModel& model, std::span<const int> firing,
                     std::span<const NearRule> near) {
  const SavedClasses& classes = *model.classes;
  ClassDecision decision{classes.default_class};
  if (firing.empty()) {
    if (classes.uncovered == Uncovered::kNearest && !near.empty()) {
      DecideByNearest(model, near, &decision);
    }
    return decision;
  }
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

std::vector<ClassDecision> DecideRecords(const SavedModel& model,
                                         const data::BinaryDataset& dataset) {
  const size_t n = static_cast<size_t>(dataset.num_pos) + dataset.num_neg;
  std::vector<std::vector<int>> firing(n);
  for (size_t r = 0; r < model.rules.size(); ++r) {
    base::Bitmap records = base::Bitmap::Range(0, n);
    for (int f : model.rules[r].items) {
      records.AndInPlace(base::Or(dataset.features[f].pos, dataset.features[f].neg));
    }
    records.ForEach([&](uint32_t id) { firing[id].push_back(static_cast<int>(r)); });
  }
  // The closest rule of every class, only for the records none covers and only when they
  // decide, kept per record and class as the rules go by (ClosestByClass's order).
  const size_t num_classes = model.classes->list.size();
  std::vector<int64_t> slot(n, -1);
  std::vector<NearRule> near;
  if (model.classes->uncovered == Uncovered::kNearest) {
    for (size_t id = 0; id < n; ++id) {
      if (!firing[id].empty()) continue;
      slot[id] = static_cast<int64_t>(near.size() / num_classes);
      near.resize(near.size() + num_classes);
    }
    // How many of a rule's conditions each record meets, counted by walking the rule's
    // features once rather than looking every record up in each of them.
    std::vector<uint32_t> met(n);
    for (size_t r = 0; r < model.rules.size() && !near.empty(); ++r) {
      const SavedRule& rule = model.rules[r];
      const size_t k = ClassOfRule(*model.classes, static_cast<int>(r));
      std::fill(met.begin(), met.end(), 0);
      for (int f : rule.items) {
        dataset.features[f].pos.ForEach([&](uint32_t id) { ++met[id]; });
        dataset.features[f].neg.ForEach([&](uint32_t id) { ++met[id]; });
      }
      for (size_t id = 0; id < n; ++id) {
        if (slot[id] < 0) continue;
        NearRule& closest = near[slot[id] * num_classes + k];
        const size_t unmet = rule.items.size() - met[id];
        if (closest.rule < 0 || IsCloser(unmet, rule, closest.unmet, model.rules[closest.rule])) {
          closest = {static_cast<int>(r), unmet};
        }
      }
    }
  }
  std::vector<ClassDecision> decisions;
  decisions.reserve(n);
  for (size_t id = 0; id < n; ++id) {
    decisions.push_back(slot[id] < 0
                            ? Decide(model, firing[id])
                            : Decide(model, firing[id],
                                     std::span(near).subspan(slot[id] * num_classes, num_classes)));
  }
  return decisions;
}

std::vector<double> Probabilities(const SavedModel& model, const ClassDecision& decision) {
  const SavedClasses& classes = *model.classes;
  double q = 0;
  if (decision.rule >= 0) {
    q = SmoothedPrecision(model.rules[decision.rule].pos_weight,
                          model.rules[decision.rule].neg_weight);
  } else if (classes.uncovered == Uncovered::kNearest) {
    q = UncoveredClassShare(model, decision.chosen, {decision.near, decision.near_unmet});
  } else {
    q = SmoothedPrecision(classes.default_pos, classes.default_neg);
  }
  const double spread = (1 - q) / static_cast<double>(classes.list.size());
  std::vector<double> p(classes.list.size(), spread);
  p[decision.chosen] += q;
  return p;
}

}  // namespace model
