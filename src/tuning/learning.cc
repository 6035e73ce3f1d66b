#include "tuning/learning.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/parallel.h"
#include "learner/main_loop.h"
#include "model/ranking.h"
#include "model/rule_text.h"
#include "train/fit.h"
#include "tuning/cross_validation.h"

namespace tuning {

namespace {

// The confusion matrix of the rule set on every record of the table it was learnt from.
model::Confusion TrainingConfusion(const model::RuleSet& rules, const train::SharedTable& table,
                                   const data::BinaryDataset& dataset) {
  const int n = dataset.num_pos + dataset.num_neg;
  return model::ConfusionOn(rules, table.pos, table.neg, base::Bitmap::Range(0, dataset.num_pos),
                            base::Bitmap::Range(dataset.num_pos, n), dataset);
}

// The value the learner maximised. vemmet derives its own weights from the class weights,
// which make its objective ln F1 − ln 2; its printed objective, with the option weights, is
// the logarithm of the precision. tarvel maximises the objective it prints.
template <lattice::Edition E>
double MaximisedValue(const learner::SubmodularLearner& learner, const model::RuleSet& rules,
                      const model::Confusion& training,
                      const objective::ObjectiveParams<E>& params) {
  if constexpr (!E::kWeightsFromOptions) {
    return learner::SuggestParams<E>(learner, training.true_pos + training.false_neg,
                                     training.false_pos + training.true_neg)
        .EvalRuleSet(rules);
  }
  return params.EvalRuleSet(rules);
}

// Scored by accuracy, a model without rules can win on unbalanced classes: it is right on
// every negative row. It is a legitimate choice, but rarely the one wanted.
std::string EmptyChoiceWarning(Metric metric) {
  return std::string(
             "Warning: the setting chosen by -cv learns no rule: the model predicts every row "
             "negative.") +
         (metric == Metric::kAccuracy
              ? " With unbalanced classes, try -metric f1 or -metric balanced."
              : "");
}

// The settings a -cv that completed no setting learns with: the given ones, except that
// -cuts auto, which has nothing to choose from, keeps the quantile cuts the table was
// binarised with, and the model records those.
Settings WithoutChoice(const Settings& given) {
  Settings kept = given;
  if (!given.choose_cuts) return kept;
  kept.choose_cuts = false;
  for (auto& [option, value] : kept.values) {
    if (option == "cuts") value = "quantile";
  }
  return kept;
}

// The weights of the positive and the negative records.
std::pair<double, double> ClassWeights(const data::BinaryDataset& dataset) {
  const int n = dataset.num_pos + dataset.num_neg;
  return {dataset.weights.SizeOf(base::Bitmap::Range(0, dataset.num_pos)),
          dataset.weights.SizeOf(base::Bitmap::Range(dataset.num_pos, n))};
}

// Chooses the settings by cross-validation and readies the table for the final learning
// with them: binarised again when -cuts auto chose the labels' cuts, without the negated
// features when the choice does without them.
template <lattice::Edition E>
std::optional<CrossValidation> ChooseSettings(const Settings& given, data::BinarizedTable& loaded,
                                              train::SharedTable& table, const data::RawTable* raw,
                                              lattice::SearchClock::time_point deadline,
                                              const WarningSink& warn) {
  const size_t num_plain =
      std::ranges::count_if(loaded.encoding.features, std::not_fn(data::IsNegation));
  const RawSource source{raw, loaded.rows};
  std::optional<CrossValidation> cv = CrossValidate<E>(
      given, table, loaded.dataset, num_plain, deadline, raw != nullptr ? &source : nullptr, warn);
  if (cv && cv->chosen.columns.cuts != given.columns.cuts) {
    // -cuts auto chose the cuts from the labels: the table was binarised with quantile
    // cuts, and the same rows binarised as the choice says can only succeed again.
    absl::StatusOr<data::BinarizedTable> again = BinarizeWith(cv->chosen, *raw);
    if (!again.ok())
      base::InvariantBroken("binarising again: " + std::string(again.status().message()));
    loaded = std::move(again).value();
    table = train::ShareTable(loaded.dataset);
  } else if (cv && !cv->chosen.negate) {
    // The choice learns without the negations, so the model does not list them either.
    table = train::FirstFeatures(table, num_plain);
    loaded.encoding.features.resize(num_plain);
  }
  return cv;
}

// The list options whose items a comma-joined text cannot hold, with their items.
std::vector<std::pair<std::string, std::vector<std::string>>> ItemsWithCommas(
    const data::ColumnChoices& c) {
  std::vector<std::pair<std::string, std::vector<std::string>>> lists;
  const std::vector<std::string>* items[] = {&c.missing, &c.numeric, &c.categorical, &c.ignore};
  for (size_t i = 0; i < std::size(items); ++i) {
    if (std::ranges::any_of(
            *items[i], [](const std::string& s) { return s.find(',') != std::string::npos; })) {
      lists.emplace_back(model::kListOptions[i], *items[i]);
    }
  }
  return lists;
}

}  // namespace

template <lattice::Edition E>
absl::StatusOr<model::SavedModel> Learn(const Settings& given, data::BinarizedTable& loaded,
                                        const data::RawTable* raw, const WarningSink& warn) {
  // A table without positive rows still learns the empty model; the programs refuse it
  // before, from its labels.
  const auto [pos_weight, neg_weight] = ClassWeights(loaded.dataset);
  if (std::optional<std::string> complaint = WeightsComplaint<E>(given, pos_weight, neg_weight);
      complaint && loaded.dataset.num_pos > 0) {
    return absl::InvalidArgumentError(*complaint);
  }
  // A warning, not a stop: the model files that recorded it without -cv must learn again.
  if (given.cv_folds == 0 && std::ranges::any_of(given.values, [](const auto& named) {
        return named.first == "cv-sample";
      })) {
    warn("-cv-sample changes nothing without -cv: no cross-validation runs.");
  }
  // The budget bounds the whole learning, cross-validation included.
  const lattice::SearchClock::time_point deadline = given.run_budget.count() > 0
                                                        ? lattice::DeadlineAfter(given.run_budget)
                                                        : lattice::SearchClock::time_point::max();
  train::SharedTable table = train::ShareTable(loaded.dataset);
  const std::optional<CrossValidation> cv =
      given.cv_folds > 0 ? ChooseSettings<E>(given, loaded, table, raw, deadline, warn)
                         : std::nullopt;
  const Settings settings = cv ? cv->chosen : WithoutChoice(given);
  const data::BinaryDataset& dataset = loaded.dataset;
  learner::SubmodularLearner learner = LearnerFrom<E>(settings);
  if (settings.threads_by_rows) {
    learner.settings.parallelism = base::ThreadsForRows(learner.settings.parallelism,
                                                        int64_t{dataset.num_pos} + dataset.num_neg);
  }
  learner.run_deadline = deadline;
  const objective::ObjectiveParams<E> params = ParamsFrom<E>(settings);
  // An objective whose weights are not the options derives its own; the option-built ones
  // only value the result.
  absl::StatusOr<model::RuleSet> fitted = train::FitShared<E>(
      learner, table, dataset.weights, E::kWeightsFromOptions ? &params : nullptr);
  if (!fitted.ok()) return fitted.status();
  if (learner::Interrupted(learner)) return absl::CancelledError("the learning was interrupted");
  const model::RuleSet& rules = *fitted;
  if (cv && rules.rules().empty() && dataset.num_pos > 0) {
    warn(EmptyChoiceWarning(settings.metric));
  }

  const model::Confusion training = TrainingConfusion(rules, table, dataset);
  model::SavedModel saved{kProgram<E>,
                          settings.values,
                          loaded.encoding,
                          model::SavedRules(rules),
                          params.EvalRuleSet(rules),
                          MaximisedValue<E>(learner, rules, training, params),
                          training,
                          cv ? std::optional(cv->selection) : std::nullopt};
  saved.option_items = ItemsWithCommas(settings.columns);
  const int n = dataset.num_pos + dataset.num_neg;
  model::CountNearRecords(table.pos, table.neg, base::Bitmap::Range(0, dataset.num_pos),
                          base::Bitmap::Range(dataset.num_pos, n), dataset, &saved.rules);
  return saved;
}

#define INSTANTIATE(E)                                                                  \
  template absl::StatusOr<model::SavedModel> Learn<E>(                                  \
      const Settings& settings, data::BinarizedTable& table, const data::RawTable* raw, \
      const WarningSink& warn);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tuning
