// The run of both programs once the options are checked and the data loaded: build the
// learner from the options, learn, print the rules and the objective value on standard
// output, and log the elapsed time.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "data/binary_dataset.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/params.h"

namespace cli {

// The learner settings each program derives from its options.
template <lattice::Edition E>
ruleset::SubmodularLearner LearnerFromOptions(const Options& options);

// The objective weights of the options (F1 edition: DataPos stays 0).
template <lattice::Edition E>
ruleset::ObjParams<E> ParamsFromOptions(const Options& options);

// The result lines: kHuman one "Rule i: [ids] [#pos=.. #neg=..] <=> names" line per rule and
// "Obj: value"; kItemsets the ids of each rule and the value alone.
std::string FormatRuleSet(const ruleset::RuleSet& rules, const std::vector<std::string>& names,
                          double objval, OutputFormat format);

// Learns from the dataset, prints the result and logs the closing line. Returns the exit
// status: 2 when the learner refuses the parameters, 1 when the result cannot be written
// (either reason is logged), 0 otherwise.
template <lattice::Edition E>
int Run(const Options& options, data::BinaryDataset& dataset);

}  // namespace cli
