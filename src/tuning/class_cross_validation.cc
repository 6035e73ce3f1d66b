/*
 * Learns every grid setting on every fold and chooses one setting from the held-out scores.
 * ClassFolds assigns each record a fold, and FoldOf builds every fold's training table before the
 * threads start, so that the LearnFold tasks only read them. Their outcomes come back in one flat
 * list, setting by setting and fold by fold within a setting. CrossValidateClasses regroups that
 * list per setting, picks the winner and packs the scores with it.
 */
#include "tuning/class_cross_validation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/parallel.h"
#include "base/random.h"
#include "data/class_split.h"
#include "model/class_scoring.h"
#include "tuning/folds.h"
#include "tuning/grid_choice.h"
#include "tuning/multiclass.h"

namespace tuning {

namespace {

// The seed of the folds: the same table gives the same folds in every run.
constexpr uint64_t kClassFoldSeed = 20270105;

// A fold's training records as a table of their own, with their classes; held_out lists
// the records of the whole table the fold scores on.
struct ClassFold {
  data::BinarizedTable training;
  // Without the negated features, when the table has some (the grid learns without them).
  std::optional<data::BinarizedTable> plain_training;
  // The records follow the numbering of the training table, but the labels are those of the whole
  // table, so a class number means the same in both.
  ClassTable classes;
  std::vector<int> held_out;
};

ClassFold FoldOf(const data::BinarizedTable& table, const ClassTable& classes,
                 const std::vector<int>& folds, int f, bool has_negations) {
  const size_t n = classes.of_record.size();
  // Every training record a positive: the class splits of the fold's table read both sides.
  std::vector<data::Side> sides(n, data::Side::kLeftOut);
  std::vector<int> kept;
  ClassFold fold;
  for (size_t id = 0; id < n; ++id) {
    if (folds[id] == f) {
      fold.held_out.push_back(static_cast<int>(id));
    } else {
      sides[id] = data::Side::kPositive;
      kept.push_back(static_cast<int>(id));
    }
  }
  // The split numbers the kept records in the order of their table rows.
  std::stable_sort(kept.begin(), kept.end(),
                   [&](int a, int b) { return table.rows[a] < table.rows[b]; });
  // The fold keeps the whole table's encoding, which lets LearnFold apply a model learnt here
  // directly to the whole table's dataset. The rows start empty and are filled below.
  fold.training = {data::SplitByClass(table.dataset, sides, table.rows), table.encoding, {}, {}};
  fold.classes.labels = classes.labels;
  // Rows and classes must be appended in the sorted order to match the split's numbering. If
  // records 0 and 2 are kept and their table rows are 4 and 2, kept is {2, 0}, and record 0 of the
  // fold is record 2 of the whole table.
  for (int id : kept) {
    fold.training.rows.push_back(table.rows[id]);
    fold.classes.of_record.push_back(classes.of_record[id]);
  }
  if (has_negations) {
    fold.plain_training = data::WithoutNegations(fold.training);
  }
  return fold;
}

double ScoreOf(const model::ClassMatrix& matrix, Metric metric) {
  double score = 0;
  switch (metric) {
    case Metric::kAccuracy:
      score = matrix.Accuracy();
      break;
    case Metric::kF1:
      score = matrix.MacroF1();
      break;
    case Metric::kBalanced:
      score = matrix.BalancedAccuracy();
      break;
  }
  return std::isnan(score) ? 0 : score;  // a degenerate fold never wins
}

struct FoldOutcome {
  double score = 0;
  double literals = 0;
};

// The fold's learning at the point, scored on its held-out records of the whole table.
template <lattice::Edition E>
FoldOutcome LearnFold(const Settings& settings, const GridPoint& point, const ClassFold& fold,
                      const data::BinarizedTable& table, const ClassTable& classes,
                      uint64_t seed) {
  // The grid already runs settings.parallelism learnings at once. With 8 threads, letting each
  // learning start 8 more would make 64.
  Settings one_thread = settings;
  one_thread.parallelism = 1;
  one_thread.seed = seed;
  // A fold's warnings say nothing the final learning will not say.
  const WarningSink ignore = [](std::string) {};
  // An absent plain table means there are no negated features, so the full training table already
  // suits a point without negation.
  absl::StatusOr<model::SavedModel> model = LearnClassesAt<E>(
      one_thread, &point,
      point.negated || !fold.plain_training ? fold.training : *fold.plain_training, fold.classes,
      ignore);
  if (!model.ok()) return {};  // a setting the learner refuses scores 0
  const model::SavedClasses& learnt = *model->classes;
  // The model lists its classes in an order of its own, and decisions refer to positions in that
  // list, so class numbers are translated first. With labels {a, b, c} and the list c, a, b this
  // becomes {1, 2, 0}. The binary search needs the labels in ascending order.
  std::vector<int> list_of_class(classes.labels.size());
  for (size_t k = 0; k < learnt.list.size(); ++k) {
    const auto at =
        std::lower_bound(classes.labels.begin(), classes.labels.end(), learnt.list[k].label);
    list_of_class[at - classes.labels.begin()] = static_cast<int>(k);
  }
  const std::vector<model::ClassDecision> decisions = model::DecideRecords(*model, table.dataset);
  model::ClassMatrix matrix{{},
                            std::vector<std::vector<double>>(
                                learnt.list.size(), std::vector<double>(learnt.list.size()))};
  // Decisions cover the whole table and are indexed by its ids, but only held-out records are
  // counted. Rows of the matrix are actual classes and columns the decided ones, both as list
  // positions. Each record adds its weight, so one that weighs 3 counts three times.
  for (int id : fold.held_out) {
    const int actual = list_of_class[classes.of_record[id]];
    matrix.counts[actual][decisions[id].chosen] += table.dataset.weights.Of(id);
  }
  return {ScoreOf(matrix, settings.metric), static_cast<double>(model->NumLiterals())};
}

}  // namespace

std::vector<int> ClassFolds(const std::vector<int>& of_record, int num_classes, int k) {
  std::vector<int> folds(of_record.size());
  int start = 0;
  for (int c = 0; c < num_classes; ++c) {
    std::vector<int> ids;
    // Collected in ascending order, so that position i in the dealt folds leads back to a record
    // through ids[i].
    for (size_t id = 0; id < of_record.size(); ++id) {
      if (of_record[id] == c) ids.push_back(static_cast<int>(id));
    }
    const int n = static_cast<int>(ids.size());
    const std::vector<int> dealt = StratifiedFolds(n, 0, k, kClassFoldSeed + c);
    for (int i = 0; i < n; ++i) folds[ids[i]] = (dealt[i] + start) % k;
    // Carrying the start over evens out the fold sizes. With k = 3 and classes of 4 and 2 records,
    // the first class fills folds 0, 1, 2, 0 and the second then takes 1 and 2, giving 2 records
    // each. Without the shift the folds would hold 3, 2 and 1.
    start = (start + n) % k;
  }
  return folds;
}

template <lattice::Edition E>
std::optional<ClassChoice> CrossValidateClasses(const Settings& settings,
                                                const data::BinarizedTable& table,
                                                const ClassTable& classes) {
  const int k = settings.cv_folds;
  const size_t num_plain =
      std::ranges::count_if(table.encoding.features, std::not_fn(data::IsNegation));
  const bool has_negations = num_plain < table.encoding.features.size();
  const std::vector<GridPoint> grid = Grid<E>(settings, has_negations);
  // Neither the grid nor settings.seed enters here, so all settings are compared on the same
  // folds.
  const std::vector<int> folds =
      ClassFolds(classes.of_record, static_cast<int>(classes.labels.size()), k);
  std::vector<ClassFold> made;
  for (int f = 0; f < k; ++f) made.push_back(FoldOf(table, classes, folds, f, has_negations));
  base::Logf(base::LogLevel::kStage,
             "Cross-validation of every class: {} settings × {} folds, {} learnings on {} "
             "threads.\n",
             grid.size(), k, grid.size() * k, settings.parallelism);
  std::vector<FoldOutcome> outcomes;
  {
    // Silences the log only within this block; the grid table below is logged after it ends.
    base::QuietLog quiet;
    // The task number encodes setting and fold: with k = 5, task 13 is setting 2 on fold 3, read
    // back below at 2 * 5 + 3. Seeding by that number keeps the draws independent of which thread
    // runs the task.
    outcomes =
        base::ParallelMap(static_cast<int>(grid.size()) * k, settings.parallelism, [&](int task) {
          return LearnFold<E>(settings, grid[task / k], made[task % k], table, classes,
                              base::TaskSeed(settings.seed, task));
        });
  }
  // Checked before the scores are used, since learnings cut short could distort the choice.
  if (settings.interrupt != nullptr && settings.interrupt->load()) return std::nullopt;
  std::vector<SettingScores> scores;
  for (size_t g = 0; g < grid.size(); ++g) {
    SettingScores s{SettingText(grid[g], has_negations, false), {}, {}};
    for (int f = 0; f < k; ++f) {
      s.fold_scores.push_back(outcomes[g * k + f].score);
      s.fold_literals.push_back(outcomes[g * k + f].literals);
    }
    scores.push_back(std::move(s));
  }
  // The scores hold one entry per grid point in grid order, so the index chosen here also selects
  // from grid. Leaving a setting out of the scores would need a separate mapping back.
  const size_t chosen = FewestLiteralsWithin(scores, settings.select_margin);
  base::Logf(base::LogLevel::kStage, "Cross-validation grid ({}-fold, * the choice: {}):\n{}", k,
             ChoiceRule(settings.select_margin), GridTable(scores, chosen, settings.metric));
  ClassChoice choice{grid[chosen], {MetricName(settings.metric), k, {}, static_cast<int>(chosen)}};
  // The moves empty the scores, so this has to follow both the choice and the logged table.
  for (SettingScores& s : scores) {
    choice.selection.settings.push_back(
        {std::move(s.setting), std::move(s.fold_scores), std::move(s.fold_literals)});
  }
  return choice;
}

#define INSTANTIATE(E)                                                                        \
  template std::optional<ClassChoice> CrossValidateClasses<E>(                                \
      const Settings& settings, const data::BinarizedTable& table, const ClassTable& classes);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tuning
