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

namespace cli {

namespace {

// The options that say how columns are read, as given (the first four are comma-separated
// lists).
struct ColumnTexts {
  std::string missing;      // -na
  std::string numeric;      // -numeric
  std::string categorical;  // -categorical
  std::string ignore;       // -ignore
  std::string cuts;         // -cuts
};

// Binds every option to its field of *o, except -o and -metric, which go to *format and
// *metric as text, -negate, which goes to *negate as a number, -quiet, which goes to
// *quiet, and the column options, which go to *lists.
template <lattice::Edition E>
void DefineOptions(base::FlagSet* flags, Options* o, std::string* format, int* negate,
                   std::string* metric, bool* quiet, ColumnTexts* lists) {
  flags->Int("p", &o->parallelism, lattice::IsF1<E> ? 8 : 0, "Parallelism.");
  flags->Text("d", &o->data_path, "", "CSV data file (default: stdin).");
  flags->Text("l", &o->label, "", "Name of the label column.");
  flags->Text("o", format, "h",
              "Output format. h: human readable rule set; i: itemsets; json: the model document.");
  flags->Int("k", &o->max_num_rules, lattice::IsF1<E> ? 32 : 16, "Max number of rules.");
  if constexpr (lattice::IsF1<E>) {
    flags->Int("iter", &o->local_search_iter, 0, "Local search max iters.");
    flags->Real("fac", &o->factor_g, 0, "Factor added to g in GreedyRatioExtend");
  }
  flags->Duration("t", &o->time_limit, std::chrono::seconds(1),
                  "Time limit for searching each rule.");
  flags->Duration("budget", &o->run_budget, std::chrono::seconds(0),
                  "Time budget of the whole learning; when spent, the rules found so far are "
                  "kept (0: no budget).");
  flags->Int("c", &o->cache_warming, 0, "Enable cache warming.");
  flags->Int("b", &o->exact_max_size, 0, "Enable exact best subset search.");
  flags->Int("r", &o->random_optimization, 0, "Enable random optimization.");
  flags->Int("e", &o->exact_depth, 0, "Solve the subproblem exactly up to depth e.");
  flags->Real("pos", &o->beta_pos, 1.0, "Gain of positive coverage.");
  flags->Real("neg", &o->beta_neg, 1.0, "Miscoverage penalty.");
  flags->Real("complex", &o->beta_complex, 0.1, "Complexity penalty.");
  flags->Real("diverse", &o->beta_diverse, 0.1, "Diversity penalty.");
  flags->Text("positive", &o->positive, "",
              "Label value of the positive rows; every other label is negative (default: "
              "labels 1 and 0).");
  flags->Text("w", &o->weight_column, "", "Name of the column holding each row's weight.");
  flags->Int("bins", &o->bins, 0,
             "Binarise columns that are not 0/1: numbers into up to N quantile cuts, other "
             "values into one feature per value.");
  flags->Text("cuts", &lists->cuts, "quantile",
              "With -bins: where numeric columns are cut, quantile (at quantiles of the values) "
              "or label (where the class changes, from the training labels).");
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
  flags->Int("cv", &o->cv_folds, 0,
             "Choose the settings by K-fold cross-validation on the training rows, then learn "
             "with them (0: no cross-validation).");
  flags->Text("metric", metric, "accuracy",
              "What -cv maximises: accuracy, f1 or balanced (balanced accuracy).");
  flags->Text("test", &o->test_path, "",
              "Labelled CSV to score the learnt rules on; the report goes to standard error.");
  flags->Text("report", &o->report_path, "",
              "Write the report of -test to this file instead of standard error.");
  flags->Int("v", &o->verbosity, 2,
             "Log verbosity: 0 warnings and errors, 1 also the run's stages and summary lines, "
             "2 also every step of the learning.");
  flags->Switch("quiet", quiet,
                "Log only warnings and errors (-v 0); the -test report is still written.");
}

// Upper bounds that keep every count derived from an option (doubled rule budgets, the rule
// budget times the rule length, task counts derived from -p) far from overflow, and the
// threads a run starts within what a process can be given.
constexpr int kMaxParallelism = 1024;
constexpr int kMaxCount = 1000000;
// Every fold learns on the whole table; more than this many learnings is no longer a check.
constexpr int kMaxCvFolds = 100;

// The first value the learner cannot work with, in option order. The F1 edition's -e and its
// real options change nothing it computes, so they are left as they are.
template <lattice::Edition E>
std::optional<std::string> RangeComplaint(const Options& o) {
  const std::string maxCount = std::to_string(kMaxCount);
  std::vector<std::pair<bool, std::string>> outOfRange = {
      {o.parallelism < 0, "-p must not be negative."},
      {o.parallelism > kMaxParallelism,
       "-p must be at most " + std::to_string(kMaxParallelism) + "."},
      {o.max_num_rules < 0, "-k must not be negative."},
      {o.max_num_rules > kMaxCount, "-k must be at most " + maxCount + "."},
      {o.local_search_iter > kMaxCount, "-iter must be at most " + maxCount + "."},
      {o.time_limit.count() < 0, "-t must not be negative."},
      {o.run_budget.count() < 0, "-budget must not be negative."},
      {o.exact_max_size < 0, "-b must not be negative."},
      {o.exact_max_size > kMaxCount, "-b must be at most " + maxCount + "."},
      {o.bins < 0, "-bins must not be negative."},
      {o.bins > kMaxCount, "-bins must be at most " + maxCount + "."},
      {o.cv_folds < 0 || o.cv_folds == 1, "-cv must be 0 or at least 2."},
      {o.cv_folds > kMaxCvFolds, "-cv must be at most " + std::to_string(kMaxCvFolds) + "."},
      {o.verbosity < 0 || o.verbosity > 2, "-v must be 0, 1 or 2."},
  };
  if constexpr (!lattice::IsF1<E>) {
    outOfRange.insert(outOfRange.end(),
                      {{o.exact_depth < 0, "-e must not be negative."},
                       {o.exact_depth > kMaxCount, "-e must be at most " + maxCount + "."},
                       {!(o.beta_pos > 0), "-pos must be greater than 0."},
                       {o.beta_neg < 0, "-neg must not be negative."},
                       {o.beta_complex < 0, "-complex must not be negative."},
                       {o.beta_diverse < 0, "-diverse must not be negative."}});
  }
  for (auto& [bad, message] : outOfRange) {
    if (bad) return std::move(message);
  }
  return std::nullopt;
}

// A value check that fails: a dated line and status 1.
EarlyExit BadValue(std::string message) { return {1, std::move(message), /*logged=*/true}; }

// The items of a comma-separated list, without the blanks around each, empty ones left out.
std::vector<std::string> ListItems(std::string_view text) {
  std::vector<std::string> items;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string_view item = data::TrimBlanks(text.substr(start, end - start));
    if (!item.empty()) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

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
  bool quiet = false;
  ColumnTexts lists;
  DefineOptions<E>(&flags, &o, &format, &negate, &metric, &quiet, &lists);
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
  if (format != "h" && format != "i" && format != "json") {
    return BadValue(fmt::format("Unknown output format: {}\n", base::Quote(format)));
  }
  o.format = format == "i"      ? OutputFormat::kItemsets
             : format == "json" ? OutputFormat::kJson
                                : OutputFormat::kHuman;
  if (std::optional<std::string> complaint = RangeComplaint<E>(o)) return BadValue(*complaint);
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
  o.columns = {ListItems(lists.missing), ListItems(lists.numeric), ListItems(lists.categorical),
               ListItems(lists.ignore)};
  if (lists.cuts != "quantile" && lists.cuts != "label" && lists.cuts != "auto") {
    return BadValue("-cuts must be quantile, label or auto.");
  }
  o.columns.cuts = lists.cuts == "label" ? data::CutMethod::kLabel : data::CutMethod::kQuantile;
  o.choose_cuts = lists.cuts == "auto";
  const data::ColumnChoices& c = o.columns;
  if (o.bins == 0 && !(c.missing.empty() && c.numeric.empty() && c.categorical.empty() &&
                       lists.cuts == "quantile")) {
    return BadValue("-na, -numeric, -categorical and -cuts need -bins.");
  }
  if (o.choose_cuts && o.cv_folds == 0) {
    return BadValue("-cuts auto needs -cv: the cross-validation chooses the cuts.");
  }
  o.values = flags.Values();
  return o;
}

namespace {

// The label rule of -positive (labels 1 and 0 without it).
data::LabelRule LabelRuleOf(const Options& options) {
  data::LabelRule rule;
  if (!options.positive.empty()) rule.positive = options.positive;
  return rule;
}

}  // namespace

data::Result<data::BinarizedTable> BinarizeWith(const Options& options, const data::RawTable& raw) {
  return data::Binarize(raw, options.label, options.weight_column, LabelRuleOf(options),
                        options.bins, options.negate, options.columns);
}

data::Result<data::BinarizedTable> LoadDataset(const Options& options,
                                               std::optional<data::RawTable>* raw) {
  const data::LabelRule rule = LabelRuleOf(options);
  if (options.bins > 0) {
    data::Result<data::RawTable> table = data::LoadRawTable(options.data_path);
    if (!table.ok()) return table.error();
    data::Result<data::BinarizedTable> binarized = BinarizeWith(options, table.value());
    if (binarized.ok()) {
      for (const std::string& note : binarized.value().notes) {
        base::Log(base::LogLevel::kWarning, note);
      }
    }
    const bool labelCuts = options.columns.cuts == data::CutMethod::kLabel || options.choose_cuts;
    if (options.cv_folds > 0 && labelCuts) *raw = std::move(table).value();
    return binarized;
  }
  data::Result<data::BinaryDataset> dataset = data::LoadBinaryDatasetFromCSV(
      options.data_path, options.label, options.weight_column, rule, options.columns.ignore);
  if (!dataset.ok()) return dataset.error();
  std::vector<std::string> names;
  for (const data::BinaryFeature& f : dataset.value().features) names.push_back(f.name);
  data::BinarizedTable table{
      std::move(dataset).value(),
      data::BinaryEncoding(options.label, rule, options.weight_column, names)};
  table.encoding.negative = table.dataset.labels.SoleNegative(rule);
  if (options.negate) data::AddNegations(&table);
  return table;
}

template std::variant<Options, EarlyExit> ReadOptions<lattice::Coverage>(
    std::span<const std::string_view> args, std::string_view program);
template std::variant<Options, EarlyExit> ReadOptions<lattice::F1>(
    std::span<const std::string_view> args, std::string_view program);

}  // namespace cli
