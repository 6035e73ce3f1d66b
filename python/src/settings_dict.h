// The learning settings as the Python side gives them, converted by the option table: a dict
// keyed by the fields the table names (times in seconds, names as their texts, lists as
// lists); and the option names and values the model file records, as the command line writes
// them, so that rulemodel reads a model learnt in Python like any other.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lattice/edition.h"
#include "tuning/settings.h"

namespace pyrules {

// The program's defaults with the fields of the dict set. A key that is no field of the
// program's table is refused, and so is a value its option cannot take (a name it does not
// have, a time that is negative or not finite), as a ValueError; a key left out or None keeps
// the default. The other ranges are tuning::RangeComplaint's to check.
template <lattice::Edition E>
tuning::Settings SettingsOf(const pybind11::dict& given);

// The options recorded only when given whose fields the dict sets (not None).
template <lattice::Edition E>
std::vector<std::string_view> GivenOptions(const pybind11::dict& given);

// Every option of the program's table with its value in the settings (the command line's own
// options at their defaults), in the table's order, as the command line records them; those
// recorded only when given are listed only when named in given.
template <lattice::Edition E>
std::vector<std::pair<std::string, std::string>> OptionValues(
    const tuning::Settings& settings, const std::vector<std::string_view>& given);

// The program's option table for Python: one dict an option, with its flag, Python name
// (empty where the program's estimator has no parameter for it), field, kind, default (times in
// seconds, lists as lists), the estimator's default (python_default), whether it is recorded only
// when given, its names and its help.
template <lattice::Edition E>
pybind11::list OptionTableOf();

}  // namespace pyrules
