#include "model/explanation.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "base/parallel.h"

namespace model {

namespace {

// Rows per task of ExplainRows: enough for the work to outweigh handing it out.
constexpr int64_t kRowsPerTask = 16384;

}  // namespace

bool IsCloser(size_t a_unmet, const SavedRule& a, size_t b_unmet, const SavedRule& b) {
  if (a_unmet != b_unmet) return a_unmet < b_unmet;
  return SmoothedPrecision(a) > SmoothedPrecision(b);
}

double SmoothedPrecision(const SavedRule& rule) {
  return (rule.pos_weight + 1) / (rule.pos_weight + rule.neg_weight + 2);
}

Explanation Explain(const FiringTable& firing, std::span<const SavedRule> rules, int64_t row) {
  Explanation explanation;
  size_t closest_unmet = 0;
  for (int i = 0; i < firing.num_rules(); ++i) {
    const size_t unmet = firing.NumUnmet(i, row);
    if (unmet == 0) {
      explanation.firing.push_back(i);
    } else if (explanation.firing.empty() &&
               (explanation.closest < 0 ||
                IsCloser(unmet, rules[i], closest_unmet, rules[explanation.closest]))) {
      explanation.closest = i;
      closest_unmet = unmet;
    }
  }
  if (!explanation.firing.empty()) {
    explanation.closest = -1;
    return explanation;
  }
  if (explanation.closest < 0) return explanation;
  for (int k : firing.Unmet(explanation.closest, row)) {
    explanation.failed.push_back(rules[explanation.closest].items[k]);
  }
  return explanation;
}

std::vector<Explanation> ExplainRows(const FiringTable& firing, std::span<const SavedRule> rules,
                                     int threads) {
  std::vector<Explanation> explanations(firing.num_rows());
  const int64_t tasks = (firing.num_rows() + kRowsPerTask - 1) / kRowsPerTask;
  base::ParallelFor(static_cast<int>(tasks), threads, [&](int task) {
    const int64_t end = std::min(firing.num_rows(), (task + 1) * kRowsPerTask);
    for (int64_t row = task * kRowsPerTask; row < end; ++row) {
      explanations[row] = Explain(firing, rules, row);
    }
  });
  return explanations;
}

std::string ExplanationText(const Explanation& explanation, std::span<const SavedRule> rules,
                            const data::Encoding& encoding) {
  if (explanation.firing.size() == 1) return fmt::format("rule {} fires", explanation.firing[0]);
  if (!explanation.firing.empty()) {
    return fmt::format("rules {} fire", fmt::join(explanation.firing, ", "));
  }
  if (explanation.closest < 0) return "no rules";
  const size_t conditions = rules[explanation.closest].items.size();
  std::string failed;
  for (int id : explanation.failed) {
    failed += (failed.empty() ? "" : " AND ") + encoding.features[id].name;
  }
  return fmt::format("meets {} of {} conditions of rule {}; fails {}",
                     conditions - explanation.failed.size(), conditions, explanation.closest,
                     failed);
}

}  // namespace model
