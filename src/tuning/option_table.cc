/*
 * Describes each option of the programs once, in a table per edition: its flag, Python name,
 * default, range, help and the pair of functions that read and write its field of Settings.
 * MakeTable builds a table on first use and OptionTable keeps it in a static, so the pointers that
 * FindOption and EveryOption hand out stay valid. Text goes through ReadOptionText into an
 * OptionValue, which SetOption passes to the option's setter before rendering the stored field
 * again with RecordText. An option's kind, default value and setter must therefore agree on one
 * alternative of the variant.
 */
#include "tuning/option_table.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "base/flags.h"
#include "base/log.h"
#include "base/text.h"
#include "data/cells.h"
#include "tuning/grid_choice.h"

namespace tuning {

namespace {

// Upper bounds that keep every count derived from an option (doubled rule budgets, the rule
// budget times the rule length, task counts derived from -p) far from overflow, and the
// threads a run starts within what a process can be given.
constexpr double kMaxParallelism = 1024;
constexpr double kMaxCount = 1000000;
// Every fold learns on the whole table; more than this many learnings is no longer a check.
constexpr double kMaxCvFolds = 100;

// Sets no maximum of its own, so OptionRange's default applies; the durations -t and -budget use
// it as well as -cv-sample.
constexpr OptionRange kNotNegative{.min = 0};
constexpr OptionRange kCount{.min = 0, .max = kMaxCount};

// A field of Settings read and set as it is.
template <auto kField>
OptionValue Get(const Settings& s) {
  // The field's type decides which alternative the OptionValue holds, so a field read this way
  // needs a type that OptionValue takes, as int, double, nanoseconds or std::string are.
  return s.*kField;
}

// T is the field's own type, so the value must hold exactly that alternative: std::get throws
// std::bad_variant_access for an int given to a double field. The result is true for whatever
// value is stored, since the option's range is not looked at here.
template <auto kField>
bool Set(const OptionValue& value, Settings* s) {
  using T = std::remove_cvref_t<decltype(s->*kField)>;
  s->*kField = std::get<T>(value);
  return true;
}

// A list of names among the column choices.
template <auto kList>
OptionValue GetList(const Settings& s) {
  // The list lives one level down, in Settings::columns, which is why the column lists need a pair
  // of their own beside Get and Set.
  return s.columns.*kList;
}

template <auto kList>
bool SetList(const OptionValue& value, Settings* s) {
  // Replaces the whole list rather than adding to it: setting "a,b" and then "c" leaves only c.
  s->columns.*kList = std::get<std::vector<std::string>>(value);
  return true;
}

// -cuts auto is no cut method of its own: -cv tries both.
constexpr std::string_view kCuts[] = {"quantile", "label", "ranked", "auto"};

OptionValue GetWalk(const Settings& s) { return std::string(WalkName(s.walk)); }
bool SetWalk(const OptionValue& value, Settings* s) {
  // An unknown name yields no walk, leaves the setting as it was and reports false, which
  // SetOption treats as a broken invariant.
  const std::optional<lattice::Walk> walk = WalkNamed(std::get<std::string>(value));
  if (walk) s->walk = *walk;
  return walk.has_value();
}

OptionValue GetMetric(const Settings& s) { return std::string(MetricName(s.metric)); }
// Follows SetWalk: the field changes only when the name is known, and the result says whether it
// was.
bool SetMetric(const OptionValue& value, Settings* s) {
  const std::optional<Metric> metric = MetricNamed(std::get<std::string>(value));
  if (metric) s->metric = *metric;
  return metric.has_value();
}

// choose_cuts has to be asked first: with auto, columns.cuts holds kQuantile, and reading it alone
// would report "quantile" instead of the value given.
OptionValue GetCuts(const Settings& s) {
  if (s.choose_cuts) return std::string("auto");
  return std::string(data::CutMethodName(s.columns.cuts));
}
bool SetCuts(const OptionValue& value, Settings* s) {
  const std::string& name = std::get<std::string>(value);
  // Checked before either field is written, because the choice below turns any name it does not
  // recognise into kQuantile.
  if (std::ranges::find(kCuts, name) == std::end(kCuts)) return false;
  // "auto" lands in the last branch together with "quantile"; the two differ only in choose_cuts,
  // set next.
  s->columns.cuts = name == "label"    ? data::CutMethod::kLabel
                    : name == "ranked" ? data::CutMethod::kRanked
                                       : data::CutMethod::kQuantile;
  // Assigned for each accepted name, not just raised for auto, so that setting "label" after
  // "auto" also ends the choice between methods.
  s->choose_cuts = name == "auto";
  return true;
}

// -class-weight balanced weighs the classes alike; none keeps the rows' own weights.
constexpr std::string_view kClassWeights[] = {"none", "balanced"};

OptionValue GetClassWeight(const Settings& s) {
  return std::string(s.balance_classes ? "balanced" : "none");
}
// Balancing is on for "balanced" alone; the result is true only for the two names in
// kClassWeights.
bool SetClassWeight(const OptionValue& value, Settings* s) {
  const std::string& name = std::get<std::string>(value);
  s->balance_classes = name == "balanced";
  return name == "balanced" || name == "none";
}

// -select: the standard errors a chosen setting may lose to the best mean.
constexpr std::string_view kSelectMargins[] = {"1se", "0.5se", "best"};

OptionValue GetSelect(const Settings& s) { return SelectMarginName(s.select_margin); }
bool SetSelect(const OptionValue& value, Settings* s) {
  const std::string& name = std::get<std::string>(value);
  if (std::ranges::find(kSelectMargins, name) == std::end(kSelectMargins)) return false;
  // The membership test above is what allows the dereference: SelectMarginNamed has to know each
  // name in kSelectMargins, so a margin added to that list must be added there too.
  s->select_margin = *SelectMarginNamed(name);
  return true;
}

// -multiclass names the order of the classes' rule sets; not given, the label decides.
constexpr std::string_view kClassOrders[] = {"each", "ordered"};

// The empty text stands for an order that was not given. It keeps "not given" apart from "each", a
// difference that BinarizeForClasses acts on when the label has two values.
OptionValue GetClassOrder(const Settings& s) {
  return std::string(s.class_order ? model::ClassOrderName(*s.class_order) : "");
}
bool SetClassOrder(const OptionValue& value, Settings* s) {
  const std::string& name = std::get<std::string>(value);
  // The field takes the result of the lookup even when it is empty, so a name that is not found
  // clears an earlier order. The empty name still counts as a success, being the option's own
  // default.
  s->class_order = model::ClassOrderNamed(name);
  return name.empty() || s->class_order.has_value();
}

// -negate is a number on the command line: non-zero turns it on.
OptionValue GetNegate(const Settings& s) { return s.negate ? 1 : 0; }
// Takes the int alternative and keeps only whether it is non-zero, so 5 is stored as on and
// GetNegate reads it back as 1.
bool SetNegate(const OptionValue& value, Settings* s) {
  s->negate = std::get<int>(value) != 0;
  return true;
}

using Kind = OptionKind;
using Editions = OptionEditions;

// The Python classifiers of an objective whose weights are its options, or whose -cv grid
// tries rule budgets, choose those by a small cross-validation unless told otherwise: no
// fixed penalty or rule budget suits tables of every size, and a DataFrame's user has not
// tuned them. vemmet's budget of 32 rules, fixed, spends it on tables that need a few.
template <lattice::Edition E>
std::optional<OptionValue> TunedInPython(OptionValue value) {
  // Decided at compile time per edition. Without a value, the option's python_default stays unset;
  // -cv passes 5 folds and -cv-sample 1000 rows through here, so an edition gets both or neither.
  if constexpr (E::kWeightsFromOptions || !E::kCvMaxNumRules.empty()) return value;
  return std::nullopt;
}

// The setting of that grid the Python classifiers choose: the best mean for tarvel's
// penalties; for vemmet's rule budgets the program's own choice, the fewest literals within
// one standard error, which keeps its models about as short as JRip's (bench/tables.sh).
template <lattice::Edition E>
std::optional<OptionValue> SelectedInPython(OptionValue value) {
  // Narrower than TunedInPython: an edition that tries rule budgets but does not take its weights
  // from the options gets a -cv default there and nothing here.
  if constexpr (E::kWeightsFromOptions) return value;
  return std::nullopt;
}

// -recommended's help: the options it stands for.
template <lattice::Edition E>
std::string_view RecommendedHelp() {
  // Option::help is given a view of this text, so the string must outlive the table. The static
  // does that, and being in a template there is one string per edition.
  static const std::string help =
      fmt::format("Learn with the setting measured best for {}: {} (options given beside it win).",
                  E::kProgram, E::kRecommendedOptions);
  return help;
}

// Lists the options of all editions with this edition's defaults, then drops the rows that do not
// belong to it. Filtering last keeps the list in a single order for each edition.
template <lattice::Edition E>
std::vector<Option> MakeTable() {
  using std::chrono::nanoseconds;
  // A std::string, so that .value holds the text alternative that the setters and ReadOptionText
  // fetch with std::get<std::string>.
  const std::string none;
  // Made before the list: a call that may throw among its entries has GCC warn of the
  // entries it would then destroy half made.
  const std::string_view recommended_help = RecommendedHelp<E>();
  // Rows without .set, such as -d, -save or -quiet, have no field in Settings, and SetOption
  // refuses them. The two edition marks differ: .editions removes the row from the table
  // altogether, whereas .python_editions only decides what PythonHas answers, so -c and -e stay in
  // each edition's table but are Python parameters only with exact search. A default repeated
  // under .python_default, as for -bins (0 and 10), applies to the Python side and leaves .value
  // as it is.
  std::vector<Option> table = {
      {.flag = "p",
       .python = "n_jobs",
       .field = "parallelism",
       .value = E::kDefaultParallelism,
       .help = "Parallelism.",
       .range = {.min = 0, .max = kMaxParallelism},
       .python_default_none = true,
       .get = Get<&Settings::parallelism>,
       .set = Set<&Settings::parallelism>},
      {.flag = "d", .kind = Kind::kText, .value = none, .help = "CSV data file (default: stdin)."},
      {.flag = "l",
       .field = "label",
       .kind = Kind::kText,
       .value = none,
       .help = "Name of the label column.",
       .get = Get<&Settings::label>,
       .set = Set<&Settings::label>},
      // The command line fills in its formats.
      {.flag = "o",
       .kind = Kind::kText,
       .value = std::string("h"),
       .help = "Output format. {formats}."},
      {.flag = "k",
       .python = "max_rules",
       .field = "max_num_rules",
       .value = E::kDefaultMaxNumRules,
       .help = "Max number of rules.",
       .range = kCount,
       .get = Get<&Settings::max_num_rules>,
       .set = Set<&Settings::max_num_rules>},
      {.flag = "iter",
       .python = "local_search_iter",
       .field = "local_search_iter",
       .value = 0,
       .help = "Local search max iters.",
       .editions = Editions::kHeuristicOnly,
       .range = {.max = kMaxCount},
       .get = Get<&Settings::local_search_iter>,
       .set = Set<&Settings::local_search_iter>},
      {.flag = "fac",
       .python = "factor",
       .field = "factor_g",
       .kind = Kind::kReal,
       .value = 0.0,
       .help = "Factor added to g in GreedyRatioExtend",
       .editions = Editions::kHeuristicOnly,
       .get = Get<&Settings::factor_g>,
       .set = Set<&Settings::factor_g>},
      {.flag = "t",
       .python = "time_limit",
       .field = "time_limit",
       .kind = Kind::kDuration,
       .value = nanoseconds(std::chrono::seconds(1)),
       .help = "Time limit for searching each rule.",
       .range = kNotNegative,
       .get = Get<&Settings::time_limit>,
       .set = Set<&Settings::time_limit>},
      {.flag = "budget",
       .python = "budget",
       .field = "run_budget",
       .kind = Kind::kDuration,
       .value = nanoseconds(0),
       .help = "Time budget of the whole learning; when spent, the rules found so far are "
               "kept (0: no budget).",
       .range = kNotNegative,
       .python_default_none = true,
       .get = Get<&Settings::run_budget>,
       .set = Set<&Settings::run_budget>},
      {.flag = "c",
       .python = "cache_warming",
       .field = "cache_warming",
       .value = 0,
       .help = "Enable cache warming.",
       .python_editions = Editions::kExactSearch,
       .get = Get<&Settings::cache_warming>,
       .set = Set<&Settings::cache_warming>},
      {.flag = "b",
       .python = "exact_max_size",
       .field = "exact_max_size",
       .value = 0,
       .help = "Enable exact best subset search.",
       .range = kCount,
       .get = Get<&Settings::exact_max_size>,
       .set = Set<&Settings::exact_max_size>},
      {.flag = "r",
       .python = "random_optimization",
       .field = "random_optimization",
       .value = 0,
       .help = "Enable random optimization.",
       .get = Get<&Settings::random_optimization>,
       .set = Set<&Settings::random_optimization>},
      {.flag = "e",
       .python = "exact_depth",
       .field = "exact_depth",
       .value = 0,
       .help = "Solve the subproblem exactly up to depth e.",
       .python_editions = Editions::kExactSearch,
       .range = {.min = 0, .max = kMaxCount, .scope = RangeScope::kExactSearch},
       .get = Get<&Settings::exact_depth>,
       .set = Set<&Settings::exact_depth>},
      {.flag = "walk",
       .python = "walk",
       .field = "walk",
       .kind = Kind::kChoice,
       .value = std::string("dfs"),
       .help = "With -e: the order the exact search visits itemsets in, which matters when -t "
               "cuts searches short: dfs (depth-first: fastest, least memory), bfs (shorter "
               "itemsets first), best (the most promising first) or beam (only the "
               "-beam-width most promising of each length: reaches long itemsets within -t, "
               "but may miss the best rule).",
       .editions = Editions::kExactSearch,
       .choices = WalkNames(),
       .recorded_when_given = true,
       .get = GetWalk,
       .set = SetWalk},
      {.flag = "beam-width",
       .python = "beam_width",
       .field = "beam_width",
       .value = 64,
       .help = "With -walk beam: the itemsets of each length the beam keeps; a wider beam finds "
               "better rules more slowly.",
       .editions = Editions::kExactSearch,
       .range = {.min = 1, .max = kMaxCount, .scope = RangeScope::kExactSearch},
       .recorded_when_given = true,
       .get = Get<&Settings::beam_width>,
       .set = Set<&Settings::beam_width>},
      {.flag = "warm-heuristic",
       .python = "warm_heuristic",
       .field = "warm_heuristic",
       .value = 0,
       .help = "With -e: non-zero starts each exact search from the heuristic construction's "
               "itemsets; the better first bound prunes more, which can pay on deep searches.",
       .editions = Editions::kExactSearch,
       .recorded_when_given = true,
       .get = Get<&Settings::warm_heuristic>,
       .set = Set<&Settings::warm_heuristic>},
      {.flag = "max-children",
       .python = "max_children",
       .field = "max_children",
       .value = 0,
       .help = "With -e: the exact search visits only this many of each itemset's most "
               "promising extensions (0: all); a small number reaches long itemsets fast but "
               "may miss the best rule.",
       .editions = Editions::kExactSearch,
       .range = {.min = 0, .max = kMaxCount, .scope = RangeScope::kExactSearch},
       .recorded_when_given = true,
       .get = Get<&Settings::max_children>,
       .set = Set<&Settings::max_children>},
      {.flag = "pos",
       .python = "pos",
       .field = "beta_pos",
       .kind = Kind::kReal,
       .value = 1.0,
       .help = "Gain of positive coverage.",
       .range = {.min = 0, .above_min = true, .scope = RangeScope::kWeightsFromOptions},
       .get = Get<&Settings::beta_pos>,
       .set = Set<&Settings::beta_pos>},
      {.flag = "neg",
       .python = "neg",
       .field = "beta_neg",
       .kind = Kind::kReal,
       .value = 1.0,
       .help = "Miscoverage penalty.",
       .range = {.min = 0, .scope = RangeScope::kWeightsFromOptions},
       .get = Get<&Settings::beta_neg>,
       .set = Set<&Settings::beta_neg>},
      {.flag = "complex",
       .python = "complexity",
       .field = "beta_complex",
       .kind = Kind::kReal,
       .value = 0.1,
       .help = "Complexity penalty.",
       .range = {.min = 0, .scope = RangeScope::kWeightsFromOptions},
       .get = Get<&Settings::beta_complex>,
       .set = Set<&Settings::beta_complex>},
      {.flag = "diverse",
       .python = "diversity",
       .field = "beta_diverse",
       .kind = Kind::kReal,
       .value = 0.1,
       .help = "Diversity penalty.",
       .range = {.min = 0, .scope = RangeScope::kWeightsFromOptions},
       .get = Get<&Settings::beta_diverse>,
       .set = Set<&Settings::beta_diverse>},
      {.flag = "positive",
       .field = "positive",
       .kind = Kind::kText,
       .value = none,
       .help = "Label value of the positive rows; every other label is negative (default: "
               "labels 1 and 0).",
       .get = Get<&Settings::positive>,
       .set = Set<&Settings::positive>},
      {.flag = "multiclass",
       .python = "multiclass",
       .field = "class_order",
       .kind = Kind::kChoice,
       .value = none,
       .help = "With -bins: learn a rule set for every class of the label, each (every class "
               "against all the others; the firing rule of the best smoothed training precision "
               "decides) or ordered (from the rarest class to the most frequent, each against "
               "the classes after it on the rows not yet covered; the first firing rule "
               "decides). Without it, a label of three or more values learns every class, "
               "each.",
       .choices = kClassOrders,
       .recorded_when_given = true,
       .python_default_none = true,
       .get = GetClassOrder,
       .set = SetClassOrder},
      {.flag = "w",
       .field = "weight_column",
       .kind = Kind::kText,
       .value = none,
       .help = "Name of the column holding each row's weight.",
       .get = Get<&Settings::weight_column>,
       .set = Set<&Settings::weight_column>},
      {.flag = "class-weight",
       .field = "balance_classes",
       .kind = Kind::kChoice,
       .value = std::string("none"),
       .help = "balanced weighs each row by n / (2 * the rows of its class), times its -w "
               "weight, so that both classes weigh alike: rare positives then learn rules "
               "(none: the rows' own weights).",
       .choices = kClassWeights,
       .recorded_when_given = true,
       .get = GetClassWeight,
       .set = SetClassWeight},
      // A DataFrame is a raw table: the estimators binarise by default.
      {.flag = "bins",
       .python = "bins",
       .field = "bins",
       .value = 0,
       .help = "Binarise columns that are not 0/1: numbers into up to N quantile cuts, other "
               "values into one feature per value.",
       .range = kCount,
       .python_default = OptionValue(10),
       .get = Get<&Settings::bins>,
       .set = Set<&Settings::bins>},
      {.flag = "cuts",
       .python = "cuts",
       .field = "cuts",
       .kind = Kind::kChoice,
       .value = std::string("quantile"),
       .help = "With -bins: where numeric columns are cut, quantile (at quantiles of the values), "
               "label (where the class changes, from the training labels) or ranked (label's "
               "cuts, then, up to -bins, where the class changes significantly but too little "
               "for label).",
       .choices = kCuts,
       .python_default = OptionValue(std::string("ranked")),
       .get = GetCuts,
       .set = SetCuts},
      {.flag = "na",
       .python = "na_values",
       .field = "missing",
       .kind = Kind::kList,
       .value = std::vector<std::string>(),
       .help = "With -bins: more texts that mean a missing cell, comma-separated (besides empty, "
               "NA, NaN, <nil> and ?).",
       .get = GetList<&data::ColumnChoices::missing>,
       .set = SetList<&data::ColumnChoices::missing>},
      {.flag = "numeric",
       .python = "numeric",
       .field = "numeric",
       .kind = Kind::kList,
       .value = std::vector<std::string>(),
       .help = "With -bins: columns to read as numbers, comma-separated; their other cells count "
               "as missing.",
       .get = GetList<&data::ColumnChoices::numeric>,
       .set = SetList<&data::ColumnChoices::numeric>},
      {.flag = "categorical",
       .python = "categorical",
       .field = "categorical",
       .kind = Kind::kList,
       .value = std::vector<std::string>(),
       .help = "With -bins: columns to read as categories (one feature per value), "
               "comma-separated.",
       .get = GetList<&data::ColumnChoices::categorical>,
       .set = SetList<&data::ColumnChoices::categorical>},
      {.flag = "ignore",
       .python = "ignore",
       .field = "ignore",
       .kind = Kind::kList,
       .value = std::vector<std::string>(),
       .help = "Columns to leave out, comma-separated: they are not read, and a saved model does "
               "not need them.",
       .get = GetList<&data::ColumnChoices::ignore>,
       .set = SetList<&data::ColumnChoices::ignore>},
      {.flag = "save",
       .kind = Kind::kText,
       .value = none,
       .help = "Write the learnt model to this file as JSON (-o json prints it instead of the "
               "rules)."},
      {.flag = "negate",
       .python = "negate",
       .field = "negate",
       .value = 0,
       .help = "Non-zero adds the negation of every 0/1 and category feature (\"not f\", "
               "\"col!=value\"); with -cv, the grid is tried without and with them.",
       .python_default = OptionValue(false),
       .get = GetNegate,
       .set = SetNegate},
      {.flag = "cv",
       .python = "cv",
       .field = "cv_folds",
       .value = 0,
       .help = "Choose the settings by K-fold cross-validation on the training rows, then learn "
               "with them (0: no cross-validation).",
       .range = {.min = 2, .or_zero = true, .max = kMaxCvFolds},
       .python_default = TunedInPython<E>(5),
       .get = Get<&Settings::cv_folds>,
       .set = Set<&Settings::cv_folds>},
      {.flag = "cv-sample",
       .python = "cv_sample",
       .field = "cv_sample",
       .value = 40000,
       .help = "With -cv: choose the settings on a stratified sample of N training rows "
               "(seeded, the same every run), then learn on all rows; a table of at most N "
               "rows is used whole. Faster on large tables, but the choice sees fewer rows (0: "
               "every row).",
       .range = kNotNegative,
       .recorded_when_given = true,
       .python_default = TunedInPython<E>(1000),
       .get = Get<&Settings::cv_sample>,
       .set = Set<&Settings::cv_sample>},
      {.flag = "metric",
       .python = "metric",
       .field = "metric",
       .kind = Kind::kChoice,
       .value = std::string("accuracy"),
       .help = "What -cv maximises: accuracy, f1 or balanced (balanced accuracy).",
       .choices = MetricNames(),
       .get = GetMetric,
       .set = SetMetric},
      {.flag = "select",
       .python = "select",
       .field = "select",
       .kind = Kind::kChoice,
       .value = std::string("1se"),
       .help = "With -cv: which setting of the grid wins: 1se (the fewest literals within one "
               "standard error of the best mean), 0.5se (within half a standard error) or best "
               "(the best mean); small tables, whose folds vary much, are better served by "
               "best.",
       .choices = kSelectMargins,
       .recorded_when_given = true,
       .python_default_none = true,
       .python_default = SelectedInPython<E>(std::string("best")),
       .get = GetSelect,
       .set = SetSelect},
      {.flag = "test",
       .kind = Kind::kText,
       .value = none,
       .help = "Labelled CSV to score the learnt rules on; the report goes to standard error."},
      {.flag = "report",
       .kind = Kind::kText,
       .value = none,
       .help = "Write the report of -test to this file instead of standard error."},
      // The estimators take the run's verbosity as a parameter of their own (verbose).
      {.flag = "v",
       .field = "verbosity",
       .value = 2,
       .help = "Log verbosity: 0 warnings and errors, 1 also the run's stages and summary lines, "
               "2 also every step of the learning.",
       .range = {.min = 0, .max = 2},
       .get = Get<&Settings::verbosity>,
       .set = Set<&Settings::verbosity>},
      {.flag = "quiet",
       .kind = Kind::kSwitch,
       .value = false,
       .help = "Log only warnings and errors (-v 0); the -test report is still written."},
      // The command line reads it before the other options, as the arguments it stands for;
      // the model file records those with it, so that it learns again the same model.
      {.flag = "recommended",
       .kind = Kind::kSwitch,
       .value = false,
       .help = recommended_help,
       .recorded_when_given = true},
  };
  // Compares two yes-or-no answers: is the option for exact search, and is the edition. A
  // kHeuristicOnly option in an exact-search edition gives false against true and is out; in a
  // heuristic edition, false against false, it is in. Any mark other than kAll and kExactSearch is
  // thus treated as heuristic only.
  const auto in_edition = [](Editions editions) {
    return editions == Editions::kAll || (editions == Editions::kExactSearch) == E::kExactSearch;
  };
  // After this, FindOption<E> returns null for a removed flag, for instance -iter in an
  // exact-search edition or -walk in a heuristic one.
  std::erase_if(table, [&](const Option& o) { return !in_edition(o.editions); });
  return table;
}

// Merges the editions' tables into one list without repeating a flag. The entries point into the
// static tables of OptionTable, so those vectors must not change once built.
std::vector<const Option*> MakeEveryOption() {
  std::vector<const Option*> every;
  const auto add = [&](std::span<const Option> table) {
    for (const Option& o : table) {
      // The first edition to list a flag supplies its entry. What varies between editions, such as
      // the default of -k, the Python default of -cv or the help of -recommended, is therefore
      // that first edition's here; code that needs the running edition's must ask OptionTable<E>
      // or FindOption<E>.
      if (!std::ranges::any_of(every, [&](const Option* e) { return e->flag == o.flag; })) {
        every.push_back(&o);
      }
    }
  };
#define ADD(E) add(OptionTable<E>());
  // Expands to one call of add per edition, in the macro's order, which also fixes the order of
  // the merged list: the first edition's options, then those that only later editions have.
  LATTICE_FOR_EACH_EDITION(ADD)
#undef ADD
  return every;
}

}  // namespace

std::span<const Option* const> EveryOption() {
  // Built on the first call, which builds the table of each edition too. Initialising a function's
  // static is thread-safe, so concurrent first calls see one finished list.
  static const std::vector<const Option*> every = MakeEveryOption();
  return every;
}

template <lattice::Edition E>
std::span<const Option> OptionTable() {
  // One table per edition, built when first asked for and kept until the program ends. It is const
  // because callers hold pointers to its elements, which a reallocation would leave dangling.
  static const std::vector<Option> table = MakeTable<E>();
  return table;
}

// Splits the edition's recommended options at spaces into the arguments they stand for. The views
// point into E::kRecommendedOptions, so nothing is copied. There is no quoting: a value that
// contains a space would come out as two arguments.
template <lattice::Edition E>
std::vector<std::string_view> RecommendedArguments() {
  std::vector<std::string_view> arguments;
  std::string_view rest = E::kRecommendedOptions;
  while (!rest.empty()) {
    // find gives npos, the largest size_t, when no space is left; the minimum turns that into the
    // end of the text, so the last word needs no case of its own.
    const size_t end = std::min(rest.find(' '), rest.size());
    // A leading or doubled space makes an empty word, which is skipped instead of becoming an
    // empty argument.
    if (end > 0) arguments.push_back(rest.substr(0, end));
    // Drops the word and the space after it. The last word has no such space, so end + 1 is one
    // more than what remains, and remove_prefix past the end is undefined. For "-x 12", the first
    // pass drops 3 characters and the second min(3, 2) = 2, which empties rest and ends the loop.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return arguments;
}

// The flag is compared without its dash, as the table spells it. Null means that this edition does
// not have the option, even if another does.
template <lattice::Edition E>
const Option* FindOption(std::string_view flag) {
  const std::span<const Option> table = OptionTable<E>();
  const auto found = std::ranges::find(table, flag, &Option::flag);
  return found == table.end() ? nullptr : &*found;
}

// Looks through the options of all editions, so a hit may be one that the running edition lacks,
// and its defaults and help may be another edition's.
const Option* FindOption(std::string_view flag) {
  const std::span<const Option* const> every = EveryOption();
  const auto found = std::ranges::find(every, flag, &Option::flag);
  return found == every.end() ? nullptr : *found;
}

// An empty .python means the option is no parameter of the estimators, as for -l or -v. The
// edition test is the one MakeTable applies to .editions, here on .python_editions.
template <lattice::Edition E>
bool PythonHas(const Option& option) {
  const Editions e = option.python_editions;
  return !option.python.empty() &&
         (e == Editions::kAll || (e == Editions::kExactSearch) == E::kExactSearch);
}

// Sets one option in code and keeps the recorded text in step with it. The value must hold the
// alternative the setter expects, and the caller answers for its range, which is not checked here.
void SetOption(std::string_view flag, const OptionValue& value, Settings* settings) {
  const Option* option = FindOption(flag);
  // The order of the tests matters: the option must exist before its setter is looked at, and the
  // setter must exist before it is called. The call itself is part of the condition, so once past
  // it the setting has changed. The code below dereferences option and so relies on
  // InvariantBroken not returning.
  if (option == nullptr || !option->set || !option->set(value, settings)) {
    base::InvariantBroken("SetOption of an option that cannot take the value.");
  }
  // Rendered from the field as stored, not from the value passed in, so the record shows the
  // normal form: -negate set to 5 is recorded as 1.
  const std::string text = RecordText(option->get(*settings));
  // Updates an entry that is already recorded, under the flag's name and not the field's. A flag
  // without an entry is not added, so a setting changed this way stays out of values unless it was
  // recorded before.
  for (auto& [name, recorded] : settings->values) {
    if (name == flag) recorded = text;
  }
}

// Writes a value in a form that ReadOptionText accepts for the same kind, so the two must change
// together: a switch becomes true or false, for example, and both are read back.
std::string RecordText(const OptionValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, int>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          return base::ShortestNumber(v);
        } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
          return base::DurationText(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else {
          // Takes any alternative not named above, which has to be a list of strings. A new
          // alternative of OptionValue needs its own branch before this one.
          std::string out;
          // The comma goes before each item except the first, told by out still being empty: a and
          // b give "a,b". ListItems splits this back into the same items as long as none is empty,
          // holds a comma or has blanks at its ends.
          for (const std::string& item : v) out += (out.empty() ? "" : ",") + item;
          return out;
        }
      },
      value);
}

