// Scoring the settings of a grid by cross-validation and choosing one: the metric of a
// fold's held-out predictions, each setting's mean and standard error over the folds, and
// the one-standard-error rule, which prefers a smaller model when it scores about as well
// as the best.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/scoring.h"

namespace tuning {

enum class Metric { kAccuracy, kF1, kBalanced };

// The names -metric takes, "accuracy", "f1", "balanced", in the order of Metric; the metric
// of a name (nullopt for any other text) and the name of a metric.
std::span<const std::string_view> MetricNames();
std::optional<Metric> MetricNamed(std::string_view name);
const char* MetricName(Metric metric);

// The metric on a confusion matrix; an undefined value (no rows of a class, nothing to
// predict) counts as 0, so that a degenerate fold never wins.
double Score(const model::Confusion& c, Metric metric);

// One setting of the grid and what its folds gave.
struct SettingScores {
  std::string setting;  // as the log and the model file show it
  std::vector<double> fold_scores;
  std::vector<double> fold_literals;

  double Mean() const;
  // The standard deviation of the fold scores over the square root of their number; 0 for
  // a single fold.
  double StandardError() const;
  double MeanLiterals() const;
};

// The position of the chosen setting: among the settings whose mean score is at least the
// best mean less the best setting's standard error, the one with the fewest mean literals;
// ties go to the higher mean score, then to the earlier setting. REQUIRES: settings not
// empty.
size_t OneStandardErrorChoice(std::span<const SettingScores> settings);

// The grid as a table, one line per setting (mean ± standard error of the metric, mean
// literals), the chosen one marked.
std::string GridTable(std::span<const SettingScores> settings, size_t chosen, Metric metric);

}  // namespace tuning
