#include "tuning/cross_validation.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "data/binarize.h"
#include "model/scoring.h"
#include "tuning/cv_grid.h"
#include "tuning/folds.h"
#include "tuning/grid_choice.h"

namespace tuning {

namespace {

// The seed of the folds: the same table gives the same folds in every run.
constexpr uint64_t kFoldSeed = 20261215;

// One fold: the table of its training records (also without the negated features), their
// weights, and how a rule set learnt on it scores on the held-out records.
struct Fold {
  train::SharedTable training;
  train::SharedTable plain_training;
  lattice::RecordWeights weights;  // of the training table's records
  double positive_weight = 0;      // of the training records
  std::function<model::Confusion(const model::RuleSet&)> score_held_out;
};

// Folds that restrict the shared table to their training records and read the held-out
// records' features on it. The folds keep owner alive, which holds table and dataset when
// the caller does not.
std::vector<Fold> SharedFolds(const train::SharedTable& table, const data::BinaryDataset& dataset,
                              const std::vector<int>& folds, int k, size_t num_plain,
                              const std::shared_ptr<const void>& owner) {
  std::vector<Fold> made;
  for (int f = 0; f < k; ++f) {
    base::Bitmap train_pos, train_neg, held_pos, held_neg;
    Fold fold;
    for (size_t id = 0; id < folds.size(); ++id) {
      if (folds[id] == kNoFold) continue;
      const bool positive = static_cast<int>(id) < dataset.num_pos;
      if (folds[id] == f) {
        (positive ? held_pos : held_neg).Add(static_cast<uint32_t>(id));
      } else {
        (positive ? train_pos : train_neg).Add(static_cast<uint32_t>(id));
        if (positive) fold.positive_weight += dataset.weights.Of(id);
      }
    }
    fold.training = train::Restricted(table, base::Share(std::move(train_pos)),
                                      base::Share(std::move(train_neg)));
    fold.plain_training = train::FirstFeatures(fold.training, num_plain);
    fold.weights = dataset.weights;
    fold.score_held_out = [&table, &dataset, owner, held_pos = base::Share(std::move(held_pos)),
                           held_neg =
                               base::Share(std::move(held_neg))](const model::RuleSet& rules) {
      return model::ConfusionOn(rules, table.pos, table.neg, *held_pos, *held_neg, dataset);
    };
    made.push_back(std::move(fold));
  }
  return made;
}

// The sampled records of a table alone, numbered in their order (see train::Compacted), with
// their weights and folds.
struct SampledTable {
  train::SharedTable table;
  data::BinaryDataset dataset;  // the sample's counts and weights; no features
  std::vector<int> folds;
};

std::shared_ptr<const SampledTable> Sampled(const train::SharedTable& table,
                                            const data::BinaryDataset& dataset,
                                            const std::vector<int>& folds) {
  auto sampled = std::make_shared<SampledTable>();
  std::vector<uint32_t> records;
  for (size_t id = 0; id < folds.size(); ++id) {
    if (folds[id] == kNoFold) continue;
    records.push_back(static_cast<uint32_t>(id));
    sampled->folds.push_back(folds[id]);
  }
  sampled->dataset.weights = dataset.weights.Select(records);
  sampled->table = train::Compacted(table, records);
  sampled->dataset.num_pos = sampled->table.num_pos;
  sampled->dataset.num_neg = sampled->table.num_neg;
  return sampled;
}

// Folds over a sample learn on the sampled records alone: on the whole table's ids, every
// learning of the grid would pay for the span of the whole table.
std::vector<Fold> TableFolds(const train::SharedTable& table, const data::BinaryDataset& dataset,
                             const std::vector<int>& folds, int k, size_t num_plain) {
  if (std::ranges::find(folds, kNoFold) == folds.end()) {
    return SharedFolds(table, dataset, folds, k, num_plain, nullptr);
  }
  const std::shared_ptr<const SampledTable> sampled = Sampled(table, dataset, folds);
  return SharedFolds(sampled->table, sampled->dataset, sampled->folds, k, num_plain, sampled);
}

// The table rows of the records in fold f (held) or in the others, in table order; records
// in no fold are in neither.
std::vector<int64_t> FoldRows(const RawSource& raw, const std::vector<int>& folds, int f,
                              bool held) {
  std::vector<int64_t> rows;
  for (size_t id = 0; id < folds.size(); ++id) {
    if (folds[id] != kNoFold && (folds[id] == f) == held) rows.push_back(raw.rows[id]);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Folds that binarise their own training rows, as the whole table was, and score their
// held-out rows through that fold's encoding, as a saved model scores new rows.
std::vector<Fold> BinarisedFolds(const Settings& settings, const RawSource& raw,
                                 const std::vector<int>& folds, int k) {
  Settings o = settings;
  // -cuts auto tries the labels' cuts; a method from the labels that was given stays.
  if (!data::FromLabels(o.columns.cuts)) o.columns.cuts = data::CutMethod::kLabel;
  std::vector<Fold> made;
  for (int f = 0; f < k; ++f) {
    const data::RawTable training = data::SelectRows(*raw.table, FoldRows(raw, folds, f, false));
    absl::StatusOr<data::BinarizedTable> binarised = BinarizeWith(o, training);
    // The whole table was binarised with the same options: only a fold without a row of a
    // class could fail, and stratified folds of a table with both classes have both.
    if (!binarised.ok())
      base::InvariantBroken("fold binarising: " + std::string(binarised.status().message()));
    auto table = std::make_shared<data::BinarizedTable>(std::move(binarised).value());
    Fold fold;
    fold.weights = table->dataset.weights;
    for (int id = 0; id < table->dataset.num_pos; ++id) {
      fold.positive_weight += table->dataset.weights.Of(id);
    }
    const size_t num_plain =
        std::ranges::count_if(table->encoding.features, std::not_fn(data::IsNegation));
    fold.training = train::ShareTable(table->dataset);
    fold.plain_training = train::FirstFeatures(fold.training, num_plain);
    fold.score_held_out =
        [table, held = std::make_shared<const data::RawTable>(data::SelectRows(
                    *raw.table, FoldRows(raw, folds, f, true)))](const model::RuleSet& rules) {
          std::vector<model::RuleItems> items;
          for (const model::RulePtr& r : rules.rules()) items.push_back(r->itemset);
          int64_t unlabelled = 0;
          absl::StatusOr<model::Confusion> confusion =
              model::ConfusionOnTable(table->encoding, items, *held, &unlabelled);
          // The held-out rows come from the table the encoding was learnt on.
          if (!confusion.ok())
            base::InvariantBroken("fold scoring: " + std::string(confusion.status().message()));
          return confusion.value();
        };
    made.push_back(std::move(fold));
  }
  return made;
}

// The folds of each cut method the grid holds: [0] quantile cuts (or none: a 0/1 table),
// [1] cuts from the labels; a method the grid lacks has no folds.
std::array<std::vector<Fold>, 2> MakeFolds(const Settings& o, const train::SharedTable& table,
                                           const data::BinaryDataset& dataset, size_t num_plain,
                                           const RawSource* raw) {
  const int k = o.cv_folds;
  const std::vector<int> folds =
      SampledFolds(dataset.num_pos, dataset.num_neg, k, o.cv_sample, kFoldSeed);
  const bool label_cuts = data::FromLabels(o.columns.cuts);
  std::array<std::vector<Fold>, 2> made;
  if (!label_cuts) made[0] = TableFolds(table, dataset, folds, k, num_plain);
  if ((label_cuts || o.choose_cuts) && raw != nullptr) {
    made[1] = BinarisedFolds(o, *raw, folds, k);
  } else if (label_cuts) {
    // Without the raw table (a class of a label of several learns on the table every class
    // shares), the folds share its cuts from the labels.
    made[1] = TableFolds(table, dataset, folds, k, num_plain);
  }
  return made;
}

// What one learning on one fold gave: the metric on the held-out records, the literals;
// not complete when the run budget cut it or left no time to start it.
struct FoldOutcome {
  double score = 0;
  double literals = 0;
  bool complete = false;
};

template <lattice::Edition E>
FoldOutcome LearnFold(const Settings& settings, const GridPoint& point, const Fold& fold,
                      uint64_t seed, lattice::SearchClock::time_point deadline) {
  FoldOutcome outcome;
  Settings o = WithPoint(settings, point, fold.positive_weight);
  o.seed = seed;
  learner::SubmodularLearner learner = LearnerFrom<E>(o);
  if (lattice::SearchClock::now() >= deadline || learner::Interrupted(learner)) return outcome;
  learner.settings.parallelism = 1;
  learner.run_deadline = deadline;
  const objective::ObjectiveParams<E> params = ParamsFrom<E>(o);
  absl::StatusOr<model::RuleSet> fitted =
      train::FitShared<E>(learner, point.negated ? fold.training : fold.plain_training,
                          fold.weights, E::kWeightsFromOptions ? &params : nullptr);
  // A learning that ended past the deadline may have been cut short.
  outcome.complete = lattice::SearchClock::now() < deadline && !learner::Interrupted(learner);
  if (!fitted.ok()) return outcome;  // a setting the learner refuses scores 0
  outcome.score = Score(fold.score_held_out(*fitted), settings.metric);
  for (const model::RulePtr& r : fitted->rules()) outcome.literals += r->itemset.size();
  return outcome;
}

}  // namespace

template <lattice::Edition E>
std::optional<CrossValidation> CrossValidate(const Settings& settings,
                                             const train::SharedTable& table,
                                             const data::BinaryDataset& dataset, size_t num_plain,
                                             lattice::SearchClock::time_point deadline,
                                             const RawSource* raw, const WarningSink& warn) {
  const int k = settings.cv_folds;
  const bool has_negations = num_plain < table.ids.size();
  const std::vector<GridPoint> grid = Grid<E>(settings, has_negations);
  const std::array<std::vector<Fold>, 2> folds =
      MakeFolds(settings, table, dataset, num_plain, raw);
  base::Logf(base::LogLevel::kStage,
             "Cross-validation: {} settings × {} folds, {} learnings on {} threads.\n", grid.size(),
             k, grid.size() * k, settings.parallelism);
  const int64_t rows = static_cast<int64_t>(dataset.num_pos) + dataset.num_neg;
  if (settings.cv_sample > 0 && settings.cv_sample < rows) {
    base::Logf(base::LogLevel::kStage,
               "Cross-validation on a stratified sample of {} of the {} training rows "
               "(-cv-sample); the chosen settings then learn on all of them.\n",
               settings.cv_sample, rows);
  }
  std::vector<FoldOutcome> outcomes;
  {
    base::QuietLog quiet;
    outcomes =
        base::ParallelMap(static_cast<int>(grid.size()) * k, settings.parallelism, [&](int task) {
          const GridPoint& point = grid[task / k];
          // Seeded by its place in the grid, each learning draws the same whatever the threads.
          return LearnFold<E>(settings, point, folds[point.label_cuts][task % k],
                              base::TaskSeed(settings.seed, task), deadline);
        });
  }
  // An interrupted run is abandoned by its caller: nothing to choose or to log.
  if (settings.interrupt != nullptr && settings.interrupt->load()) return std::nullopt;
  // Only settings learnt to the end on every fold take part in the choice.
  std::vector<size_t> points;
  std::vector<SettingScores> scores;
  for (size_t g = 0; g < grid.size(); ++g) {
    SettingScores s{SettingText(grid[g], has_negations, settings.choose_cuts), {}, {}};
    bool complete = true;
    for (int f = 0; f < k; ++f) {
      const FoldOutcome& o = outcomes[g * k + f];
      complete = complete && o.complete;
      s.fold_scores.push_back(o.score);
      s.fold_literals.push_back(o.literals);
    }
    if (!complete) continue;
    points.push_back(g);
    scores.push_back(std::move(s));
  }
  if (points.size() < grid.size()) {
    const char* kept = !points.empty()        ? ", the choice is among them"
                       : settings.choose_cuts ? "; the given settings are kept, with quantile cuts"
                                              : "; the given settings are kept";
    warn(fmt::format(
        "Run budget reached in cross-validation: {} of {} settings were learnt on every fold{}.",
        points.size(), grid.size(), kept));
  }
  if (points.empty()) return std::nullopt;
  const size_t chosen = FewestLiteralsWithin(scores, settings.select_margin);
  base::Logf(base::LogLevel::kStage, "Cross-validation grid ({}-fold, * the choice: {}):\n{}", k,
             ChoiceRule(settings.select_margin), GridTable(scores, chosen, settings.metric));

  double positive_weight = 0;
  for (int id = 0; id < dataset.num_pos; ++id) positive_weight += dataset.weights.Of(id);
  CrossValidation cv{WithPoint(settings, grid[points[chosen]], positive_weight), {}};
  cv.selection = {MetricName(settings.metric), k, {}, static_cast<int>(chosen)};
  for (SettingScores& s : scores) {
    cv.selection.settings.push_back(
        {std::move(s.setting), std::move(s.fold_scores), std::move(s.fold_literals)});
  }
  return cv;
}

#define INSTANTIATE(E)                                           \
  template std::optional<CrossValidation> CrossValidate<E>(      \
      const Settings& settings, const train::SharedTable& table, \
      const data::BinaryDataset& dataset, size_t numPlain,       \
      lattice::SearchClock::time_point deadline, const RawSource* raw, const WarningSink& warn);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tuning