// Reads a text as the option's kind and returns nothing when it does not fit. Only the form is
// checked: a number outside option.range is still returned, so the range is for the caller to
// check.
std::optional<OptionValue> ReadOptionText(const Option& option, std::string_view text) {
  switch (option.kind) {
    case Kind::kInt:
      // The type of v selects the alternative of the result, which is the one the setter of an int
      // option asks for. The two cases after this do the same with double and nanoseconds.
      if (int v = 0; base::ParseInt(text, &v)) return v;
      return std::nullopt;
    case Kind::kReal:
      if (double v = 0; base::ParseReal(text, &v)) return v;
      return std::nullopt;
    case Kind::kDuration:
      if (std::chrono::nanoseconds v{0}; base::ParseDuration(text, &v)) return v;
      return std::nullopt;
    case Kind::kSwitch:
      // These four spellings are compared exactly, so "True" or "yes" is not read.
      if (text == "1" || text == "true") return true;
      if (text == "0" || text == "false") return false;
      return std::nullopt;
    case Kind::kChoice:
      // A choice without a default (-multiclass: the label decides) records none as empty.
      if (std::ranges::find(option.choices, text) == option.choices.end() &&
          text != std::get<std::string>(option.value)) {
        return std::nullopt;
      }
      return std::string(text);
    case Kind::kList:
      // Cannot fail: an empty text, or one of commas and blanks alone, is an empty list.
      return ListItems(text);
    case Kind::kText:
      return std::string(text);
  }
  // Reached only if kind holds none of the enumerators above, since each case returns.
  return std::nullopt;
}

