/*
 * Fills a Settings record from the option table, checks such a record, and derives from it what
 * the binariser, the learner and the objective take. The complaint functions return the first
 * problem found as a message, or nothing. The range and combination checks need only the settings,
 * while WeightsComplaint also needs the class totals of a table and builds its objective weights
 * through ParamsFrom or LearnerFrom. The edition, a template parameter, selects the option table
 * and the learner fields that apply. No state is kept between calls.
 */
#include "tuning/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "data/class_weights.h"
#include "learner/main_loop.h"
#include "tuning/option_table.h"

namespace tuning {

// Starts from the member initialisers of Settings and runs each table default through the option's
// own setter. A field whose option this edition lacks therefore keeps its initialiser, and an
// option without a setter changes nothing.
template <lattice::Edition E>
Settings DefaultSettings() {
  Settings s;
  for (const Option& option : OptionTable<E>()) {
    if (option.set) option.set(option.value, &s);
  }
  return s;
}

namespace {

// The value of a number option for its range check (durations in nanoseconds); nothing for
// the other kinds.
std::optional<double> Magnitude(const OptionValue& value) {
  // An int or a nanosecond count becomes a double so that one range check serves the three number
  // kinds.
  if (const int* v = std::get_if<int>(&value)) return *v;
  if (const double* v = std::get_if<double>(&value)) return *v;
  if (const auto* v = std::get_if<std::chrono::nanoseconds>(&value)) {
    return static_cast<double>(v->count());
  }
  return std::nullopt;
}

// The cast drops any fraction, so a bound reads correctly in a message only if it is a whole
// number.
std::string Bound(double v) { return std::to_string(static_cast<int64_t>(v)); }

// "must ..." for a value out of the range; nothing when it is in.
std::optional<std::string> OutOfRange(const OptionRange& r, double v) {
  // A range of a few integers lists them.
  if (r.min > -OptionRange::kNone && r.max < OptionRange::kNone && r.max - r.min <= 2 &&
      !r.or_zero && !r.above_min) {
    if (v >= r.min && v <= r.max) return std::nullopt;
    std::string values;
    // The first value gets no separator, the last gets " or ", and one between them gets a comma:
    // a range of 0 to 2 reads "0, 1 or 2", and 0 to 1 reads "0 or 1".
    for (double i = r.min; i <= r.max; ++i) {
      values += (i == r.min ? "" : i == r.max ? " or " : ", ") + Bound(i);
    }
    return "must be " + values + ".";
  }
  if (r.or_zero) {
    // Zero passes here even though it lies below the minimum: with a minimum of 5, 0 and 5 pass
    // while 3 is refused. The upper bound is still tested afterwards.
    if (v != 0 && v < r.min) return "must be 0 or at least " + Bound(r.min) + ".";
  } else if (r.above_min) {
    // Written so that NaN is out too.
    if (!(v > r.min)) return "must be greater than " + Bound(r.min) + ".";
  } else if (v < r.min) {
    return r.min == 0 ? std::string("must not be negative.")
                      : "must be at least " + Bound(r.min) + ".";
  }
  // NaN compares false here and in the plain minimum test, so it can leave this function without a
  // complaint. RangeComplaint's finiteness pass at the end is what refuses it for real options.
  if (v > r.max) return "must be at most " + Bound(r.max) + ".";
  return std::nullopt;
}

}  // namespace

template <lattice::Edition E>
std::optional<std::string> RangeComplaint(const Settings& s) {
  const std::span<const Option> table = OptionTable<E>();
  // The scopes form the outer loop, so an always-checked option late in the table is reported
  // before an exact-search option that stands earlier. Ranges of a scope the edition lacks are not
  // tested.
  std::vector<RangeScope> scopes = {RangeScope::kAlways};
  if (E::kExactSearch) scopes.push_back(RangeScope::kExactSearch);
  if (E::kWeightsFromOptions) scopes.push_back(RangeScope::kWeightsFromOptions);
  for (const RangeScope scope : scopes) {
    for (const Option& option : table) {
      if (!option.get || option.range.scope != scope) continue;
      const std::optional<double> v = Magnitude(option.get(s));
      if (!v) continue;
      if (std::optional<std::string> why = OutOfRange(option.range, *v)) {
        return "-" + std::string(option.flag) + " " + *why;
      }
    }
  }
  // The command line reads no infinite or NaN number, but the Python package is given any
  // double; even where the objective does not learn with the weights it values the result
  // with them, so none may be NaN or infinite (nor a field the program has no option for).
  std::vector<const Option*> reals;
  // The edition's own options go first, so a bad value is reported under one of them before any
  // option that only another edition has.
  for (const Option& option : table) reals.push_back(&option);
  for (const Option* option : EveryOption()) {
    if (FindOption<E>(option->flag) == nullptr) reals.push_back(option);
  }
  for (const Option* option : reals) {
    // The kind is tested before std::get<double>, which throws when the variant holds another
    // type. A real option's getter must therefore return a double.
    if (option->kind != OptionKind::kReal || !option->get) continue;
    if (!std::isfinite(std::get<double>(option->get(s)))) {
      return "-" + std::string(option->flag) + " must be a finite number.";
    }
  }
  return std::nullopt;
}

template <lattice::Edition E>
std::optional<std::string> CombinationComplaint(const Settings& s) {
  if constexpr (E::kExactSearch) {
    // Looks for the name among the recorded values rather than comparing the field with its
    // default, so an option given with its default value still counts as given.
    const auto given = [&](std::string_view option) {
      return std::any_of(s.values.begin(), s.values.end(),
                         [&](const auto& named) { return named.first == option; });
    };
    if ((given("walk") || given("beam-width") || given("warm-heuristic") ||
         given("max-children")) &&
        s.exact_depth == 0) {
      return "-walk, -beam-width, -warm-heuristic and -max-children need -e: without it no "
             "exact search runs.";
    }
    // The test above has already returned if -beam-width came without -e, so here the exact search
    // is on and only the walk can be wrong.
    if (given("beam-width") && s.walk != lattice::Walk::kBeam) {
      return "-beam-width needs -walk beam.";
    }
  }
  // This part applies to every edition. Columns are taken in the order -ignore lists them, and the
  // first clash is the one reported.
  for (const std::string& column : s.columns.ignore) {
    if (column == s.label) return "-ignore names the label column " + base::Quote(s.label) + ".";
    if (column == s.weight_column) {
      return "-ignore names the weight column " + base::Quote(s.weight_column) + " of -w.";
    }
  }
  return std::nullopt;
}

template <lattice::Edition E>
std::optional<std::string> WeightsComplaint(const Settings& s, double pos_weight,
                                            double neg_weight) {
  // Weights are kept as 32-bit floats, in which one below 1.4e-45 is 0.
  const std::string column = "the weight column " + base::Quote(s.weight_column) +
                             " (a weight below 1.4e-45 is 0 as a 32-bit float)";
  // The total is tested before the positive class, since a table that weighs nothing would
  // otherwise get the narrower message. A negative class of weight 0 beside a positive one passes
  // both tests and is left to the finiteness check below.
  if (pos_weight + neg_weight == 0) {
    return "Every row weighs 0 by " + column + ": there is nothing to learn.";
  }
  if (pos_weight == 0) {
    return "The positive class weighs 0 in all by " + column +
           ": there is nothing for a rule to cover.";
  }
  // Without a rule to learn, no weight is read.
  if (s.max_num_rules == 0) return std::nullopt;
  // Both branches are compiled for every edition, so ParamsFrom and SuggestParams must return the
  // same type. The suggested weights come from a learner built by LearnerFrom, so they follow the
  // same rule budget and rule length as the settings.
  const objective::ObjectiveParams<E> params =
      E::kWeightsFromOptions ? ParamsFrom<E>(s)
                             : learner::SuggestParams<E>(LearnerFrom<E>(s), pos_weight, neg_weight);
  const std::pair<double, const char*> weights[] = {{params.beta_pos, "beta_pos"},
                                                    {params.beta_neg, "beta_neg"},
                                                    {params.beta_complex, "beta_cpx"},
                                                    {params.beta_diverse, "beta_div"}};
  for (const auto& [value, name] : weights) {
    if (std::isfinite(value)) continue;
    return std::string("The objective's weight ") + name + " derived from the class weights is " +
           base::ShortestNumber(value) + " (the positive class weighs " +
           base::ShortestNumber(pos_weight) + ", the negative class " +
           base::ShortestNumber(neg_weight) + "): no rule could be valued.";
  }
  return std::nullopt;
}

namespace {

// In the order of lattice::Walk.
constexpr std::string_view kWalkNames[] = {"dfs", "bfs", "best", "beam"};

}  // namespace

std::span<const std::string_view> WalkNames() { return kWalkNames; }

// The array index is the enum value, unchecked, so walk must be one of the four named. Returning
// data() as a C string works because each view covers a whole string literal.
const char* WalkName(lattice::Walk walk) { return kWalkNames[static_cast<int>(walk)].data(); }

// Matches the exact, case-sensitive name and turns its position back into the enum: "best" stands
// at index 2 and gives the Walk of value 2. Reordering either list alone would break this and
// WalkName.
std::optional<lattice::Walk> WalkNamed(std::string_view name) {
  const auto* found = std::ranges::find(kWalkNames, name);
  if (found == std::end(kWalkNames)) return std::nullopt;
  return static_cast<lattice::Walk>(found - std::begin(kWalkNames));
}

data::LabelRule LabelRuleOf(const Settings& settings) {
  data::LabelRule rule;
  if (!settings.positive.empty()) rule.positive = settings.positive;
  return rule;
}

absl::StatusOr<data::BinarizedTable> BinarizeWith(const Settings& settings,
                                                  const data::RawTable& raw,
                                                  const std::atomic<bool>* stop) {
  absl::StatusOr<data::BinarizedTable> table =
      data::Binarize(raw, settings.label, settings.weight_column, LabelRuleOf(settings),
                     settings.bins, settings.negate, settings.columns, stop);
  // Balancing needs the binarised dataset, and reading table-> on a failed result would abort,
  // hence the ok() test first. The stop flag reaches only Binarize.
  if (table.ok() && settings.balance_classes) data::BalanceClassWeights(&table->dataset);
  return table;
}

template <lattice::Edition E>
learner::SubmodularLearner LearnerFrom(const Settings& s) {
  // Zero carries a meaning in several fields: parallelism 0 takes the logical CPUs, exact_max_size
  // 0 turns off the exact step inside the heuristic, and max_children 0 turns pruning off instead
  // of allowing no children.
  learner::LearnerSettings l{.max_num_rules = s.max_num_rules,
                             .factor_g = s.factor_g,
                             .beta_complex = s.beta_complex,
                             .walk = s.walk,
                             .time_limit = s.time_limit,
                             .parallelism = s.parallelism > 0 ? s.parallelism : base::LogicalCpus(),
                             .exact_in_heuristic = s.exact_max_size != 0,
                             .exact_max_size = s.exact_max_size,
                             .allow_random = s.random_optimization != 0,
                             .beam_width = s.beam_width,
                             .pruned_search = s.max_children > 0,
                             .pruning_degree = s.max_children};
  // Rule length, local search and the heuristic follow the program's edition.
  if constexpr (E::kExactSearch) {
    // One option sets both the rule length and the mode: a depth of 3 allows rules of length 3 and
    // runs the exact search, while 0 leaves only the heuristic.
    l.max_rule_length = s.exact_depth;
    l.local_search_max_iter = E::kLocalSearchRounds;
    l.only_heuristic = s.exact_depth == 0;
    l.cache_warming = s.cache_warming != 0;
    l.pre_heuristic = s.warm_heuristic != 0;
  } else {
    l.max_rule_length = E::kMaxRuleLength;
    // Here the user sets the number of rounds, and 0 switches local search off. The exact-search
    // editions take a fixed number instead.
    l.local_search_off = s.local_search_iter == 0;
    l.local_search_max_iter = s.local_search_iter;
    l.only_heuristic = true;
  }
  learner::SubmodularLearner learner = learner::MakeSubmodularLearner(l);
  // Only the pointer is copied, so the flag must outlive the learner. The generator is seeded
  // afresh, so two learners made from the same settings start from the same random state.
  learner.interrupt = s.interrupt;
  learner.random = base::Random(s.seed);
  return learner;
}

template <lattice::Edition E>
objective::ObjectiveParams<E> ParamsFrom(const Settings& s) {
  objective::ObjectiveParams<E> params;
  params.beta_pos = s.beta_pos;
  params.beta_neg = s.beta_neg;
  params.beta_complex = s.beta_complex;
  params.beta_diverse = s.beta_diverse;
  return params;
}

#define INSTANTIATE(E)                                                                           \
  template Settings DefaultSettings<E>();                                                        \
  template std::optional<std::string> RangeComplaint<E>(const Settings& settings);               \
  template std::optional<std::string> CombinationComplaint<E>(const Settings& settings);         \
  template std::optional<std::string> WeightsComplaint<E>(const Settings& settings,              \
                                                          double pos_weight, double neg_weight); \
  template learner::SubmodularLearner LearnerFrom<E>(const Settings& settings);                  \
  template objective::ObjectiveParams<E> ParamsFrom<E>(const Settings& settings);
// The templates are defined in this source file, so other sources can link only to the
// instantiations listed in the macro. A new template declared in the header needs its line there
// too.
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tuning
