// The learning settings as the Python side sees them: a dict keyed by the names of the
// fields of tuning::Settings (times in seconds, the metric and the cut method as their
// option texts, the column choices as lists), and the option names and values the model
// file records, as the command line writes them, so that rulemodel reads a model learnt in
// Python like any other.
#pragma once

#include <pybind11/pybind11.h>

#include "lattice/edition.h"
#include "tuning/settings.h"

namespace pyrules {

pybind11::dict DictOf(const tuning::Settings& settings);

// Every field of the dict must be there; its values are not range-checked here
// (tuning::RangeComplaint does that).
tuning::Settings SettingsOf(const pybind11::dict& dict);

// The command line's option names with the values of the settings, in its table's order.
template <lattice::Edition E>
std::vector<std::pair<std::string, std::string>> OptionValues(const tuning::Settings& settings,
                                                              int verbosity);

}  // namespace pyrules