// Splits at commas, trims each piece and leaves out the empty ones, so a trailing or doubled comma
// does no harm. The items are copies and do not depend on text.
std::vector<std::string> ListItems(std::string_view text) {
  std::vector<std::string> items;
  // start may equal the size, where find and substr are still valid and give an empty piece; one
  // further, substr would throw. For "a, b," (size 5) the pieces are "a", " b" and, at start 5, an
  // empty one; then start becomes 6 and the loop ends.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string_view item = data::TrimBlanks(text.substr(start, end - start));
    if (!item.empty()) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

// Words for what an option takes, to complete a message about a value that was refused. quote
// affects only the names of a choice, and the wording for switches and choices has to follow what
// ReadOptionText accepts.
std::string ExpectedValue(const Option& option, bool quote) {
  switch (option.kind) {
    case Kind::kInt:
      return "an integer";
    case Kind::kReal:
      return "a number";
    case Kind::kDuration:
      return "a duration such as 500ms or 1m30s";
    case Kind::kSwitch:
      return "1, 0, true or false";
    case Kind::kChoice: {
      std::string names;
      for (size_t i = 0; i < option.choices.size(); ++i) {
        // Nothing goes before the first name, " or " before the last and a comma before the
        // others: "1se, 0.5se or best". Testing for the first name first keeps a single choice
        // free of a leading " or ".
        names += i == 0 ? "" : i + 1 == option.choices.size() ? " or " : ", ";
        names +=
            quote ? "'" + std::string(option.choices[i]) + "'" : std::string(option.choices[i]);
      }
      return names;
    }
    case Kind::kList:
    case Kind::kText:
      // Lists and texts share the plain wording after the switch, as both accept any text.
      break;
  }
  return "text";
}

// The template bodies are in this source file, so other translation units can link only to the
// instantiations made here. A further public template on the edition needs its own line in the
// macro; the helpers in the unnamed namespace do not, being used only here.
#define INSTANTIATE(E)                                         \
  template std::span<const Option> OptionTable<E>();           \
  template const Option* FindOption<E>(std::string_view flag); \
  template bool PythonHas<E>(const Option& option);            \
  template std::vector<std::string_view> RecommendedArguments<E>();
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tuning
