// Scoring the settings of a grid by cross-validation and choosing one: the metric of a
// fold's held-out predictions, each setting's mean and standard error over the folds, and
// the choice of the smallest model that scores about as well as the best (within one
// standard error by default; within none, the best mean).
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
// best mean less `standard_errors` times the best setting's standard error, the one with
// the fewest mean literals; ties go to the higher mean score, then to the earlier setting.
// One standard error is the classic rule; on small tables the folds' scores vary so much
// that it can fall back to models too small to score as well on new rows, and 0 takes the
// best mean. REQUIRES: settings not empty, standard_errors >= 0.
size_t FewestLiteralsWithin(std::span<const SettingScores> settings, double standard_errors);

// How -select names a margin: "best" for 0, "<x>se" for x standard errors ("1se" the
// default); nullopt for a text that is neither or a negative or non-finite x.
std::optional<double> SelectMarginNamed(std::string_view name);
std::string SelectMarginName(double standard_errors);

// The choice rule of a margin in words, as the grid's table heads it: "the fewest literals
// within one standard error of the best".
std::string ChoiceRule(double standard_errors);

// The grid as a table, one line per setting (mean ± standard error of the metric, mean
// literals), the chosen one marked.
std::string GridTable(std::span<const SettingScores> settings, size_t chosen, Metric metric);

}  // namespace tuning
