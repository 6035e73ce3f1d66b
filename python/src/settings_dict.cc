#include "settings_dict.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace py = pybind11;

namespace pyrules {

namespace {

double Seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// The duration of an option given in seconds; option names it in the error.
std::chrono::nanoseconds Nanoseconds(double seconds, const char* option) {
  if (!std::isfinite(seconds)) {
    throw py::value_error(std::string(option) + " must be a finite number of seconds.");
  }
  // The largest duration a count of nanoseconds holds, in whole seconds.
  constexpr int64_t kMaxSeconds = std::chrono::nanoseconds::max().count() / 1000000000;
  if (seconds < 0) throw py::value_error(std::string(option) + " must not be negative.");
  if (seconds > static_cast<double>(kMaxSeconds)) {
    throw py::value_error(std::string(option) + " must be at most " + std::to_string(kMaxSeconds) +
                          " seconds.");
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(seconds));
}

const char* CutsText(const tuning::Settings& s) {
  if (s.choose_cuts) return "auto";
  return data::CutMethodName(s.columns.cuts);
}

// The fields of the options a model file records only when they were set, and their options:
// the command line declares the same options RecordOnlyWhenGiven.
constexpr std::pair<const char*, const char*> kRecordedWhenSet[] = {
    {"walk", "walk"},
    {"beam_width", "beam-width"},
    {"warm_heuristic", "warm-heuristic"},
    {"max_children", "max-children"},
    {"cv_sample", "cv-sample"},
    {"select", "select"}};

// The -select text of a margin: "best" for 0, "<x>se" otherwise.
std::string SelectText(double margin) {
  return margin == 0 ? "best" : base::ShortestNumber(margin) + "se";
}

bool RecordedWhenSet(std::string_view option) {
  return std::ranges::any_of(kRecordedWhenSet, [&](const auto& r) { return option == r.second; });
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

}  // namespace

py::dict DictOf(const tuning::Settings& s) {
  py::dict d;
  d["parallelism"] = s.parallelism;
  d["max_num_rules"] = s.max_num_rules;
  d["local_search_iter"] = s.local_search_iter;
  d["factor_g"] = s.factor_g;
  d["time_limit"] = Seconds(s.time_limit);
  d["run_budget"] = Seconds(s.run_budget);
  d["cache_warming"] = s.cache_warming;
  d["exact_max_size"] = s.exact_max_size;
  d["random_optimization"] = s.random_optimization;
  d["exact_depth"] = s.exact_depth;
  d["beta_pos"] = s.beta_pos;
  d["beta_neg"] = s.beta_neg;
  d["beta_complex"] = s.beta_complex;
  d["beta_diverse"] = s.beta_diverse;
  d["bins"] = s.bins;
  d["cuts"] = CutsText(s);
  d["negate"] = s.negate;
  d["cv_folds"] = s.cv_folds;
  d["cv_sample"] = s.cv_sample;
  d["select"] = SelectText(s.select_margin);
  d["walk"] = tuning::WalkName(s.walk);
  d["beam_width"] = s.beam_width;
  d["warm_heuristic"] = s.warm_heuristic;
  d["max_children"] = s.max_children;
  d["metric"] = tuning::MetricName(s.metric);
  d["missing"] = s.columns.missing;
  d["numeric"] = s.columns.numeric;
  d["categorical"] = s.columns.categorical;
  d["ignore"] = s.columns.ignore;
  return d;
}

tuning::Settings SettingsOf(const py::dict& d) {
  tuning::Settings s{};
  s.parallelism = d["parallelism"].cast<int>();
  s.label = d["label"].cast<std::string>();
  s.max_num_rules = d["max_num_rules"].cast<int>();
  s.local_search_iter = d["local_search_iter"].cast<int>();
  s.factor_g = d["factor_g"].cast<double>();
  s.time_limit = Nanoseconds(d["time_limit"].cast<double>(), "-t");
  s.run_budget = Nanoseconds(d["run_budget"].cast<double>(), "-budget");
  s.cache_warming = d["cache_warming"].cast<int>();
  s.exact_max_size = d["exact_max_size"].cast<int>();
  s.random_optimization = d["random_optimization"].cast<int>();
  s.exact_depth = d["exact_depth"].cast<int>();
  s.beta_pos = d["beta_pos"].cast<double>();
  s.beta_neg = d["beta_neg"].cast<double>();
  s.beta_complex = d["beta_complex"].cast<double>();
  s.beta_diverse = d["beta_diverse"].cast<double>();
  s.positive = d["positive"].cast<std::string>();
  s.weight_column = d["weight_column"].cast<std::string>();
  s.bins = d["bins"].cast<int>();
  const auto cuts = d["cuts"].cast<std::string>();
  if (cuts != "quantile" && cuts != "label" && cuts != "ranked" && cuts != "auto") {
    throw py::value_error("cuts must be 'quantile', 'label', 'ranked' or 'auto'");
  }
  s.columns.cuts = cuts == "label"    ? data::CutMethod::kLabel
                   : cuts == "ranked" ? data::CutMethod::kRanked
                                      : data::CutMethod::kQuantile;
  s.choose_cuts = cuts == "auto";
  s.columns.missing = d["missing"].cast<std::vector<std::string>>();
  s.columns.numeric = d["numeric"].cast<std::vector<std::string>>();
  s.columns.categorical = d["categorical"].cast<std::vector<std::string>>();
  s.columns.ignore = d["ignore"].cast<std::vector<std::string>>();
  s.negate = d["negate"].cast<bool>();
  s.cv_folds = d["cv_folds"].cast<int>();
  if (!d["cv_sample"].is_none()) s.cv_sample = d["cv_sample"].cast<int>();
  if (!d["select"].is_none()) {
    const std::optional<double> margin = tuning::SelectMarginNamed(d["select"].cast<std::string>());
    if (!margin) throw py::value_error("select must be 'best', '1se' or a margin such as '0.5se'");
    s.select_margin = *margin;
  }
  if (!d["walk"].is_none()) {
    const std::optional<lattice::Walk> walk = tuning::WalkNamed(d["walk"].cast<std::string>());
    if (!walk) throw py::value_error("walk must be 'dfs', 'bfs', 'best' or 'beam'");
    s.walk = *walk;
  }
  if (!d["beam_width"].is_none()) s.beam_width = d["beam_width"].cast<int>();
  if (!d["warm_heuristic"].is_none()) s.warm_heuristic = d["warm_heuristic"].cast<int>();
  if (!d["max_children"].is_none()) s.max_children = d["max_children"].cast<int>();
  const std::optional<tuning::Metric> metric = tuning::MetricNamed(d["metric"].cast<std::string>());
  if (!metric) throw py::value_error("metric must be 'accuracy', 'f1' or 'balanced'");
  s.metric = *metric;
  return s;
}

std::vector<std::string> SetOptions(const py::dict& d) {
  std::vector<std::string> set;
  for (const auto& [field, option] : kRecordedWhenSet) {
    if (!d[field].is_none()) set.emplace_back(option);
  }
  return set;
}

template <lattice::Edition E>
std::vector<std::pair<std::string, std::string>> OptionValues(const tuning::Settings& s,
                                                              const std::vector<std::string>& set,
                                                              int verbosity) {
  const auto number = [](double v) { return base::ShortestNumber(v); };
  std::vector<std::pair<std::string, std::string>> values = {
      {"p", std::to_string(s.parallelism)},
      {"d", ""},
      {"l", s.label},
      {"o", "h"},
      {"k", std::to_string(s.max_num_rules)}};
  if constexpr (!E::kExactSearch) {
    values.insert(values.end(),
                  {{"iter", std::to_string(s.local_search_iter)}, {"fac", number(s.factor_g)}});
  }
  values.insert(values.end(), {{"t", base::DurationText(s.time_limit)},
                               {"budget", base::DurationText(s.run_budget)},
                               {"c", std::to_string(s.cache_warming)},
                               {"b", std::to_string(s.exact_max_size)},
                               {"r", std::to_string(s.random_optimization)},
                               {"e", std::to_string(s.exact_depth)}});
  if constexpr (E::kExactSearch) {
    values.insert(values.end(), {{"walk", tuning::WalkName(s.walk)},
                                 {"beam-width", std::to_string(s.beam_width)},
                                 {"warm-heuristic", std::to_string(s.warm_heuristic)},
                                 {"max-children", std::to_string(s.max_children)}});
  }
  values.insert(values.end(), {{"pos", number(s.beta_pos)},
                               {"neg", number(s.beta_neg)},
                               {"complex", number(s.beta_complex)},
                               {"diverse", number(s.beta_diverse)},
                               {"positive", s.positive},
                               {"w", s.weight_column},
                               {"bins", std::to_string(s.bins)},
                               {"cuts", CutsText(s)},
                               {"na", Joined(s.columns.missing)},
                               {"numeric", Joined(s.columns.numeric)},
                               {"categorical", Joined(s.columns.categorical)},
                               {"ignore", Joined(s.columns.ignore)},
                               {"save", ""},
                               {"negate", s.negate ? "1" : "0"},
                               {"cv", std::to_string(s.cv_folds)},
                               {"cv-sample", std::to_string(s.cv_sample)},
                               {"metric", tuning::MetricName(s.metric)},
                               {"select", SelectText(s.select_margin)},
                               {"test", ""},
                               {"report", ""},
                               {"v", std::to_string(verbosity)},
                               {"quiet", "false"}});
  std::erase_if(values, [&](const auto& v) {
    return RecordedWhenSet(v.first) && std::ranges::find(set, v.first) == set.end();
  });
  return values;
}

#define INSTANTIATE(E)                                                       \
  template std::vector<std::pair<std::string, std::string>> OptionValues<E>( \
      const tuning::Settings&, const std::vector<std::string>&, int);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace pyrules
