#include "tuning/settings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "data/class_weights.h"
#include "learner/main_loop.h"

namespace tuning {

template <lattice::Edition E>
Settings DefaultSettings() {
  Settings s;
  s.parallelism = E::kDefaultParallelism;
  s.max_num_rules = E::kDefaultMaxNumRules;
  s.time_limit = std::chrono::seconds(1);
  s.beta_pos = 1.0;
  s.beta_neg = 1.0;
  s.beta_complex = 0.1;
  s.beta_diverse = 0.1;
  return s;
}

namespace {

// Upper bounds that keep every count derived from an option (doubled rule budgets, the rule
// budget times the rule length, task counts derived from -p) far from overflow, and the
// threads a run starts within what a process can be given.
constexpr int kMaxParallelism = 1024;
constexpr int kMaxCount = 1000000;
// Every fold learns on the whole table; more than this many learnings is no longer a check.
constexpr int kMaxCvFolds = 100;

}  // namespace

template <lattice::Edition E>
std::optional<std::string> RangeComplaint(const Settings& s) {
  const std::string max_count = std::to_string(kMaxCount);
  std::vector<std::pair<bool, std::string>> out_of_range = {
      {s.parallelism < 0, "-p must not be negative."},
      {s.parallelism > kMaxParallelism,
       "-p must be at most " + std::to_string(kMaxParallelism) + "."},
      {s.max_num_rules < 0, "-k must not be negative."},
      {s.max_num_rules > kMaxCount, "-k must be at most " + max_count + "."},
      {s.local_search_iter > kMaxCount, "-iter must be at most " + max_count + "."},
      {s.time_limit.count() < 0, "-t must not be negative."},
      {s.run_budget.count() < 0, "-budget must not be negative."},
      {s.exact_max_size < 0, "-b must not be negative."},
      {s.exact_max_size > kMaxCount, "-b must be at most " + max_count + "."},
      {s.bins < 0, "-bins must not be negative."},
      {s.bins > kMaxCount, "-bins must be at most " + max_count + "."},
      {s.cv_folds < 0 || s.cv_folds == 1, "-cv must be 0 or at least 2."},
      {s.cv_folds > kMaxCvFolds, "-cv must be at most " + std::to_string(kMaxCvFolds) + "."},
      {s.cv_sample < 0, "-cv-sample must not be negative."},
      {s.verbosity < 0 || s.verbosity > 2, "-v must be 0, 1 or 2."},
  };
  if constexpr (E::kExactSearch) {
    out_of_range.insert(
        out_of_range.end(),
        {{s.exact_depth < 0, "-e must not be negative."},
         {s.exact_depth > kMaxCount, "-e must be at most " + max_count + "."},
         {s.beam_width < 1, "-beam-width must be at least 1."},
         {s.beam_width > kMaxCount, "-beam-width must be at most " + max_count + "."},
         {s.max_children < 0, "-max-children must not be negative."},
         {s.max_children > kMaxCount, "-max-children must be at most " + max_count + "."}});
  }
  if constexpr (E::kWeightsFromOptions) {
    out_of_range.insert(out_of_range.end(),
                        {{!(s.beta_pos > 0), "-pos must be greater than 0."},
                         {s.beta_neg < 0, "-neg must not be negative."},
                         {s.beta_complex < 0, "-complex must not be negative."},
                         {s.beta_diverse < 0, "-diverse must not be negative."}});
  }
  // The command line reads no infinite or NaN number, but the Python package is given any
  // double; even where the objective does not learn with the weights it values the result
  // with them, so none may be NaN or infinite.
  const std::pair<double, const char*> reals[] = {{s.factor_g, "-fac"},
                                                  {s.beta_pos, "-pos"},
                                                  {s.beta_neg, "-neg"},
                                                  {s.beta_complex, "-complex"},
                                                  {s.beta_diverse, "-diverse"}};
  for (const auto& [value, option] : reals) {
    out_of_range.push_back(
        {!std::isfinite(value), std::string(option) + " must be a finite number."});
  }
  for (auto& [bad, message] : out_of_range) {
    if (bad) return std::move(message);
  }
  return std::nullopt;
}

template <lattice::Edition E>
std::optional<std::string> CombinationComplaint(const Settings& s) {
  if constexpr (E::kExactSearch) {
    const auto given = [&](std::string_view option) {
      return std::any_of(s.values.begin(), s.values.end(),
                         [&](const auto& named) { return named.first == option; });
    };
    if ((given("walk") || given("beam-width") || given("warm-heuristic") ||
         given("max-children")) &&
        s.exact_depth == 0) {
      return "-walk, -beam-width, -warm-heuristic and -max-children need -e: without it no "
             "exact search runs.";
    }
    if (given("beam-width") && s.walk != lattice::Walk::kBeam) {
      return "-beam-width needs -walk beam.";
    }
  }
  for (const std::string& column : s.columns.ignore) {
    if (column == s.label) return "-ignore names the label column " + base::Quote(s.label) + ".";
    if (column == s.weight_column) {
      return "-ignore names the weight column " + base::Quote(s.weight_column) + " of -w.";
    }
  }
  return std::nullopt;
}

template <lattice::Edition E>
std::optional<std::string> WeightsComplaint(const Settings& s, double pos_weight,
                                            double neg_weight) {
  // Weights are kept as 32-bit floats, in which one below 1.4e-45 is 0.
  const std::string column = "the weight column " + base::Quote(s.weight_column) +
                             " (a weight below 1.4e-45 is 0 as a 32-bit float)";
  if (pos_weight + neg_weight == 0) {
    return "Every row weighs 0 by " + column + ": there is nothing to learn.";
  }
  if (pos_weight == 0) {
    return "The positive class weighs 0 in all by " + column +
           ": there is nothing for a rule to cover.";
  }
  // Without a rule to learn, no weight is read.
  if (s.max_num_rules == 0) return std::nullopt;
  const objective::ObjectiveParams<E> params =
      E::kWeightsFromOptions ? ParamsFrom<E>(s)
                             : learner::SuggestParams<E>(LearnerFrom<E>(s), pos_weight, neg_weight);
  const std::pair<double, const char*> weights[] = {{params.beta_pos, "beta_pos"},
                                                    {params.beta_neg, "beta_neg"},
                                                    {params.beta_complex, "beta_cpx"},
                                                    {params.beta_diverse, "beta_div"}};
  for (const auto& [value, name] : weights) {
    if (std::isfinite(value)) continue;
    return std::string("The objective's weight ") + name + " derived from the class weights is " +
           base::ShortestNumber(value) + " (the positive class weighs " +
           base::ShortestNumber(pos_weight) + ", the negative class " +
           base::ShortestNumber(neg_weight) + "): no rule could be valued.";
  }
  return std::nullopt;
}

namespace {

constexpr std::pair<lattice::Walk, const char*> kWalkNames[] = {
    {lattice::Walk::kDepthFirst, "dfs"},
    {lattice::Walk::kBreadthFirst, "bfs"},
    {lattice::Walk::kBestFirst, "best"},
    {lattice::Walk::kBeam, "beam"},
};

}  // namespace

const char* WalkName(lattice::Walk walk) {
  for (const auto& [w, name] : kWalkNames) {
    if (w == walk) return name;
  }
  base::InvariantBroken("A walk without a name.");
}

std::optional<lattice::Walk> WalkNamed(std::string_view name) {
  for (const auto& [w, text] : kWalkNames) {
    if (text == name) return w;
  }
  return std::nullopt;
}

data::LabelRule LabelRuleOf(const Settings& settings) {
  data::LabelRule rule;
  if (!settings.positive.empty()) rule.positive = settings.positive;
  return rule;
}

absl::StatusOr<data::BinarizedTable> BinarizeWith(const Settings& settings,
                                                  const data::RawTable& raw) {
  absl::StatusOr<data::BinarizedTable> table =
      data::Binarize(raw, settings.label, settings.weight_column, LabelRuleOf(settings),
                     settings.bins, settings.negate, settings.columns);
  if (table.ok() && settings.balance_classes) data::BalanceClassWeights(&table->dataset);
  return table;
}

template <lattice::Edition E>
learner::SubmodularLearner LearnerFrom(const Settings& s) {
  // max_num_rules and factor_g come from the constructor; the rest follows each program's table.
  learner::SubmodularLearner l = learner::MakeSubmodularLearner(s.max_num_rules, s.factor_g);
  if constexpr (E::kExactSearch) {
    l.settings.max_rule_length = s.exact_depth;
    l.settings.local_search_off = false;
    l.settings.local_search_max_iter = E::kLocalSearchRounds;
    l.settings.only_heuristic = s.exact_depth == 0;
    l.settings.cache_warming = s.cache_warming != 0;
    l.settings.pre_heuristic = s.warm_heuristic != 0;
  } else {
    l.settings.max_rule_length = E::kMaxRuleLength;
    l.settings.local_search_off = s.local_search_iter == 0;
    l.settings.local_search_max_iter = s.local_search_iter;
    l.settings.only_heuristic = true;
    l.settings.cache_warming = false;
    l.settings.pre_heuristic = false;
  }
  l.settings.walk = s.walk;
  l.settings.time_limit = s.time_limit;
  l.settings.parallelism = s.parallelism > 0 ? s.parallelism : base::LogicalCpus();
  l.settings.exact_in_heuristic = s.exact_max_size != 0;
  l.settings.exact_max_size = s.exact_max_size;
  l.settings.allow_random = s.random_optimization != 0;
  l.settings.beam_width = s.beam_width;
  l.settings.pruned_search = s.max_children > 0;
  l.settings.pruning_degree = s.max_children;
  l.interrupt = s.interrupt;
  return l;
}

template <lattice::Edition E>
objective::ObjectiveParams<E> ParamsFrom(const Settings& s) {
  objective::ObjectiveParams<E> params;
  params.beta_pos = s.beta_pos;
  params.beta_neg = s.beta_neg;
  params.beta_complex = s.beta_complex;
  params.beta_diverse = s.beta_diverse;
  return params;
}

#define INSTANTIATE(E)                                                                           \
  template Settings DefaultSettings<E>();                                                        \
  template std::optional<std::string> RangeComplaint<E>(const Settings& settings);               \
  template std::optional<std::string> CombinationComplaint<E>(const Settings& settings);         \
  template std::optional<std::string> WeightsComplaint<E>(const Settings& settings,              \
                                                          double pos_weight, double neg_weight); \
  template learner::SubmodularLearner LearnerFrom<E>(const Settings& settings);                  \
  template objective::ObjectiveParams<E> ParamsFrom<E>(const Settings& settings);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tuning
