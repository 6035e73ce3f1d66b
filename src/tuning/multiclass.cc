#include "tuning/multiclass.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <chrono>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "base/bitmap.h"
#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "data/cells.h"
#include "data/class_split.h"
#include "data/load_error.h"
#include "model/class_decision.h"
#include "tuning/class_cross_validation.h"
#include "tuning/learning.h"

namespace tuning {

namespace {

// The records that hold every feature of the rule.
base::Bitmap RecordsOf(const model::RuleItems& items, const data::BinaryDataset& dataset) {
  base::Bitmap records = base::Bitmap::Range(0, dataset.num_pos + dataset.num_neg);
  for (int id : items) {
    const data::BinaryFeature& f = dataset.features[id];
    records.AndInPlace(base::Or(f.pos, f.neg));
  }
  return records;
}

// What each record is in the learning of the class at position `at` of the order.
std::vector<data::Side> SidesOf(model::ClassOrder order, const std::vector<int>& rank, int at,
                                const ClassTable& classes, const std::vector<bool>& covered) {
  std::vector<data::Side> sides(classes.of_record.size());
  for (size_t id = 0; id < sides.size(); ++id) {
    const int r = rank[classes.of_record[id]];
    if (r == at) {
      sides[id] = data::Side::kPositive;
    } else if (order == model::ClassOrder::kEach || r > at) {
      sides[id] = data::Side::kNegative;
    } else {
      sides[id] = data::Side::kLeftOut;
    }
    if (covered[id]) sides[id] = data::Side::kLeftOut;
  }
  return sides;
}

// The table of one class's learning: its split of the records, the shared features.
data::BinarizedTable PartFor(const data::BinarizedTable& table, std::span<const data::Side> sides,
                             const std::string& label) {
  data::BinarizedTable part{
      data::SplitByClass(table.dataset, sides, table.rows), table.encoding, {}, {}};
  part.encoding.rule.positive = label;
  part.encoding.negative.reset();
  part.rows.resize(part.dataset.num_pos + part.dataset.num_neg);
  std::vector<int64_t> sorted_rows;
  for (const data::Side side : {data::Side::kPositive, data::Side::kNegative}) {
    sorted_rows.clear();
    for (size_t id = 0; id < sides.size(); ++id) {
      if (sides[id] == side) sorted_rows.push_back(table.rows[id]);
    }
    std::sort(sorted_rows.begin(), sorted_rows.end());
    const size_t first = side == data::Side::kPositive ? 0 : part.dataset.num_pos;
    std::copy(sorted_rows.begin(), sorted_rows.end(), part.rows.begin() + first);
  }
  return part;
}

double PositiveWeight(const data::BinaryDataset& dataset) {
  double weight = 0;
  for (int id = 0; id < dataset.num_pos; ++id) weight += dataset.weights.Of(id);
  return weight;
}

// The class of most weight among the rows no rule covers, ties going to the one listed
// later (more frequent on the whole); the most frequent of all when every row is covered.
int DefaultClass(const std::vector<double>& uncovered) {
  int best = static_cast<int>(uncovered.size()) - 1;
  for (int k = best - 1; k >= 0; --k) {
    if (uncovered[k] > uncovered[best]) best = k;
  }
  return best;
}

// Sets the default class and the training matrix from the decisions on every record.
void ScoreTraining(const data::BinarizedTable& table, const std::vector<int>& list_of_record,
                   model::SavedModel* model) {
  model::SavedClasses& classes = *model->classes;
  const size_t num_classes = classes.list.size();
  const data::BinaryDataset& dataset = table.dataset;
  // Which rows no rule covers does not depend on how they are decided, which reads the
  // default class: they are found first, then decided once it is known.
  const model::Uncovered decides_uncovered = classes.uncovered;
  classes.uncovered = model::Uncovered::kDefault;
  std::vector<model::ClassDecision> decisions = model::DecideRecords(*model, dataset);
  std::vector<double> uncovered(num_classes, 0);
  for (size_t id = 0; id < decisions.size(); ++id) {
    if (decisions[id].rule < 0) uncovered[list_of_record[id]] += dataset.weights.Of(id);
  }
  classes.default_class = classes.order == model::ClassOrder::kOrdered
                              ? static_cast<int>(num_classes) - 1
                              : DefaultClass(uncovered);
  classes.default_pos = uncovered[classes.default_class];
  classes.default_neg =
      std::accumulate(uncovered.begin(), uncovered.end(), 0.0) - classes.default_pos;
  classes.uncovered = decides_uncovered;
  decisions = model::DecideRecords(*model, dataset);
  classes.training.assign(num_classes, std::vector<double>(num_classes, 0));
  for (size_t id = 0; id < decisions.size(); ++id) {
    classes.training[list_of_record[id]][decisions[id].chosen] += dataset.weights.Of(id);
  }
}

}  // namespace

bool ChoosesPerClass(const Settings& settings) {
  return settings.class_order.value_or(kDefaultClassOrder) == model::ClassOrder::kEach;
}

absl::StatusOr<data::BinarizedTable> BinarizeForClasses(const Settings& settings,
                                                        const data::RawTable& raw,
                                                        ClassTable* classes,
                                                        const std::atomic<bool>* stop) {
  *classes = {};
  if (!settings.positive.empty()) {
    if (settings.class_order) {
      return data::LoadError(
          "-multiclass learns every class, -positive one against the rest: give one of them");
    }
    return BinarizeWith(settings, raw, stop);
  }
  // The binary learning reports a missing label column, and labels 1 and 0, as it always has.
  if (!raw.Find(data::TrimBlanks(settings.label))) return BinarizeWith(settings, raw, stop);
  absl::StatusOr<std::vector<std::string>> labels = data::DistinctLabels(raw, settings.label);
  if (!labels.ok()) return labels.status();
  if (labels->size() <= 2 && !settings.class_order) return BinarizeWith(settings, raw, stop);
  if (labels->size() < 2) {
    return data::LoadError("-multiclass needs a label of two values or more; column " +
                           base::Quote(settings.label) + " holds " +
                           (labels->empty() ? "none" : base::Quote(labels->front()) + " alone"));
  }
  if (settings.choose_cuts) {
    return data::LoadError(
        "-cuts auto chooses the cuts by the cross-validation of two classes: with a label of "
        "several, give -cuts quantile, label or ranked, or learn one class against the rest "
        "with -positive VALUE");
  }
  Settings every_label = settings;
  every_label.positive = labels->front();  // any label: every other one is a record too
  every_label.columns.cuts_of_every_label = true;
  absl::StatusOr<data::BinarizedTable> table = BinarizeWith(every_label, raw, stop);
  if (!table.ok()) return table;
  table->encoding.rule.positive.reset();
  table->encoding.negative.reset();
  classes->of_record = data::RecordClasses(raw, settings.label, table->rows, *labels);
  classes->labels = *std::move(labels);
  return table;
}

namespace {

// What one class's learning gave: its entry in the model's list and its rules, or the error
// that stopped it.
struct ClassOutcome {
  absl::Status status;
  model::SavedClass entry;
  std::vector<model::SavedRule> rules;
  std::vector<std::pair<std::string, std::vector<std::string>>> option_items;
};

// The learning of the class at position `at` of the order, on its part of the table.
template <lattice::Edition E>
ClassOutcome LearnOneClass(const Settings& class_settings, const GridPoint* point,
                           data::BinarizedTable& part, model::SavedClass entry, int at,
                           int num_classes, const WarningSink& warn) {
  base::Logf(base::LogLevel::kStage, "===> Class {} ({} of {}).\n", base::Quote(entry.label),
             at + 1, num_classes);
  ClassOutcome outcome{absl::OkStatus(), std::move(entry), {}, {}};
  const data::BinaryDataset& d = part.dataset;
  if (d.num_pos == 0 || d.num_neg == 0) {
    // Nothing to tell apart (in order, the rules before covered every row of the class or of
    // the classes after it): no rules, rather than a learning some objectives refuse.
    const double positives = PositiveWeight(d);
    outcome.entry.maximised = std::numeric_limits<double>::quiet_NaN();
    outcome.entry.training = {
        0, 0, positives, d.weights.SizeOf(base::Bitmap::Range(0, d.num_pos + d.num_neg)) - positives};
    return outcome;
  }
  const Settings at_point = point == nullptr
                                ? class_settings
                                : WithPoint(class_settings, *point, PositiveWeight(d));
  absl::StatusOr<model::SavedModel> learnt = Learn<E>(at_point, part, nullptr, warn);
  if (!learnt.ok()) {
    outcome.status = learnt.status();
    return outcome;
  }
  outcome.entry.num_rules = static_cast<int>(learnt->rules.size());
  outcome.entry.objective = learnt->objective;
  outcome.entry.maximised = learnt->maximised;
  outcome.entry.training = learnt->training;
  outcome.entry.selection = std::move(learnt->selection);
  outcome.rules = std::move(learnt->rules);
  outcome.option_items = std::move(learnt->option_items);
  return outcome;
}

// The log lines of a learning that runs beside others, held until it ends so that each
// learning's lines come out together.
class HeldLines : public base::LogSink {
 public:
  void Write(std::string_view line) override {
    const std::lock_guard<std::mutex> lock(mu_);
    lines_.emplace_back(line);
  }
  // Writes the lines where the calling thread logs.
  void Replay() const {
    const base::LogContext* outer = base::CurrentLog();
    for (const std::string& line : lines_) {
      if (outer != nullptr && outer->sink != nullptr) {
        outer->sink->Write(line);
      } else {
        std::fputs(line.c_str(), stderr);
      }
    }
  }

