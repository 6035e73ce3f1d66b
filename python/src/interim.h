// INTERIM, removed at the merge: the column table and the learning entry points the module
// binds, made from what the command line has today, so that the module can be worked on.
#pragma once

#include <cmath>
#include <deque>
#include <span>
#include <variant>

#include "base/parallel.h"
#include "base/text.h"
#include "cli/options.h"
#include "cli/run.h"
#include "data/binarize.h"
#include "lattice/top_k_search.h"
#include "model/model_file.h"
#include "train/fit.h"

namespace data {
struct NumberCells {
  std::span<const double> values;
};
struct CodedCells {
  std::span<const int32_t> codes;
  std::vector<std::string> categories;
};
using InputColumn = std::variant<NumberCells, CodedCells>;
inline Result<RawTable> TableOfColumns(std::vector<std::string> names,
                                       const std::vector<InputColumn>& columns) {
  RawTable t;
  t.names = std::move(names);
  auto store = std::make_shared<std::deque<std::string>>();
  int64_t rows = -1;
  for (const InputColumn& c : columns) {
    std::vector<std::string_view> cells;
    if (const auto* n = std::get_if<NumberCells>(&c)) {
      for (double v : n->values) {
        if (std::isnan(v)) {
          cells.emplace_back();
        } else {
          store->push_back(base::ShortestNumber(v));
          cells.emplace_back(store->back());
        }
      }
    } else {
      const auto& k = std::get<CodedCells>(c);
      for (int32_t code : k.codes) {
        if (code < 0) {
          cells.emplace_back();
        } else {
          store->push_back(k.categories[code]);
          cells.emplace_back(store->back());
        }
      }
    }
    rows = cells.size();
    t.columns.push_back(std::move(cells));
  }
  t.lines.assign(std::max<int64_t>(rows, 0), 0);
  t.unescaped = store;
  t.text = std::make_shared<std::string>();
  return t;
}
}  // namespace data

namespace tuning {
struct Settings {
  int parallelism;
  std::string label;
  int max_num_rules;
  int local_search_iter;
  double factor_g;
  std::chrono::nanoseconds time_limit, run_budget;
  int cache_warming, exact_max_size, random_optimization, exact_depth;
  double beta_pos, beta_neg, beta_complex, beta_diverse;
  std::string positive, weight_column;
  int bins;
  data::ColumnChoices columns;
  bool choose_cuts, negate;
  int cv_folds;
  Metric metric;
  std::vector<std::pair<std::string, std::string>> values;
  const std::atomic<bool>* interrupt = nullptr;
};

inline cli::Options OptionsOf(const Settings& s) {
  cli::Options o;
  o.parallelism = s.parallelism;
  o.label = s.label;
  o.max_num_rules = s.max_num_rules;
  o.local_search_iter = s.local_search_iter;
  o.factor_g = s.factor_g;
  o.time_limit = s.time_limit;
  o.run_budget = s.run_budget;
  o.cache_warming = s.cache_warming;
  o.exact_max_size = s.exact_max_size;
  o.random_optimization = s.random_optimization;
  o.exact_depth = s.exact_depth;
  o.beta_pos = s.beta_pos;
  o.beta_neg = s.beta_neg;
  o.beta_complex = s.beta_complex;
  o.beta_diverse = s.beta_diverse;
  o.positive = s.positive;
  o.weight_column = s.weight_column;
  o.bins = s.bins;
  o.columns = s.columns;
  o.choose_cuts = s.choose_cuts;
  o.negate = s.negate;
  o.cv_folds = s.cv_folds;
  o.metric = s.metric;
  o.values = s.values;
  return o;
}

template <lattice::Edition E>
Settings DefaultSettings() {
  std::vector<std::string_view> args = {"-l", "label"};
  cli::Options o = std::get<cli::Options>(cli::ReadOptions<E>(args, ""));
  if constexpr (!lattice::IsF1<E>) o.parallelism = 0;
  return Settings{o.parallelism,    "",
                  o.max_num_rules,  o.local_search_iter,
                  o.factor_g,       o.time_limit,
                  o.run_budget,     o.cache_warming,
                  o.exact_max_size, o.random_optimization,
                  o.exact_depth,    o.beta_pos,
                  o.beta_neg,       o.beta_complex,
                  o.beta_diverse,   o.positive,
                  o.weight_column,  o.bins,
                  o.columns,        o.choose_cuts,
                  o.negate,         o.cv_folds,
                  o.metric,         o.values};
}

template <lattice::Edition E>
std::optional<std::string> RangeComplaint(const Settings& s) {
  if (s.max_num_rules < 0) return "-k must not be negative.";
  if (s.bins < 0) return "-bins must not be negative.";
  return std::nullopt;
}

inline data::Result<data::BinarizedTable> BinarizeWith(const Settings& s,
                                                       const data::RawTable& raw) {
  return cli::BinarizeWith(OptionsOf(s), raw);
}

template <lattice::Edition E>
absl::StatusOr<model::SavedModel> Learn(const Settings& s, data::BinarizedTable& loaded,
                                        const data::RawTable*) {
  if (s.cv_folds > 0) return absl::UnimplementedError("cv: not in the interim");
  const cli::Options o = OptionsOf(s);
  ruleset::SharedTable table = ruleset::ShareTable(loaded.dataset);
  ruleset::SubmodularLearner learner = cli::LearnerFromOptions<E>(o);
  learner.run_deadline = o.run_budget.count() > 0 ? lattice::DeadlineAfter(o.run_budget)
                                                  : lattice::SearchClock::time_point::max();
  const ruleset::ObjParams<E> params = cli::ParamsFromOptions<E>(o);
  absl::StatusOr<ruleset::RuleSet> fitted = ruleset::FitShared<E>(
      learner, table, ruleset::WeightsOf(loaded.dataset), lattice::IsF1<E> ? nullptr : &params);
  if (!fitted.ok()) return fitted.status();
  std::vector<model::SavedRule> saved;
  for (const ruleset::RulePtr& r : fitted->rules) {
    saved.push_back(model::SavedRule{r->itemset, r->pos_weight, r->neg_weight});
  }
  const model::Confusion training = cli::TrainingConfusion(*fitted, loaded.dataset);
  return model::SavedModel{
      cli::kProgram<E>, s.values,    loaded.encoding, saved, params.EvalRuleSet(*fitted), 0,
      training,         std::nullopt};
}
}  // namespace tuning

namespace model {
inline std::string RulesText(const SavedModel& m) {
  std::vector<std::string> names;
  for (const data::EncodedFeature& f : m.encoding.features) names.push_back(f.name);
  return cli::FormatRules(m.rules, names, m.objective, cli::OutputFormat::kHuman);
}
}  // namespace model
