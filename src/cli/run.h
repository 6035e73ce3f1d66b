// The run of both programs once the options are checked and the data loaded: build the
// learner from the options, learn, print the rules and the objective value on standard
// output, and log the elapsed time.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/options.h"
#include "data/binarize.h"
#include "data/raw_table.h"
#include "learner/settings.h"
#include "model/model_file.h"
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
std::string FormatRules(std::span<const model::SavedRule> rules,
                        const std::vector<std::string>& names, double objval, OutputFormat format);

// The confusion matrix of the rule set on the records of the dataset it was learnt from.
model::Confusion TrainingConfusion(const ruleset::RuleSet& rules,
                                   const data::BinaryDataset& dataset);

// Learns from the loaded table, scores the rules on the test table when there is one (the
// report goes to standard error), writes the model file of -save, prints the result and
// logs the closing line. Returns the exit status: 2 when the learner refuses the
// parameters, 1 when the result, the model file or the test report cannot be made or
// written (every reason is logged), 0 otherwise. Nothing is printed before every error is
// known. raw, when given, is the table the loaded one was binarised from: the folds of -cv
// then binarise their own training rows (see CrossValidate).
template <lattice::Edition E>
int Run(const Options& options, data::BinarizedTable& loaded, const data::RawTable* test,
        const std::optional<data::RawTable>& raw = std::nullopt);

}  // namespace cli
