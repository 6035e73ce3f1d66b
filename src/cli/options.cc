#include "cli/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "base/flags.h"
#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "data/class_split.h"
#include "data/class_weights.h"
#include "tuning/option_table.h"

namespace cli {

namespace {

using tuning::Option;
using tuning::OptionKind;

// Where the flag parser writes an option's value: the type of its kind, names and lists as
// the text given.
using FlagSlot = std::variant<int, double, std::chrono::nanoseconds, std::string, bool>;

// Registers every option of the table on *flags, bound to its slot of *slots (one a row,
// made before, so that none moves).
void DefineOptions(std::span<const Option> table, base::FlagSet* flags,
                   std::vector<FlagSlot>* slots) {
  for (size_t i = 0; i < table.size(); ++i) {
    const Option& option = table[i];
    std::string name(option.flag);
    std::string help(option.help);
    if (const size_t at = help.find("{formats}"); at != std::string::npos) {
      help.replace(at, std::string_view("{formats}").size(), OutputFormatsHelp());
    }
    FlagSlot& slot = (*slots)[i];
    switch (option.kind) {
      case OptionKind::kInt:
        flags->Int(name, &slot.emplace<int>(), std::get<int>(option.value), help);
        break;
      case OptionKind::kReal:
        flags->Real(name, &slot.emplace<double>(), std::get<double>(option.value), help);
        break;
      case OptionKind::kDuration:
        flags->Duration(name, &slot.emplace<std::chrono::nanoseconds>(),
                        std::get<std::chrono::nanoseconds>(option.value), help);
        break;
      case OptionKind::kText:
      case OptionKind::kChoice:
      case OptionKind::kList:
        flags->Text(name, &slot.emplace<std::string>(), tuning::RecordText(option.value), help);
        break;
      case OptionKind::kSwitch:
        flags->Switch(name, &slot.emplace<bool>(), help);
        break;
    }
    if (option.recorded_when_given) flags->RecordOnlyWhenGiven(name);
  }
}

// The option's value from its slot, as its kind in the table holds it.
tuning::OptionValue ValueOf(const Option& option, const FlagSlot& slot) {
  if (option.kind == OptionKind::kList) return tuning::ListItems(std::get<std::string>(slot));
  return std::visit([](const auto& v) { return tuning::OptionValue(v); }, slot);
}

// The parsed value of the option named flag, for the command line's own options, which no
// setting holds.
template <typename T>
const T& SlotOf(std::span<const Option> table, const std::vector<FlagSlot>& slots,
                std::string_view flag) {
  const auto found = std::ranges::find(table, flag, &Option::flag);
  return std::get<T>(slots[found - table.begin()]);
}

// A value check that fails: a dated line and status 1.
EarlyExit BadValue(std::string message) { return {1, std::move(message), /*logged=*/true}; }

// The complaint about a name the option does not take.
EarlyExit BadName(const Option& option) {
  return BadValue("-" + std::string(option.flag) + " must be " + tuning::ExpectedValue(option) +
                  ".");
}

// The options of args; with -recommended among them (and not yet read as what it stands
// for), the options of its arguments followed by args, so that those given win.
template <lattice::Edition E>
std::variant<Options, EarlyExit> ReadArguments(std::span<const std::string_view> args,
                                               std::string_view program, bool recommended_read) {
  Options o;
  const std::string name(program.empty() ? kProgram<E> : program);
  base::FlagSet flags(name);
  const std::span<const Option> table = tuning::OptionTable<E>();
  std::vector<FlagSlot> slots(table.size());
  DefineOptions(table, &flags, &slots);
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
  if (SlotOf<bool>(table, slots, "recommended") && !recommended_read) {
    std::vector<std::string_view> expanded = tuning::RecommendedArguments<E>();
    expanded.insert(expanded.end(), args.begin(), args.end());
    std::variant<Options, EarlyExit> read =
        ReadArguments<E>(expanded, program, /*recommended_read=*/true);
    if (auto* o = std::get_if<Options>(&read)) o->cuts_recommended = !flags.Given("cuts");
    return read;
  }
  // Every option a learning reads goes to the settings; a name an option does not take is
  // refused below, in the order of the checks.
  std::vector<const Option*> bad_names;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].set && !table[i].set(ValueOf(table[i], slots[i]), &o)) {
      bad_names.push_back(&table[i]);
    }
  }
  const auto bad_name = [&](std::string_view flag) -> const Option* {
    const auto found = std::ranges::find(bad_names, flag, &Option::flag);
    return found == bad_names.end() ? nullptr : *found;
  };
  const auto text = [&](std::string_view flag) -> const std::string& {
    return SlotOf<std::string>(table, slots, flag);
  };
  o.data_path = text("d");
  o.save_path = text("save");
  o.test_path = text("test");
  o.report_path = text("report");
  o.threads_by_rows = !flags.Given("p");
  if (o.parallelism == 0) o.parallelism = base::LogicalCpus();
  if (o.label.empty()) return BadValue("-l LABEL must be specified.");
  o.format = OutputFormatNamed(text("o"));
  if (o.format == nullptr) {
    return BadValue(fmt::format("Unknown output format: {}\n", base::Quote(text("o"))));
  }
  if (std::optional<std::string> complaint = tuning::RangeComplaint<E>(o))
    return BadValue(*complaint);
  if (SlotOf<bool>(table, slots, "quiet")) o.verbosity = 0;
  if constexpr (E::kSeedsRandomly) o.seed = std::random_device{}();
  // 0 is the default's way of saying "no binarising"; given on purpose it is a mistake that
  // would otherwise surface as a complaint about the first cell that is not 0 or 1.
  if (flags.Given("bins") && o.bins == 0) {
    return BadValue("-bins must be at least 1 (leave it out for a table of 0/1 features).");
  }
  for (const std::string_view flag : {"metric", "cuts", "multiclass", "class-weight", "select"}) {
    if (const Option* bad = bad_name(flag)) return BadName(*bad);
  }
  if (o.class_order && o.bins == 0) return BadValue("-multiclass needs -bins.");
  const data::ColumnChoices& c = o.columns;
  if (o.bins == 0 && !(c.missing.empty() && c.numeric.empty() && c.categorical.empty() &&
                       c.cuts == data::CutMethod::kQuantile && !o.choose_cuts)) {
    return BadValue("-na, -numeric, -categorical and -cuts need -bins.");
  }
  if (o.choose_cuts && o.cv_folds == 0) {
    return BadValue("-cuts auto needs -cv: the cross-validation chooses the cuts.");
  }
  if (const Option* bad = bad_name("walk")) return BadName(*bad);
  if (o.test_path.empty() && !o.report_path.empty()) {
    return BadValue("-report needs -test: the report is of the -test table.");
  }
  o.values = flags.Values();
  if (std::optional<std::string> complaint = tuning::CombinationComplaint<E>(o))
    return BadValue(*complaint);
  return o;
}

}  // namespace

template <lattice::Edition E>
std::variant<Options, EarlyExit> ReadOptions(std::span<const std::string_view> args,
                                             std::string_view program) {
  return ReadArguments<E>(args, program, /*recommended_read=*/false);
}

absl::StatusOr<data::BinarizedTable> LoadDataset(Options* given, std::optional<data::RawTable>* raw,
                                                 tuning::ClassTable* classes) {
  const Options& options = *given;
  const data::LabelRule rule = tuning::LabelRuleOf(options);
  if (options.bins > 0) {
    absl::StatusOr<data::RawTable> table = data::LoadRawTable(options.data_path);
    if (!table.ok()) return table.status();
    if (given->cuts_recommended && given->positive.empty()) {
      absl::StatusOr<std::vector<std::string>> labels =
          data::DistinctLabels(table.value(), given->label);
      if (labels.ok() && (labels->size() > 2 || given->class_order)) {
        tuning::SetOption("cuts", std::string("quantile"), given);
      }
    }
    absl::StatusOr<data::BinarizedTable> binarized =
        tuning::BinarizeForClasses(options, table.value(), classes);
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
