/*
 * Turns training counts and a row's explanation into probabilities that keep the predicted side of
 * one half. CountNearRecords must run first, on the training records, because it fills the near
 * counts that NearShare later reads at the same index, failed conditions minus one.
 * PositiveProbability then chooses between the firing rules and the closest rule, and
 * RankedClassProbabilities applies it to each class's slice of the rules.
 */
#include "model/ranking.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/class_decision.h"

namespace model {

// The added 1 and 2 keep the share defined with no uncovered rows, where it is one half. With
// false_neg 3 and true_neg 15 it is 4 / 20 = 0.2.
double UncoveredShare(const Confusion& training) {
  return (training.false_neg + 1) / (training.false_neg + training.true_neg + 2);
}

// The prior weighs as much as two rows, so a group with no rows gives exactly `uncovered`. With
// near counts 1 and 3 and uncovered 0.2, the share is 1.4 / 6, about 0.233. A `failed` of 0 would
// wrap k round.
double NearShare(const SavedRule& near, size_t failed, double uncovered) {
  if (near.near_pos.empty()) return uncovered;
  const size_t k = failed - 1;
  return (near.near_pos[k] + 2 * uncovered) / (near.near_pos[k] + near.near_neg[k] + 2);
}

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
    const base::Bitmap& records = positive ? pos_records : neg_records;
    if (records.IsEmpty()) continue;
    // Each rule counts, per record, the conditions the record meets by walking its
    // features' records once, rather than looking each record up in every feature: a
    // lookup per record and condition cost as much as the learning itself on large tables.
    const std::vector<uint32_t> ids = records.ToVector();
    // The work arrays span only the first to the last record id, which relies on ids being in
    // ascending order.
    const uint32_t first = ids.front();
    const size_t span = ids.back() - first + 1;
    std::vector<uint32_t> met(span);
    std::vector<uint32_t> closest_unmet(span, 0);  // 0 with a closest rule: covered
    std::vector<int> closest(span, -1);
    for (size_t i = 0; i < rules->size(); ++i) {
      const SavedRule& rule = (*rules)[i];
      std::fill(met.begin(), met.end(), 0);
      for (int f : rule.items) {
        features[f]->ForEach([&](uint32_t id) {
          // A feature may hold ids outside the window, and testing id against first comes before
          // the unsigned subtraction. Ids inside the window that are not records are counted too,
          // but the loops over ids never read them.
          if (id >= first && id - first < span) ++met[id - first];
        });
      }
      for (uint32_t id : ids) {
        const size_t at = id - first;
        const uint32_t unmet = static_cast<uint32_t>(rule.items.size()) - met[at];
        // Most rules are farther than the closest so far: IsCloser only decides the ties.
        if (closest[at] >= 0 && (unmet > closest_unmet[at] || closest_unmet[at] == 0 ||
                                 !IsCloser(unmet, rule, closest_unmet[at], (*rules)[closest[at]]))) {
          continue;
        }
        closest[at] = static_cast<int>(i);
        closest_unmet[at] = unmet;
      }
    }
    for (uint32_t id : ids) {
      const size_t at = id - first;
      // Covered records must be skipped, since an unmet count of 0 has no element in the near
      // counts.
      if (closest[at] < 0 || closest_unmet[at] == 0) continue;
      SavedRule& near = (*rules)[closest[at]];
      (positive ? near.near_pos : near.near_neg)[closest_unmet[at] - 1] += dataset.weights.Of(id);
    }
  }
}

double PositiveProbability(const Explanation& explanation, const SavedModel& model) {
  return PositiveProbability(explanation, model.rules, model.training);
}

double PositiveProbability(const Explanation& explanation, std::span<const SavedRule> rules,
                           const Confusion& training) {
  if (!explanation.firing.empty()) {
    double best = 0;
    // With two firing rules whose best smoothed precision is 0.3, the result is 0.5 plus two
    // margins.
    for (int i : explanation.firing) best = std::max(best, SmoothedPrecision(rules[i]));
    const double further = kProbabilityMargin * static_cast<double>(explanation.firing.size() - 1);
    return std::min(1.0, std::max(best, 0.5 + kProbabilityMargin) + further);
  }
  const double uncovered = UncoveredShare(training);
  const double share =
      explanation.closest < 0
          ? uncovered
          : NearShare(rules[explanation.closest], explanation.failed.size(), uncovered);
  return std::min(share, 0.5 - kProbabilityMargin);
}

std::vector<double> RankedClassProbabilities(const FiringTable& firing, const SavedModel& model,
                                             int64_t row, const ClassDecision& decision) {
  const std::vector<SavedClass>& list = model.classes->list;
  std::vector<double> p = Probabilities(model, decision);
  double sum = 0;
  int first = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    const int end = first + list[k].num_rules;
    // The explanation holds positions in the whole rule list, not in the class's slice, so all of
    // model.rules is passed on below.
    const Explanation own = ExplainAmong(firing, model.rules, row, first, end);
    p[k] += kProbabilityMargin * PositiveProbability(own, model.rules, list[k].training);
    sum += p[k];
    first = end;
  }
  for (double& share : p) share /= sum;
  return p;
}

}  // namespace model
