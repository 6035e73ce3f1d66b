#include "tuning/cv_grid.h"

#include <fmt/format.h>

#include <span>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "tuning/option_table.h"

namespace tuning {

namespace {

// The values an objective tries for one option, or the option as given when it tries none.
template <class T>
std::vector<std::optional<T>> Tried(std::span<const T> values) {
  // One empty value, not an empty list: Grid nests its loops, so a list without elements would
  // leave the whole grid empty.
  if (values.empty()) return {std::nullopt};
  return {values.begin(), values.end()};
}

}  // namespace

template <lattice::Edition E>
std::vector<GridPoint> Grid(const Settings& o, bool has_negations) {
  const bool label_cuts = data::FromLabels(o.columns.cuts);
  std::vector<GridPoint> grid;
  for (bool cuts_from_labels : {false, true}) {
    if (cuts_from_labels != label_cuts && !o.choose_cuts) continue;
    for (bool negated : {false, true}) {
      if (negated && !has_negations) break;
      for (std::optional<int> k : Tried<int>(E::kCvMaxNumRules)) {
        for (std::optional<double> fraction : Tried<double>(E::kCvComplexFractions)) {
          for (std::optional<double> neg : Tried<double>(E::kCvBetaNegs)) {
            grid.push_back({k, neg, fraction, negated, cuts_from_labels});
          }
        }
      }
    }
  }
  return grid;
}

std::string SettingText(const GridPoint& p, bool has_negations, bool choose_cuts) {
  std::string text;
  const auto add = [&text](const std::string& option) {
    text += text.empty() ? option : " " + option;
  };
  if (p.max_num_rules) add(fmt::format("-k {}", *p.max_num_rules));
  if (p.complex_fraction) {
    add(fmt::format("-complex {}×pos", base::ShortestNumber(*p.complex_fraction)));
  }
  if (p.beta_neg) add(fmt::format("-neg {}", base::ShortestNumber(*p.beta_neg)));
  if (has_negations) text += p.negated ? " -negate 1" : " -negate 0";
  if (choose_cuts) text += p.label_cuts ? " -cuts label" : " -cuts quantile";
  return text;
}

Settings WithPoint(Settings o, const GridPoint& p, double positive_weight) {
  SetOption("k", p.max_num_rules.value_or(o.max_num_rules), &o);
  SetOption("negate", p.negated ? 1 : 0, &o);
  // The labels' cuts of -cuts auto are label's; a method from the labels given stays.
  const data::CutMethod from_labels =
      data::FromLabels(o.columns.cuts) ? o.columns.cuts : data::CutMethod::kLabel;
  SetOption("cuts",
            std::string(data::CutMethodName(p.label_cuts ? from_labels
                                                         : data::CutMethod::kQuantile)),
            &o);
  if (p.beta_neg) SetOption("neg", *p.beta_neg, &o);
  if (p.complex_fraction) {
    // Without positive weight there is nothing to learn, but the heuristic construction
    // still needs a positive penalty: the given one stays.
    SetOption("complex",
              positive_weight > 0 ? *p.complex_fraction * positive_weight : o.beta_complex, &o);
  }
  return o;
}

#define INSTANTIATE(E) \
  template std::vector<GridPoint> Grid<E>(const Settings& o, bool hasNegations);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tuning
