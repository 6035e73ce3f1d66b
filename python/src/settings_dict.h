// The learning settings as the Python side sees them: a dict keyed by the names of the
// fields of tuning::Settings (times in seconds, the metric and the cut method as their
// option texts, the column choices as lists), and the option names and values the model
// file records, as the command line writes them, so that rulemodel reads a model learnt in
// Python like any other.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

#include "lattice/edition.h"
#include "tuning/settings.h"

namespace pyrules {

pybind11::dict DictOf(const tuning::Settings& settings);

// Every field of the dict must be there; its values are not range-checked here
// (tuning::RangeComplaint does that). The fields of the options recorded only when set
// (cv_sample, walk, beam_width, warm_heuristic, max_children) may be None: not set, the program's
// default.
tuning::Settings SettingsOf(const pybind11::dict& dict, tuning::Settings defaults);

// The options recorded only when set whose fields in the dict are not None.
std::vector<std::string> SetOptions(const pybind11::dict& dict);

// The command line's option names with the values of the settings, in its table's order.
// Options the command line records only when given are listed only when named in set, so
// that a model file from Python records what the same learning's command line records.
template <lattice::Edition E>
std::vector<std::pair<std::string, std::string>> OptionValues(const tuning::Settings& settings,
                                                              const std::vector<std::string>& set,
                                                              int verbosity);

}  // namespace pyrules
