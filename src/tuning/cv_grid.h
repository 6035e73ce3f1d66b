// The grid -cv chooses from: the settings each objective tries (its kCvMaxNumRules,
// kCvComplexFractions and kCvBetaNegs; an empty list keeps the option as given), crossed
// with the table's choices (with and without negated features, quantile and label cuts).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lattice/edition.h"
#include "tuning/settings.h"

namespace tuning {

// One setting of the grid; an option without a value keeps the one given.
struct GridPoint {
  std::optional<int> max_num_rules;
  std::optional<double> beta_neg;
  std::optional<double> complex_fraction;  // beta_complex over the positive weight
  bool negated = false;     // with the negated features (only when the table has them)
  bool label_cuts = false;  // numeric columns cut from the labels (-cuts label or auto)
};

// The program's grid; a table with negated features has it twice, first without them (so
// that ties go to the smaller table), then with them; with -cuts auto all of that twice,
// first with quantile cuts (ties go to the cuts that know nothing of the labels), then with
// cuts from the labels.
template <lattice::Edition E>
std::vector<GridPoint> Grid(const Settings& o, bool has_negations);

// The point as options, for the grid table of the log.
std::string SettingText(const GridPoint& p, bool has_negations, bool choose_cuts);

// The settings o with the point's values, and their texts in o.values; positiveWeight is
// that of the training records the settings learn on.
Settings WithPoint(Settings o, const GridPoint& p, double positive_weight);

}  // namespace tuning
