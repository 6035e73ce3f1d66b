/*
 * Translates between Python objects and the learning settings by walking an edition's option
 * table, which supplies each option's field, kind and accessors. Inward, SettingsOf finds the
 * option for a key, ValueOf casts the object by kind, and the option's own set stores it. For the
 * model file, GivenOptions yields the flags that OptionValues then needs to decide which
 * conditional options to list. Outward, OptionTableOf describes the table itself through
 * PythonValue and PythonDefault.
 */
#include "settings_dict.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "tuning/option_table.h"

namespace py = pybind11;

namespace pyrules {

namespace {

using tuning::Option;
using tuning::OptionKind;
using tuning::OptionValue;

// The duration of an option given in seconds; option names it in the error.
std::chrono::nanoseconds Nanoseconds(double seconds, const std::string& option) {
  // Must come before the range checks: NaN compares false with both and would reach the integer
  // conversion, where its result is undefined.
  if (!std::isfinite(seconds)) {
    throw py::value_error(option + " must be a finite number of seconds.");
  }
  // The largest duration a count of nanoseconds holds, in whole seconds.
  constexpr int64_t kMaxSeconds = std::chrono::nanoseconds::max().count() / 1000000000;
  if (seconds < 0) throw py::value_error(option + " must not be negative.");
  // With a 64-bit count the limit is 9223372036 seconds. Rounding down to whole seconds keeps the
  // conversion below from overflowing, at the price of refusing 9223372036.5, which would just
  // fit.
  if (seconds > static_cast<double>(kMaxSeconds)) {
    throw py::value_error(option + " must be at most " + std::to_string(kMaxSeconds) + " seconds.");
  }
  // The cast truncates towards zero, so a positive time under one nanosecond becomes 0.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(seconds));
}

// The value of a Python object for the option, by its kind.
OptionValue ValueOf(const Option& option, const py::handle& value) {
  // An object that does not convert to the kind's C++ type throws pybind11's cast_error here,
  // before the option's set sees it.
  switch (option.kind) {
    case OptionKind::kInt:
      return value.cast<int>();
    case OptionKind::kReal:
      return value.cast<double>();
    case OptionKind::kDuration:
      return Nanoseconds(value.cast<double>(), "-" + std::string(option.flag));
    case OptionKind::kSwitch:
      return value.cast<bool>();
    case OptionKind::kText:
    case OptionKind::kChoice:
      return value.cast<std::string>();
    case OptionKind::kList:
      return value.cast<std::vector<std::string>>();
  }
  return OptionValue();
}

// An option's value as a Python object: times in seconds.
py::object PythonValue(const OptionValue& value) {
  return std::visit(
      [](const auto& v) -> py::object {
        // Decided at compile time for each alternative of the variant; a duration of 1500 ms
        // becomes the float 1.5.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::chrono::nanoseconds>) {
          return py::float_(std::chrono::duration<double>(v).count());
        } else {
          return py::cast(v);
        }
      },
      value);
}

// The estimators' default of the option's parameter: their own where the table gives one;
// else None where the program's default (or a zero that means none) stands, and for lists of
// names.
py::object PythonDefault(const Option& option) {
  // Tested first, so an explicit estimator default wins even for a list or an option recorded only
  // when given.
  if (option.python_default) return PythonValue(*option.python_default);
  if (option.python_default_none || option.recorded_when_given ||
      option.kind == OptionKind::kList) {
    return py::none();
  }
  return PythonValue(option.value);
}

// Indexed by the numeric value of OptionKind, so the order must follow the enum's; a kind added
// there needs its name at the same position.
constexpr const char* kKindNames[] = {"int",    "real",   "duration", "text",
                                      "switch", "choice", "list"};

}  // namespace

template <lattice::Edition E>
tuning::Settings SettingsOf(const py::dict& given) {
  tuning::Settings s = tuning::DefaultSettings<E>();
  const std::span<const Option> table = tuning::OptionTable<E>();
  for (const auto& [key, value] : given) {
    // A key that is not a string is looked up by its text, so 5 is searched as "5".
    const std::string field = py::str(key);
    const auto option = std::ranges::find(table, field, &Option::field);
    // Options may have an empty field, which an empty key would otherwise match.
    if (field.empty() || option == table.end()) {
      throw py::value_error("unknown setting " + std::string(py::repr(key)) + " of " +
                            tuning::kProgram<E> + ".");
    }
    // Skipped only after the lookup, so a misspelled key is refused even when its value is None.
    if (value.is_none()) continue;
    // set reports a refused value by returning false. s is local, so a throw leaves the caller no
    // half-filled settings.
    if (!option->set(ValueOf(*option, value), &s)) {
      throw py::value_error(std::string(option->python) + " must be " +
                            tuning::ExpectedValue(*option, /*quote=*/true));
    }
  }
  return s;
}

template <lattice::Edition E>
std::vector<std::string_view> GivenOptions(const py::dict& given) {
  // The views refer to the options' flag texts, not to the dict, so they do not depend on its
  // lifetime.
  std::vector<std::string_view> set;
  for (const Option& option : tuning::OptionTable<E>()) {
    if (!option.recorded_when_given || option.field.empty()) continue;
    const py::str field(std::string(option.field));
    // contains goes first because reading a missing key through given[field] raises KeyError.
    if (given.contains(field) && !given[field].is_none()) set.push_back(option.flag);
  }
  return set;
}

template <lattice::Edition E>
std::vector<std::pair<std::string, std::string>> OptionValues(
    const tuning::Settings& s, const std::vector<std::string_view>& given) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const Option& option : tuning::OptionTable<E>()) {
    if (option.recorded_when_given && std::ranges::find(given, option.flag) == given.end()) {
      continue;
    }
    // An option without a getter is recorded with the table's own value, whatever the settings
    // hold.
    values.emplace_back(option.flag, tuning::RecordText(option.get ? option.get(s) : option.value));
  }
  return values;
}

template <lattice::Edition E>
py::list OptionTableOf() {
  py::list table;
  for (const Option& option : tuning::OptionTable<E>()) {
    py::dict row;
    row["flag"] = std::string(option.flag);
    row["python"] = tuning::PythonHas<E>(option) ? std::string(option.python) : "";
    row["field"] = std::string(option.field);
    row["kind"] = kKindNames[static_cast<int>(option.kind)];
    row["default"] = PythonValue(option.value);
    // Can differ from "default": a list option without an explicit estimator default has a list
    // there and None here.
    row["python_default"] = PythonDefault(option);
    row["recorded_when_given"] = option.recorded_when_given;
    py::list choices;
    for (const std::string_view name : option.choices) choices.append(std::string(name));
    row["choices"] = choices;
    row["help"] = std::string(option.help);
    table.append(row);
  }
  return table;
}

// The templates are defined in this source file, so other files link only against the
// instantiations made here; a new public template needs its line in the macro.
#define INSTANTIATE(E)                                                       \
  template tuning::Settings SettingsOf<E>(const py::dict&);                  \
  template std::vector<std::string_view> GivenOptions<E>(const py::dict&);   \
  template std::vector<std::pair<std::string, std::string>> OptionValues<E>( \
      const tuning::Settings&, const std::vector<std::string_view>&);        \
  template py::list OptionTableOf<E>();
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace pyrules
