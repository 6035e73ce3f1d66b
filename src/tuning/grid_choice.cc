/*
 * Turns confusion matrices into scores and picks one setting of a grid from the scores of its
 * folds. Means and standard errors are computed from the fold vectors on each call and nothing is
 * cached, so those vectors must be filled before a choice or a table is made. The choice takes two
 * passes, one for the best mean and one for the smallest model near it; the table then prints the
 * same statistics. The margin texts and the choice rule share one number, in standard errors,
 * where 0 stands for the best mean.
 */
#include "tuning/grid_choice.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <string_view>

#include "base/flags.h"
#include "base/text.h"

namespace tuning {

namespace {

double Mean(const std::vector<double>& values) {
  if (values.empty()) return 0;
  return std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

double OrZero(double v) { return std::isnan(v) ? 0 : v; }

}  // namespace

// In the order of Metric.
constexpr std::string_view kMetricNames[] = {"accuracy", "f1", "balanced"};

std::span<const std::string_view> MetricNames() { return kMetricNames; }

std::optional<Metric> MetricNamed(std::string_view name) {
  const auto* found = std::ranges::find(kMetricNames, name);
  if (found == std::end(kMetricNames)) return std::nullopt;
  return static_cast<Metric>(found - std::begin(kMetricNames));
}

// The views are made from string literals, so data() ends in a null character; names built any
// other way would break this.
const char* MetricName(Metric metric) { return kMetricNames[static_cast<int>(metric)].data(); }

double Score(const model::Confusion& c, Metric metric) {
  switch (metric) {
    case Metric::kAccuracy:
      return OrZero(c.Accuracy());
    case Metric::kF1:
      return OrZero(c.F1());
    case Metric::kBalanced: {
      // Without negative rows this is 0/0, a NaN that OrZero turns into 0, so even a perfect
      // recall then scores only 0.5.
      const double specificity = c.true_neg / (c.true_neg + c.false_pos);
      return (OrZero(c.Recall()) + OrZero(specificity)) / 2;
    }
  }
  return 0;
}

double SettingScores::Mean() const { return tuning::Mean(fold_scores); }

double SettingScores::StandardError() const {
  const size_t n = fold_scores.size();
  if (n < 2) return 0;
  const double mean = Mean();
  double squares = 0;
  for (double s : fold_scores) squares += (s - mean) * (s - mean);
  // Divides by n - 1 for the sample deviation: scores 0.7, 0.8 and 0.9 give squares 0.02,
  // deviation 0.1 and error about 0.058.
  return std::sqrt(squares / (n - 1)) / std::sqrt(static_cast<double>(n));
}

double SettingScores::MeanLiterals() const { return tuning::Mean(fold_literals); }

std::optional<double> SelectMarginNamed(std::string_view name) {
  if (name == "best") return 0.0;
  if (!name.ends_with("se")) return std::nullopt;
  double margin = 0;
  // An infinite margin times a zero standard error would make the floor NaN, which excludes no
  // setting.
  if (!base::ParseReal(name.substr(0, name.size() - 2), &margin) || !std::isfinite(margin) ||
      margin < 0) {
    return std::nullopt;
  }
  return margin;
}

std::string SelectMarginName(double standard_errors) {
  if (standard_errors == 0) return "best";
  return base::ShortestNumber(standard_errors) + "se";
}

std::string ChoiceRule(double standard_errors) {
  if (standard_errors == 0) return "the best mean, the fewest literals among equals";
  if (standard_errors == 1) return "the fewest literals within one standard error of the best";
  return fmt::format("the fewest literals within {} standard errors of the best",
                     base::ShortestNumber(standard_errors));
}

size_t FewestLiteralsWithin(std::span<const SettingScores> settings, double standard_errors) {
  size_t best = 0;
  for (size_t i = 1; i < settings.size(); ++i) {
    if (settings[i].Mean() > settings[best].Mean()) best = i;
  }
  // With a best mean of 0.90, an error of 0.02 and a margin of 1, the floor is 0.88: 0.885 stays
  // eligible, 0.87 does not.
  const double floor = settings[best].Mean() - standard_errors * settings[best].StandardError();
  size_t chosen = best;
  for (size_t i = 0; i < settings.size(); ++i) {
    const SettingScores& s = settings[i];
    if (s.Mean() < floor) continue;
    const SettingScores& c = settings[chosen];
    const bool smaller = s.MeanLiterals() < c.MeanLiterals();
    const bool same_size_better = s.MeanLiterals() == c.MeanLiterals() && s.Mean() > c.Mean();
    if (smaller || same_size_better) chosen = i;
  }
  return chosen;
}

std::string GridTable(std::span<const SettingScores> settings, size_t chosen, Metric metric) {
  // fmt pads by characters, so the column is as wide as the longest setting in characters.
  const auto characters = [](std::string_view text) {
    // Skips UTF-8 continuation bytes, so "×" counts once.
    return std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; });
  };
  std::ptrdiff_t width = 36;
  for (const SettingScores& s : settings) width = std::max(width, characters(s.setting));
  std::string out = fmt::format("  {:<{}} {:>18} {:>10}\n", "setting", width,
                                std::string(MetricName(metric)) + " (mean ± se)", "literals");
  for (size_t i = 0; i < settings.size(); ++i) {
    const SettingScores& s = settings[i];
    // The score cell takes 9 + 3 + 6 = 18 characters, matching the heading's width for scores
    // below 10.
    out += fmt::format("{} {:<{}} {:>9.4f} ± {:.4f} {:>10.1f}\n", i == chosen ? "*" : " ",
                       s.setting, width, s.Mean(), s.StandardError(), s.MeanLiterals());
  }
  return out;
}

}  // namespace tuning
