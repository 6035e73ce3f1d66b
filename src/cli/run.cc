#include "cli/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/log.h"
#include "base/text.h"
#include "cli/cross_validation.h"
#include "cli/output.h"
#include "lattice/itemset.h"
#include "lattice/top_k_search.h"
#include "learner/main_loop.h"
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

std::vector<model::SavedRule> SavedRules(const ruleset::RuleSet& rules) {
  std::vector<model::SavedRule> saved;
  for (const ruleset::RulePtr& r : rules.rules) {
    saved.push_back(model::SavedRule{r->itemset, r->pos_weight, r->neg_weight});
  }
  return saved;
}

}  // namespace

std::string FormatRules(std::span<const model::SavedRule> rules,
                        const std::vector<std::string>& names, double objval, OutputFormat format) {
  std::string out;
  for (size_t i = 0; i < rules.size(); ++i) {
    const model::SavedRule& r = rules[i];
    if (format == OutputFormat::kItemsets) {
      out += lattice::ItemsetText(r.items) + "\n";
    } else {
      out += fmt::format("Rule {}: {} [#pos={} #neg={}] <=> {}\n", i, base::BracketedIds(r.items),
                         base::FourDecimal(r.pos_weight), base::FourDecimal(r.neg_weight),
                         JoinNames(r.items, names));
    }
  }
  out += (format == OutputFormat::kItemsets ? "" : "Obj: ") + base::ShortestNumber(objval) + "\n";
  return out;
}

std::string FormatRuleSet(const ruleset::RuleSet& rules, const std::vector<std::string>& names,
                          double objval, OutputFormat format) {
  return FormatRules(SavedRules(rules), names, objval, format);
}

model::Confusion TrainingConfusion(const ruleset::RuleSet& rules,
                                   const data::BinaryDataset& dataset) {
  model::Confusion confusion;
  for (int id = 0; id < dataset.num_pos + dataset.num_neg; ++id) {
    const bool positive = id < dataset.num_pos;
    const bool covered = std::any_of(rules.rules.begin(), rules.rules.end(), [&](const auto& r) {
      return (positive ? r->pos_bits : r->neg_bits)->Contains(static_cast<uint32_t>(id));
    });
    confusion.Add(positive, covered, dataset.weights.empty() ? 1.0 : dataset.weights[id]);
  }
  return confusion;
}

namespace {

// The value the learner maximised. vemmet derives its own weights from the class weights,
// which make its objective ln F1 − ln 2; its printed objective, with the option weights, is
// the logarithm of the precision. tarvel maximises the objective it prints.
template <lattice::Edition E>
double MaximisedValue(const ruleset::SubmodularLearner& learner, const ruleset::RuleSet& rules,
                      const model::Confusion& training, const ruleset::ObjParams<E>& params) {
  if constexpr (lattice::IsF1<E>) {
    return ruleset::SuggestParams<E>(learner, training.true_pos + training.false_neg,
                                     training.false_pos + training.true_neg)
        .EvalRuleSet(rules);
  }
  return params.EvalRuleSet(rules);
}

// The report of -test: the value maximised, then the training rows and the test rows side by
// side.
absl::StatusOr<std::string> TestReport(const model::SavedModel& saved, const data::RawTable& test) {
  const std::vector<model::RuleItems> items = saved.RuleItemsList();
  // Only now are the columns the rules read known; the test file was checked for its label
  // before the learning.
  data::Result<model::FiringTable> firing = model::FiringTable::Make(saved.encoding, items, test);
  if (!firing.ok()) return absl::InvalidArgumentError("test data: " + firing.error().text);
  int64_t unlabelled = 0;
  data::Result<model::Confusion> confusion =
      model::Tally(saved.encoding, test, firing.value().Predictions(), &unlabelled);
  if (!confusion.ok()) return absl::InvalidArgumentError("test data: " + confusion.error().text);
  if (unlabelled > 0)
    base::Logf(base::LogLevel::kWarning, "Test data: ignored {} rows without a usable label.\n",
               unlabelled);
  if (std::optional<std::string> warning = model::NoPositiveWarning(saved.encoding, test)) {
    base::Log(base::LogLevel::kWarning, "Test data: " + *warning);
  }
  const model::ReportColumn columns[] = {{"training", saved.training}, {"test", confusion.value()}};
  return fmt::format("maximised objective {}\n", base::FourDecimal(saved.maximised)) +
         model::ReportText(static_cast<int>(saved.rules.size()), saved.NumLiterals(), columns);
}

// Scored by accuracy, a model without rules can win on unbalanced classes: it is right on
// every negative row. It is a legitimate choice, but rarely the one wanted.
void WarnOfAnEmptyChoice(tuning::Metric metric) {
  base::Logf(base::LogLevel::kWarning,
             "Warning: the setting chosen by -cv learns no rule: the model predicts every row "
             "negative.{}\n",
             metric == tuning::Metric::kAccuracy
                 ? " With unbalanced classes, try -metric f1 or -metric balanced."
                 : "");
}

// Everything Run prints or writes, made before any of it is written.
absl::Status WriteResults(const Options& options, const model::SavedModel& saved,
                          const data::RawTable* test) {
  std::vector<std::string> names;
  for (const data::EncodedFeature& f : saved.encoding.features) names.push_back(f.name);
  const bool wantsJson = options.format == OutputFormat::kJson || !options.save_path.empty();
  std::string json;
  if (wantsJson) {
    data::Result<std::string> made = model::ModelJson(saved);
    if (!made.ok()) return absl::InvalidArgumentError(made.error().text);
    json = std::move(made).value();
  }
  const std::string text = options.format == OutputFormat::kJson
                               ? json
                               : FormatRules(saved.rules, names, saved.objective, options.format);
  std::string report;
  if (test != nullptr) {
    absl::StatusOr<std::string> made = TestReport(saved, *test);
    if (!made.ok()) return made.status();
    report = *std::move(made);
  }
  if (!options.save_path.empty()) {
    if (absl::Status written = WriteFile(options.save_path, json); !written.ok()) return written;
  }
  if (!report.empty()) {
    // Written apart from the log, so that no verbosity loses it.
    absl::Status written = options.report_path.empty() ? WriteWhole(report, 2, "standard error")
                                                       : WriteFile(options.report_path, report);
    if (!written.ok()) return written;
  }
  return WriteWhole(text);
}

}  // namespace

