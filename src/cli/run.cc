#include "cli/run.h"

#include <chrono>

#include "base/log.h"
#include "base/text.h"
#include "cli/output.h"
#include "lattice/itemset.h"
#include "lattice/top_k_search.h"
#include "train/fit.h"

namespace cli {

template <lattice::Edition E>
ruleset::SubmodularLearner LearnerFromOptions(const Options& o) {
  // MaxNumRules and factor_g come from the constructor; the rest follows each program's table.
  ruleset::SubmodularLearner l = ruleset::NewSubmodularLearner(o.max_num_rules, o.factor_g);
  if constexpr (lattice::IsF1<E>) {
    l.max_rule_length = 8;
    l.local_search_off = o.local_search_iter == 0;
    l.local_search_max_iter = o.local_search_iter;
    l.only_heuristic = true;
    l.cache_warming = false;
  } else {
    l.max_rule_length = o.exact_depth;
    l.local_search_off = false;
    l.local_search_max_iter = 16;
    l.only_heuristic = o.exact_depth == 0;
    l.cache_warming = o.cache_warming != 0;
  }
  l.walker_type = 0;
  l.time_limit = o.time_limit;
  l.parallelism = o.parallelism;
  l.pre_heuristic = false;
  l.exact_in_heuristic = o.exact_max_size != 0;
  l.exact_max_size = o.exact_max_size;
  l.allow_random = o.random_optimization != 0;
  l.pre_beam = false;
  l.post_beam = false;
  l.beam_width = 64;
  l.pruned_search = false;
  l.pruning_degree = 0;
  l.verbose = false;
  return l;
}

template <lattice::Edition E>
ruleset::ObjParams<E> ParamsFromOptions(const Options& o) {
  ruleset::ObjParams<E> params;
  params.beta_pos = o.beta_pos;
  params.beta_neg = o.beta_neg;
  params.beta_complex = o.beta_complex;
  params.beta_diverse = o.beta_diverse;
  return params;
}

namespace {

std::string JoinNames(const std::vector<int>& itemset, const std::vector<std::string>& names) {
  std::string out;
  for (size_t k = 0; k < itemset.size(); ++k) {
    if (k > 0) out += " AND ";
    out += names[itemset[k]];
  }
  return out;
}

}  // namespace

std::string FormatRuleSet(const ruleset::RuleSet& rules, const std::vector<std::string>& names,
                          double objval, OutputFormat format) {
  std::string out;
  for (size_t i = 0; i < rules.rules.size(); ++i) {
    const ruleset::Rule& r = *rules.rules[i];
    if (format == OutputFormat::kItemsets) {
      out += lattice::ItemsetText(r.itemset) + "\n";
    } else {
      out += fmt::format("Rule {}: {} [#pos={} #neg={}] <=> {}\n", i, base::BracketedIds(r.itemset),
                         base::FourDecimal(r.pos_weight), base::FourDecimal(r.neg_weight),
                         JoinNames(r.itemset, names));
    }
  }
  out += (format == OutputFormat::kItemsets ? "" : "Obj: ") + base::ShortestNumber(objval) + "\n";
  return out;
}

template <lattice::Edition E>
int Run(const Options& options, data::BinaryDataset& dataset) {
  std::vector<std::string> names;
  names.reserve(dataset.features.size());
  for (const data::BinaryFeature& f : dataset.features) names.push_back(f.name);

  const auto start = std::chrono::steady_clock::now();
  ruleset::SubmodularLearner learner = LearnerFromOptions<E>(options);
  if (options.run_budget.count() > 0)
    learner.run_deadline = lattice::DeadlineAfter(options.run_budget);
  const ruleset::ObjParams<E> params = ParamsFromOptions<E>(options);
  // The F1 edition derives its own parameters; the option-built ones only value the result.
  absl::StatusOr<ruleset::RuleSet> fitted =
      ruleset::Fit(learner, dataset, lattice::IsF1<E> ? nullptr : &params);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!fitted.ok()) {
    base::Log(std::string(fitted.status().message()));
    // Parameters the learner refuses are the user's; anything else is the program's fault.
    return fitted.status().code() == absl::StatusCode::kInvalidArgument ? 2 : 1;
  }
  const ruleset::RuleSet& rules = *fitted;

  const std::string text = FormatRuleSet(rules, names, params.EvalRuleSet(rules), options.format);
  if (absl::Status written = WriteWhole(text); !written.ok()) {
    base::Log(std::string(written.message()));
    return 1;
  }
  base::Logf("===> Done. Elapsed: {}.\n", base::DurationText(elapsed));
  return 0;
}

template ruleset::SubmodularLearner LearnerFromOptions<lattice::Coverage>(const Options& options);
template ruleset::SubmodularLearner LearnerFromOptions<lattice::F1>(const Options& options);
template ruleset::ObjParams<lattice::Coverage> ParamsFromOptions<lattice::Coverage>(
    const Options& options);
template ruleset::ObjParams<lattice::F1> ParamsFromOptions<lattice::F1>(const Options& options);
template int Run<lattice::Coverage>(const Options& options, data::BinaryDataset& dataset);
template int Run<lattice::F1>(const Options& options, data::BinaryDataset& dataset);

}  // namespace cli