 private:
  std::mutex mu_;  // guards lines_
  std::vector<std::string> lines_;
};

}  // namespace

template <lattice::Edition E>
absl::StatusOr<model::SavedModel> LearnClassesAt(const Settings& settings, const GridPoint* point,
                                                 const data::BinarizedTable& table,
                                                 const ClassTable& classes,
                                                 const WarningSink& warn) {
  const int num_classes = static_cast<int>(classes.labels.size());
  std::vector<double> weight(num_classes, 0);
  for (size_t id = 0; id < classes.of_record.size(); ++id) {
    weight[classes.of_record[id]] += table.dataset.weights.Of(static_cast<int64_t>(id));
  }
  // From the rarest to the most frequent, equal weights in label order.
  std::vector<int> order(num_classes);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return weight[a] < weight[b]; });
  std::vector<int> rank(num_classes);
  for (int at = 0; at < num_classes; ++at) rank[order[at]] = at;

  const model::ClassOrder class_order = settings.class_order.value_or(kDefaultClassOrder);
  model::SavedModel model{kProgram<E>, settings.values, table.encoding};
  model.classes = model::SavedClasses{class_order};
  // Every class against the others ranks a row no rule covers by each class's closest rule,
  // as one rule set for that class would; in order, the rows left over are the default's.
  if (class_order == model::ClassOrder::kEach) {
    model.classes->uncovered = model::Uncovered::kNearest;
  }
  // The budget bounds the learning of every class together.
  const auto start = std::chrono::steady_clock::now();
  Settings class_settings = settings;
  // Every class against the others chooses its own settings with -cv, by the
  // cross-validation of its own learning, as a rule set for that class alone would; in
  // order (or at a point of the joint choice) the settings are chosen together.
  if (!ChoosesPerClass(settings) || point != nullptr) {
    class_settings.cv_folds = 0;
    // -cv-sample was the joint cross-validation's: no class's own learning draws one.
    std::erase_if(class_settings.values,
                  [](const auto& named) { return named.first == "cv-sample"; });
  }
  const auto budget_left = [&] {
    Settings s = class_settings;
    if (settings.run_budget.count() > 0) {
      s.run_budget = std::max<std::chrono::nanoseconds>(
          settings.run_budget - (std::chrono::steady_clock::now() - start),
          std::chrono::nanoseconds(1));
    }
    return s;
  };
  const auto entry_of = [&](int at) {
    return model::SavedClass{classes.labels[order[at]], weight[order[at]]};
  };
  std::vector<ClassOutcome> outcomes;
  if (class_order == model::ClassOrder::kEach) {
    // Every class against all the others: the classes learn side by side, each on its share
    // of the threads (a learning's result does not depend on its threads), its log lines and
    // warnings held and passed on in class order.
    const int threads = std::min(num_classes, std::max(1, settings.parallelism));
    class_settings.parallelism = std::max(1, settings.parallelism / threads);
    const base::LogContext* outer = base::CurrentLog();
    const int verbosity = outer != nullptr ? outer->verbosity : settings.verbosity;
    std::vector<HeldLines> lines(num_classes);
    std::vector<std::vector<std::string>> warnings(num_classes);
    const std::vector<bool> no_cover(classes.of_record.size(), false);
    outcomes = base::ParallelMap(num_classes, threads, [&](int at) {
      const base::LogScope scope(verbosity, &lines[at]);
      data::BinarizedTable part = PartFor(table, SidesOf(class_order, rank, at, classes, no_cover),
                                          classes.labels[order[at]]);
      return LearnOneClass<E>(budget_left(), point, part, entry_of(at), at, num_classes,
                              [&](std::string w) { warnings[at].push_back(std::move(w)); });
    });
    for (int at = 0; at < num_classes; ++at) {
      lines[at].Replay();
      for (std::string& w : warnings[at]) warn(std::move(w));
    }
  } else {
    // In order: each class learns on the rows the rules before it left uncovered.
    std::vector<bool> covered(classes.of_record.size(), false);
    for (int at = 0; at + 1 < num_classes; ++at) {
      data::BinarizedTable part = PartFor(table, SidesOf(class_order, rank, at, classes, covered),
                                          classes.labels[order[at]]);
      outcomes.push_back(
          LearnOneClass<E>(budget_left(), point, part, entry_of(at), at, num_classes, warn));
      if (!outcomes.back().status.ok()) break;
      for (const model::SavedRule& rule : outcomes.back().rules) {
        RecordsOf(rule.items, table.dataset).ForEach([&](uint32_t id) { covered[id] = true; });
      }
    }
    // The most frequent class is the default, learnt from no rows.
    outcomes.push_back({absl::OkStatus(), entry_of(num_classes - 1), {}, {}});
  }
  for (ClassOutcome& outcome : outcomes) {
    if (!outcome.status.ok()) return outcome.status;
    if (model.option_items.empty()) model.option_items = std::move(outcome.option_items);
    for (model::SavedRule& rule : outcome.rules) model.rules.push_back(std::move(rule));
    model.classes->list.push_back(std::move(outcome.entry));
  }
  std::vector<int> list_of_record(classes.of_record.size());
  for (size_t id = 0; id < list_of_record.size(); ++id) {
    list_of_record[id] = rank[classes.of_record[id]];
  }
  ScoreTraining(table, list_of_record, &model);
  return model;
}

