// The option table: one entry per option of the programs, which everything that knows
// options reads: the command line's parser and its -h, the defaults of Settings, the range
// checks, the model file's record of the options and its reading back, and the Python
// binding and its parameters. Adding an option is adding its entry, its field to Settings
// when a learning reads it, and its parameter to the Python classifiers, whose signatures a
// test checks against the table.
#pragma once

#include <chrono>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lattice/edition.h"
#include "tuning/settings.h"

namespace tuning {

// How an option's value is written: the command line's value syntaxes (an integer, a real, a
// duration, a text, a switch), a text that must be one of the option's names, and a
// comma-separated list of names.
enum class OptionKind { kInt, kReal, kDuration, kText, kSwitch, kChoice, kList };

// An option's value once read, by its kind: int, double, a duration, bool (switches),
// std::string (texts and names), the items of a list.
using OptionValue = std::variant<int, double, std::chrono::nanoseconds, bool, std::string,
                                 std::vector<std::string>>;

// The programs that have an option: both, or only those that run the exact search (-e), or
// only those whose rules come from the heuristic alone.
enum class OptionEditions { kAll, kExactSearch, kHeuristicOnly };

// When a range is checked: always, only where the exact search runs, or only where the
// objective's weights are the options (elsewhere the learning does not read the value).
enum class RangeScope { kAlways, kExactSearch, kWeightsFromOptions };

// The values an integer, real or duration option may take (durations in nanoseconds). A
// value is refused below min (at min too when above_min), except 0 when or_zero, and above
// max.
struct OptionRange {
  static constexpr double kNone = std::numeric_limits<double>::infinity();
  double min = -kNone;
  bool above_min = false;
  bool or_zero = false;
  double max = kNone;
  RangeScope scope = RangeScope::kAlways;
};

struct Option {
  std::string_view flag;  // on the command line, without its dash, and in the model file
  // The Python estimators' parameter; empty: the estimators set the field themselves (-l,
  // -positive, -w, and -v from their own verbose) or the option is the command line's alone.
  std::string_view python;
  // The field of Settings it sets, as the Python binding names it; empty: the command line's
  // own option (where the data come from and the results go), which no learning reads.
  std::string_view field;
  OptionKind kind = OptionKind::kInt;
  OptionValue value;      // the program's default
  std::string_view help;  // as -h lists it; the command line fills in "{formats}" (-o)
  OptionEditions editions = OptionEditions::kAll;
  // Narrows the programs whose estimator has the parameter, for options the command line
  // takes in both programs though only one reads them (-e, -c).
  OptionEditions python_editions = OptionEditions::kAll;
  OptionRange range;
  std::span<const std::string_view> choices;  // the names of a kChoice option
  // Options added after model files were first written are recorded only when given, so
  // that the files of runs that leave them out stay as they were.
  bool recorded_when_given = false;
  // The Python parameter's default where it is not the option's: None (the program's
  // default, or a zero that means "none"), or a value of its own.
  bool python_default_none = false;
  std::optional<OptionValue> python_default;
  // Reads and sets the field of the settings; null for the command line's own options. set
  // fails only on a name a kChoice option does not have.
  OptionValue (*get)(const Settings&) = nullptr;
  bool (*set)(const OptionValue&, Settings*) = nullptr;
};

// The options of the edition's program, in the order of its -h and of the model file.
template <lattice::Edition E>
std::span<const Option> OptionTable();

// The arguments -recommended stands for in the edition's program (its kRecommendedOptions),
// read before the arguments given, so that those win.
template <lattice::Edition E>
std::vector<std::string_view> RecommendedArguments();

// Every option of every program, each once: the table of the first edition, then the options
// only the others have.
std::span<const Option* const> EveryOption();

// The option of a program named flag; null when no program has it.
const Option* FindOption(std::string_view flag);

// The entry of an edition's table named flag; null when that program lacks it.
template <lattice::Edition E>
const Option* FindOption(std::string_view flag);

// Whether the Python estimator of the edition's program has the option's parameter.
template <lattice::Edition E>
bool PythonHas(const Option& option);

// Sets the field of the option named flag to value and, where settings->values records the
// option, the recorded text to match: what a learning chooses for itself (the settings of a
// -cv grid) is recorded as if it had been given.
// REQUIRES: the option sets a field; value is of its kind (and one of its names).
void SetOption(std::string_view flag, const OptionValue& value, Settings* settings);

// The option's value as the model file records it: integers in decimal, reals in shortest
// form, durations as base::DurationText, switches as true or false, lists joined by commas.
std::string RecordText(const OptionValue& value);

// The value of text as the command line reads the option; nothing when it would refuse it.
std::optional<OptionValue> ReadOptionText(const Option& option, std::string_view text);

// The items of a comma-separated list option (-na, -numeric, -categorical, -ignore), as the
// command line takes them: each without the blanks around it, empty ones left out.
std::vector<std::string> ListItems(std::string_view text);

// What a value of the option must be, for a message about one that is not ("an integer",
// "dfs, bfs, best or beam"). quote wraps each name ('dfs').
std::string ExpectedValue(const Option& option, bool quote = false);

}  // namespace tuning
