// Settings: every choice of a learning that the programs take as options and the Python
// package as parameters, in one record, with the programs' defaults, the checks of their
// ranges, and what the binariser, the learner and the objective get from them. The command
// line adds only where its data, output and report go.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "base/random.h"
#include "data/binarize.h"
#include "data/raw_table.h"
#include "lattice/edition.h"
#include "learner/settings.h"
#include "model/model_file.h"
#include "objective/params.h"
#include "tuning/grid_choice.h"

namespace tuning {

// The name of the edition's program, which a model file records.
template <lattice::Edition E>
constexpr const char* kProgram = E::kProgram;

// Each field names the option that sets it; the option table (option_table.h) gives its
// default, range and help, and DefaultSettings the values a program starts from.
struct Settings {
  int parallelism = 0;                              // -p; 0 becomes the number of logical CPUs
  // -p left to the program: the learning starts fewer threads on a table too small to pay
  // for them (base::ThreadsForRows); -cv's learnings side by side are not held to it.
  bool threads_by_rows = false;
  std::string label;                                // -l
  int max_num_rules = 0;                            // -k
  int local_search_iter = 0;                        // -iter (vemmet only)
  double factor_g = 0;                              // -fac (vemmet only)
  std::chrono::nanoseconds time_limit{0};           // -t
  std::chrono::nanoseconds run_budget{0};           // -budget; 0: none
  int cache_warming = 0;                            // -c
  int exact_max_size = 0;                           // -b
  int random_optimization = 0;                      // -r
  int exact_depth = 0;                              // -e
  lattice::Walk walk = lattice::Walk::kDepthFirst;  // -walk (tarvel only)
  int beam_width = 0;                               // -beam-width (tarvel only)
  int warm_heuristic = 0;                           // -warm-heuristic (tarvel only)
  int max_children = 0;                             // -max-children (tarvel only); 0: every child
  double beta_pos = 0;                              // -pos
  double beta_neg = 0;                              // -neg
  double beta_complex = 0;                          // -complex
  double beta_diverse = 0;                          // -diverse
  std::string positive;                             // -positive; empty: labels 1 and 0
  // -multiclass: a rule set per class, in this order; not given: a label of three or more
  // values learns in the default order (see multiclass.h), one of two values as before.
  std::optional<model::ClassOrder> class_order;
  std::string weight_column;                        // -w; empty: every row weighs 1
  bool balance_classes = false;                     // -class-weight balanced
  int bins = 0;                                     // -bins; 0: the table must be 0/1 already
  data::ColumnChoices columns;                      // -na, -numeric, -categorical, -ignore, -cuts
  bool choose_cuts = false;                         // -cuts auto: -cv tries both cut methods
  bool negate = false;                              // -negate: negated features too
  int cv_folds = 0;                                 // -cv; 0: no cross-validation
  int cv_sample = 0;                                // -cv-sample; 0: -cv on every training row
  Metric metric = Metric::kAccuracy;                // -metric
  double select_margin = 1;                         // -select: standard errors a choice may lose
  int verbosity = 0;                                // -v (0 with -quiet): see base::LogLevel
  // Every option's name and value as used, in table order, for the model file.
  std::vector<std::pair<std::string, std::string>> values;
  // What the learning's generator starts from (no option: vemmet draws a new one for every
  // run, Python takes random_state); a cross-validation derives one per learning from it.
  uint64_t seed = base::kFixedSeed;
  // Set by another thread to end the learning early, as a spent budget does; read only.
  // Must outlive the learning.
  const std::atomic<bool>* interrupt = nullptr;
};

// Where a learning sends each warning the user should see, one line, as it happens: the
// programs log it, the Python package raises it as a Python warning.
using WarningSink = std::function<void(std::string)>;

// The program's defaults: what its options are when not given, from the option table.
template <lattice::Edition E>
Settings DefaultSettings();

// The first value the learner cannot work with, as the message that names the option: the
// ranges of the option table in its order, those checked always first, then those checked
// only where the exact search runs (-e and its options), then those of the weight options
// where the objective reads them; then every real option must be finite.
template <lattice::Edition E>
std::optional<std::string> RangeComplaint(const Settings& settings);

// The first option given where it changes nothing, as the message that names it: the exact
// search's options without -e, -beam-width without -walk beam, and -ignore naming the label
// or the weight column. An option counts as given when values
// records it (those options are recorded only when given).
template <lattice::Edition E>
std::optional<std::string> CombinationComplaint(const Settings& settings);

// Why a learning with these settings cannot start on a table whose positive and negative
// rows weigh pos_weight and neg_weight in all, as a one-line message: no row weighs
// anything, the positive rows weigh nothing, or a weight of the objective the learning would
// use is NaN or infinite (the objectives that derive their weights from the table divide by
// the class weights, the rule budget and the rule length). Nothing when it can start.
template <lattice::Edition E>
std::optional<std::string> WeightsComplaint(const Settings& settings, double pos_weight,
                                            double neg_weight);

// The names -walk takes (dfs, bfs, best, beam), in the order of lattice::Walk; the name of a
// walk, and the walk of a name (nothing for another text).
std::span<const std::string_view> WalkNames();
const char* WalkName(lattice::Walk walk);
std::optional<lattice::Walk> WalkNamed(std::string_view name);

// The label rule of -positive (labels 1 and 0 without it).
data::LabelRule LabelRuleOf(const Settings& settings);

// Binarises a raw table as the settings say (-l, -w, -positive, -bins, -negate and the
// column options); stop, when given, ends it early (see data::Binarize). Pass none where a
// failure cannot be taken (the folds' binarising of a table that already succeeded).
absl::StatusOr<data::BinarizedTable> BinarizeWith(const Settings& settings,
                                                  const data::RawTable& raw,
                                                  const std::atomic<bool>* stop = nullptr);

// The learner each program derives from the settings.
template <lattice::Edition E>
learner::SubmodularLearner LearnerFrom(const Settings& settings);

// The objective weights of the settings (F1 edition: data_pos stays 0).
template <lattice::Edition E>
objective::ObjectiveParams<E> ParamsFrom(const Settings& settings);

}  // namespace tuning