template <lattice::Edition E>
absl::StatusOr<model::SavedModel> LearnClasses(const Settings& settings,
                                               const data::BinarizedTable& table,
                                               const ClassTable& classes, const WarningSink& warn) {
  if (settings.cv_folds == 0 || ChoosesPerClass(settings)) {
    return LearnClassesAt<E>(settings, nullptr, table, classes, warn);
  }
  const std::optional<ClassChoice> choice = CrossValidateClasses<E>(settings, table, classes);
  if (settings.interrupt != nullptr && settings.interrupt->load()) {
    return absl::CancelledError("the learning was interrupted");
  }
  if (!choice) return LearnClassesAt<E>(settings, nullptr, table, classes, warn);
  absl::StatusOr<model::SavedModel> model =
      choice->point.negated ? LearnClassesAt<E>(settings, &choice->point, table, classes, warn)
                            : LearnClassesAt<E>(settings, &choice->point,
                                                data::WithoutNegations(table), classes, warn);
  if (model.ok()) {
    model->encoding = table.encoding;  // the features' ids stay those of the whole table
    model->selection = choice->selection;
  }
  return model;
}

#define INSTANTIATE(E)                                                                     \
  template absl::StatusOr<model::SavedModel> LearnClassesAt<E>(                            \
      const Settings& settings, const GridPoint* point, const data::BinarizedTable& table, \
      const ClassTable& classes, const WarningSink& warn);                                 \
  template absl::StatusOr<model::SavedModel> LearnClasses<E>(                              \
      const Settings& settings, const data::BinarizedTable& table, const ClassTable& classes, \
      const WarningSink& warn);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tuning
