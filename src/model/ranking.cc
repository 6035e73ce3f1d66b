#include "model/ranking.h"

#include <algorithm>

namespace model {

namespace {

// The share of positives among the training rows no rule covers, smoothed as a rule's
// precision is.
double UncoveredShare(const Confusion& training) {
  return (training.false_neg + 1) / (training.false_neg + training.true_neg + 2);
}

}  // namespace

void CountNearRecords(std::span<const base::BitmapPtr> pos_features,
                      std::span<const base::BitmapPtr> neg_features,
                      const base::Bitmap& pos_records, const base::Bitmap& neg_records,
                      const data::BinaryDataset& dataset, std::vector<SavedRule>* rules) {
  for (SavedRule& rule : *rules) {
    rule.near_pos.assign(rule.items.size(), 0);
    rule.near_neg.assign(rule.items.size(), 0);
  }
  for (bool positive : {true, false}) {
    const std::span<const base::BitmapPtr> features = positive ? pos_features : neg_features;
    (positive ? pos_records : neg_records).ForEach([&](uint32_t id) {
      int closest = -1;
      size_t closest_unmet = 0;
      for (size_t i = 0; i < rules->size(); ++i) {
        const SavedRule& rule = (*rules)[i];
        const size_t unmet = std::count_if(rule.items.begin(), rule.items.end(),
                                           [&](int f) { return !features[f]->Contains(id); });
        if (unmet == 0) return;  // covered
        if (closest < 0 || IsCloser(unmet, rule, closest_unmet, (*rules)[closest])) {
          closest = static_cast<int>(i);
          closest_unmet = unmet;
        }
      }
      if (closest < 0) return;
      SavedRule& near = (*rules)[closest];
      (positive ? near.near_pos : near.near_neg)[closest_unmet - 1] += dataset.weights.Of(id);
    });
  }
}

double PositiveProbability(const Explanation& explanation, const SavedModel& model) {
  if (!explanation.firing.empty()) {
    double best = 0;
    for (int i : explanation.firing) best = std::max(best, SmoothedPrecision(model.rules[i]));
    const double further = kProbabilityMargin * static_cast<double>(explanation.firing.size() - 1);
    return std::min(1.0, std::max(best, 0.5 + kProbabilityMargin) + further);
  }
  const double uncovered = UncoveredShare(model.training);
  double share = uncovered;
  if (explanation.closest >= 0) {
    const SavedRule& near = model.rules[explanation.closest];
    if (!near.near_pos.empty()) {
      const size_t k = explanation.failed.size() - 1;
      share = (near.near_pos[k] + 2 * uncovered) / (near.near_pos[k] + near.near_neg[k] + 2);
    }
  }
  return std::min(share, 0.5 - kProbabilityMargin);
}

}  // namespace model
