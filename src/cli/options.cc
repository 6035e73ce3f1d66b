#include "cli/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/flags.h"
#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "data/class_weights.h"
#include "tuning/recorded_options.h"

namespace cli {

namespace {

// The options that say how columns are read, as given (the first four are comma-separated
// lists).
struct ColumnTexts {
  std::string missing;       // -na
  std::string numeric;       // -numeric
  std::string categorical;   // -categorical
  std::string ignore;        // -ignore
  std::string cuts;          // -cuts
  std::string class_weight;  // -class-weight
  std::string select;        // -select
};

// Binds every option to its field of *o, except -o, -metric and -walk, which go to *format,
// *metric and *walk as text, -negate, which goes to *negate as a number, -quiet, which goes
// to *quiet, and the column options, which go to *lists. Options added after model files
// were first written are recorded only when given, so that the files of runs that leave
// them out stay as they were.
template <lattice::Edition E>
void DefineOptions(base::FlagSet* flags, Options* o, std::string* format, int* negate,
                   std::string* metric, std::string* walk, bool* quiet, ColumnTexts* lists) {
  const tuning::Settings d = tuning::DefaultSettings<E>();
  flags->Int("p", &o->parallelism, d.parallelism, "Parallelism.");
  flags->Text("d", &o->data_path, "", "CSV data file (default: stdin).");
  flags->Text("l", &o->label, "", "Name of the label column.");
  flags->Text("o", format, "h", "Output format. " + OutputFormatsHelp() + ".");
  flags->Int("k", &o->max_num_rules, d.max_num_rules, "Max number of rules.");
  if constexpr (!E::kExactSearch) {
    flags->Int("iter", &o->local_search_iter, d.local_search_iter, "Local search max iters.");
    flags->Real("fac", &o->factor_g, d.factor_g, "Factor added to g in GreedyRatioExtend");
  }
  flags->Duration("t", &o->time_limit, d.time_limit, "Time limit for searching each rule.");
  flags->Duration("budget", &o->run_budget, d.run_budget,
                  "Time budget of the whole learning; when spent, the rules found so far are "
                  "kept (0: no budget).");
  flags->Int("c", &o->cache_warming, d.cache_warming, "Enable cache warming.");
  flags->Int("b", &o->exact_max_size, d.exact_max_size, "Enable exact best subset search.");
  flags->Int("r", &o->random_optimization, d.random_optimization, "Enable random optimization.");
  flags->Int("e", &o->exact_depth, d.exact_depth, "Solve the subproblem exactly up to depth e.");
  if constexpr (E::kExactSearch) {
    flags->Text("walk", walk, tuning::WalkName(d.walk),
                "With -e: the order the exact search visits itemsets in, which matters when -t "
                "cuts searches short: dfs (depth-first: fastest, least memory), bfs (shorter "
                "itemsets first), best (the most promising first) or beam (only the "
                "-beam-width most promising of each length: reaches long itemsets within -t, "
                "but may miss the best rule).");
    flags->Int("beam-width", &o->beam_width, d.beam_width,
               "With -walk beam: the itemsets of each length the beam keeps; a wider beam finds "
               "better rules more slowly.");
    flags->Int("warm-heuristic", &o->warm_heuristic, d.warm_heuristic,
               "With -e: non-zero starts each exact search from the heuristic construction's "
               "itemsets; the better first bound prunes more, which can pay on deep searches.");
    flags->Int("max-children", &o->max_children, d.max_children,
               "With -e: the exact search visits only this many of each itemset's most "
               "promising extensions (0: all); a small number reaches long itemsets fast but "
               "may miss the best rule.");
    flags->RecordOnlyWhenGiven("walk");
    flags->RecordOnlyWhenGiven("beam-width");
    flags->RecordOnlyWhenGiven("warm-heuristic");
    flags->RecordOnlyWhenGiven("max-children");
  }
  flags->Real("pos", &o->beta_pos, d.beta_pos, "Gain of positive coverage.");
  flags->Real("neg", &o->beta_neg, d.beta_neg, "Miscoverage penalty.");
  flags->Real("complex", &o->beta_complex, d.beta_complex, "Complexity penalty.");
  flags->Real("diverse", &o->beta_diverse, d.beta_diverse, "Diversity penalty.");
  flags->Text("positive", &o->positive, "",
              "Label value of the positive rows; every other label is negative (default: "
              "labels 1 and 0).");
  flags->Text("w", &o->weight_column, "", "Name of the column holding each row's weight.");
  flags->Text("class-weight", &lists->class_weight, "none",
              "balanced weighs each row by n / (2 * the rows of its class), times its -w "
              "weight, so that both classes weigh alike: rare positives then learn rules "
              "(none: the rows' own weights).");
  flags->RecordOnlyWhenGiven("class-weight");
  flags->Int("bins", &o->bins, d.bins,
             "Binarise columns that are not 0/1: numbers into up to N quantile cuts, other "
             "values into one feature per value.");
  flags->Text("cuts", &lists->cuts, "quantile",
              "With -bins: where numeric columns are cut, quantile (at quantiles of the values), "
              "label (where the class changes, from the training labels) or ranked (label's cuts, "
              "then, up to -bins, where the class changes significantly but too little for "
              "label).");
  flags->Text("na", &lists->missing, "",
              "With -bins: more texts that mean a missing cell, comma-separated (besides empty, "
              "NA, NaN, <nil> and ?).");
  flags->Text("numeric", &lists->numeric, "",
              "With -bins: columns to read as numbers, comma-separated; their other cells count "
              "as missing.");
  flags->Text("categorical", &lists->categorical, "",
              "With -bins: columns to read as categories (one feature per value), "
              "comma-separated.");
  flags->Text("ignore", &lists->ignore, "",
              "Columns to leave out, comma-separated: they are not read, and a saved model does "
              "not need them.");
  flags->Text(
      "save", &o->save_path, "",
      "Write the learnt model to this file as JSON (-o json prints it instead of the rules).");
  flags->Int("negate", negate, 0,
             "Non-zero adds the negation of every 0/1 and category feature (\"not f\", "
             "\"col!=value\"); with -cv, the grid is tried without and with them.");
  flags->Int("cv", &o->cv_folds, d.cv_folds,
             "Choose the settings by K-fold cross-validation on the training rows, then learn "
             "with them (0: no cross-validation).");
  flags->Int("cv-sample", &o->cv_sample, d.cv_sample,
             "With -cv: choose the settings on a stratified sample of N training rows (seeded, "
             "the same every run), then learn on all rows; a table of at most N rows is used "
             "whole. Faster on large tables, but the choice sees fewer rows (0: every row).");
  flags->RecordOnlyWhenGiven("cv-sample");
  flags->Text("metric", metric, "accuracy",
              "What -cv maximises: accuracy, f1 or balanced (balanced accuracy).");
  flags->Text("select", &lists->select, "1se",
              "With -cv: which setting of the grid wins: 1se (the fewest literals within one "
              "standard error of the best mean), Xse (within X standard errors, e.g. 0.5se) "
              "or best (the best mean); small tables, whose folds vary much, are better "
              "served by best.");
  flags->RecordOnlyWhenGiven("select");
  flags->Text("test", &o->test_path, "",
              "Labelled CSV to score the learnt rules on; the report goes to standard error.");
  flags->Text("report", &o->report_path, "",
              "Write the report of -test to this file instead of standard error.");
  flags->Int("v", &o->verbosity, d.verbosity,
             "Log verbosity: 0 warnings and errors, 1 also the run's stages and summary lines, "
             "2 also every step of the learning.");
  flags->Switch("quiet", quiet,
                "Log only warnings and errors (-v 0); the -test report is still written.");
}

// A value check that fails: a dated line and status 1.
EarlyExit BadValue(std::string message) { return {1, std::move(message), /*logged=*/true}; }

}  // namespace

template <lattice::Edition E>
std::variant<Options, EarlyExit> ReadOptions(std::span<const std::string_view> args,
                                             std::string_view program) {
  Options o;
  const std::string name(program.empty() ? kProgram<E> : program);
  base::FlagSet flags(name);
  std::string format;
  int negate = 0;
  std::string metric;
  std::string walk;
  bool quiet = false;
  ColumnTexts lists;
  DefineOptions<E>(&flags, &o, &format, &negate, &metric, &walk, &quiet, &lists);
  flags.set_argument_hint("use -d FILE");
  std::string complaint;
  switch (flags.TryParse(args, &complaint)) {
    case base::FlagSet::Outcome::kOk:
      break;
    case base::FlagSet::Outcome::kHelp:
      return EarlyExit{0, flags.Usage()};
    case base::FlagSet::Outcome::kError:
      // The complaint alone: the option listing would bury it.
      return EarlyExit{
          2, fmt::format("{}\nRun \"{} -h\" for the list of options.\n", complaint, name)};
  }
  if (o.parallelism == 0) o.parallelism = base::LogicalCpus();
  if (o.label.empty()) return BadValue("-l LABEL must be specified.");
  o.format = OutputFormatNamed(format);
  if (o.format == nullptr) {
    return BadValue(fmt::format("Unknown output format: {}\n", base::Quote(format)));
  }
  if (std::optional<std::string> complaint = tuning::RangeComplaint<E>(o))
    return BadValue(*complaint);
  if (quiet) o.verbosity = 0;
  // 0 is the default's way of saying "no binarising"; given on purpose it is a mistake that
  // would otherwise surface as a complaint about the first cell that is not 0 or 1.
  if (flags.Given("bins") && o.bins == 0) {
    return BadValue("-bins must be at least 1 (leave it out for a table of 0/1 features).");
  }
  o.negate = negate != 0;
  const std::optional<tuning::Metric> named = tuning::MetricNamed(metric);
  if (!named) return BadValue("-metric must be accuracy, f1 or balanced.");
  o.metric = *named;
  using tuning::ListItems;
  o.columns = {ListItems(lists.missing), ListItems(lists.numeric), ListItems(lists.categorical),
               ListItems(lists.ignore)};
  if (lists.cuts != "quantile" && lists.cuts != "label" && lists.cuts != "ranked" &&
      lists.cuts != "auto") {
    return BadValue("-cuts must be quantile, label, ranked or auto.");
  }
  o.columns.cuts = lists.cuts == "label"    ? data::CutMethod::kLabel
                   : lists.cuts == "ranked" ? data::CutMethod::kRanked
                                            : data::CutMethod::kQuantile;
  o.choose_cuts = lists.cuts == "auto";
  if (lists.class_weight != "none" && lists.class_weight != "balanced") {
    return BadValue("-class-weight must be none or balanced.");
  }
  o.balance_classes = lists.class_weight == "balanced";
  const std::optional<double> margin = tuning::SelectMarginNamed(lists.select);
  if (!margin)
    return BadValue("-select must be best, 1se or a number of standard errors such as 0.5se.");
  o.select_margin = *margin;
  const data::ColumnChoices& c = o.columns;
  if (o.bins == 0 && !(c.missing.empty() && c.numeric.empty() && c.categorical.empty() &&
                       lists.cuts == "quantile")) {
    return BadValue("-na, -numeric, -categorical and -cuts need -bins.");
  }
  if (o.choose_cuts && o.cv_folds == 0) {
    return BadValue("-cuts auto needs -cv: the cross-validation chooses the cuts.");
  }
  if constexpr (E::kExactSearch) {
    const std::optional<lattice::Walk> walked = tuning::WalkNamed(walk);
    if (!walked) return BadValue("-walk must be dfs, bfs, best or beam.");
    o.walk = *walked;
  }
  if (o.test_path.empty() && !o.report_path.empty()) {
    return BadValue("-report needs -test: the report is of the -test table.");
  }
  o.values = flags.Values();
  if (std::optional<std::string> complaint = tuning::CombinationComplaint<E>(o))
    return BadValue(*complaint);
  return o;
}

absl::StatusOr<data::BinarizedTable> LoadDataset(const Options& options,
                                                 std::optional<data::RawTable>* raw) {
  const data::LabelRule rule = tuning::LabelRuleOf(options);
  if (options.bins > 0) {
    absl::StatusOr<data::RawTable> table = data::LoadRawTable(options.data_path);
    if (!table.ok()) return table.status();
    absl::StatusOr<data::BinarizedTable> binarized = tuning::BinarizeWith(options, table.value());
    if (binarized.ok()) {
      for (const std::string& note : binarized.value().notes) {
        base::Log(base::LogLevel::kWarning, note);
      }
    }
    const bool label_cuts = data::FromLabels(options.columns.cuts) || options.choose_cuts;
    if (options.cv_folds > 0 && label_cuts) *raw = std::move(table).value();
    return binarized;
  }
  absl::StatusOr<data::BinaryDataset> dataset = data::LoadBinaryDatasetFromCSV(
      options.data_path, options.label, options.weight_column, rule, options.columns.ignore);
  if (!dataset.ok()) return dataset.status();
  std::vector<std::string> names;
  for (const data::BinaryFeature& f : dataset.value().features) names.push_back(f.name);
  data::BinarizedTable table{
      std::move(dataset).value(),
      data::BinaryEncoding(options.label, rule, options.weight_column, names)};
  table.encoding.negative = table.dataset.labels.SoleNegative(rule);
  if (options.balance_classes) data::BalanceClassWeights(&table.dataset);
  if (options.negate) data::AddNegations(&table);
  return table;
}

#define INSTANTIATE(E)                                                                             \
  template std::variant<Options, EarlyExit> ReadOptions<E>(std::span<const std::string_view> args, \
                                                           std::string_view program);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace cli