template <lattice::Edition E>
int Run(const Options& given, data::BinarizedTable& loaded, const data::RawTable* test,
        const std::optional<data::RawTable>& raw) {
  const data::BinaryDataset& dataset = loaded.dataset;
  const auto start = std::chrono::steady_clock::now();
  // The budget bounds the whole learning, cross-validation included.
  const lattice::SearchClock::time_point deadline = given.run_budget.count() > 0
                                                        ? lattice::DeadlineAfter(given.run_budget)
                                                        : lattice::SearchClock::time_point::max();
  ruleset::SharedTable table = ruleset::ShareTable(loaded.dataset);
  std::optional<CrossValidation> cv;
  if (given.cv_folds > 0) {
    const size_t numPlain =
        std::ranges::count_if(loaded.encoding.features, std::not_fn(data::IsNegation));
    const RawSource source{raw ? &*raw : nullptr, loaded.rows};
    cv = CrossValidate<E>(given, table, dataset, numPlain, deadline,
                          source.table != nullptr ? &source : nullptr);
    if (cv && cv->chosen.columns.cuts != given.columns.cuts) {
      // -cuts auto chose the cuts from the labels: the table was binarised with quantile
      // cuts, and the same rows binarised as the choice says can only succeed again.
      data::Result<data::BinarizedTable> again = BinarizeWith(cv->chosen, *raw);
      if (!again.ok()) base::InvariantBroken("binarising again: " + again.error().text);
      loaded = std::move(again).value();
      table = ruleset::ShareTable(loaded.dataset);
    } else if (cv && !cv->chosen.negate) {
      // The choice learns without the negations, so the model does not list them either.
      table = ruleset::FirstFeatures(table, numPlain);
      loaded.encoding.features.resize(numPlain);
    }
  }
  const Options& options = cv ? cv->chosen : given;
  ruleset::SubmodularLearner learner = LearnerFromOptions<E>(options);
  learner.run_deadline = deadline;
  const ruleset::ObjParams<E> params = ParamsFromOptions<E>(options);
  // The F1 edition derives its own parameters; the option-built ones only value the result.
  const lattice::RecordWeights weights = ruleset::WeightsOf(dataset);
  absl::StatusOr<ruleset::RuleSet> fitted =
      ruleset::FitShared<E>(learner, table, weights, lattice::IsF1<E> ? nullptr : &params);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!fitted.ok()) {
    base::Log(base::LogLevel::kWarning, std::string(fitted.status().message()));
    // Parameters the learner refuses are the user's; anything else is the program's fault.
    return fitted.status().code() == absl::StatusCode::kInvalidArgument ? 2 : 1;
  }
  const ruleset::RuleSet& rules = *fitted;
  if (cv && rules.rules.empty() && dataset.num_pos > 0) WarnOfAnEmptyChoice(options.metric);

  const model::Confusion training = TrainingConfusion(rules, dataset);
  const model::SavedModel saved{kProgram<E>,
                                options.values,
                                loaded.encoding,
                                SavedRules(rules),
                                params.EvalRuleSet(rules),
                                MaximisedValue<E>(learner, rules, training, params),
                                training,
                                cv ? std::optional(cv->selection) : std::nullopt};
  if (absl::Status written = WriteResults(options, saved, test); !written.ok()) {
    base::Log(base::LogLevel::kWarning, std::string(written.message()));
    return 1;
  }
  base::Logf(base::LogLevel::kStage, "===> Done. Elapsed: {}.\n", base::DurationText(elapsed));
  return 0;
}

template ruleset::SubmodularLearner LearnerFromOptions<lattice::Coverage>(const Options& options);
template ruleset::SubmodularLearner LearnerFromOptions<lattice::F1>(const Options& options);
template ruleset::ObjParams<lattice::Coverage> ParamsFromOptions<lattice::Coverage>(
    const Options& options);
template ruleset::ObjParams<lattice::F1> ParamsFromOptions<lattice::F1>(const Options& options);
template int Run<lattice::Coverage>(const Options& options, data::BinarizedTable& loaded,
                                    const data::RawTable* test,
                                    const std::optional<data::RawTable>& raw);
template int Run<lattice::F1>(const Options& options, data::BinarizedTable& loaded,
                              const data::RawTable* test, const std::optional<data::RawTable>& raw);

}  // namespace cli
