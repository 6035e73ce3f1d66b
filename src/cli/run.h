// The run of both programs once the options are checked and the data loaded: learn (see
// tuning/learning.h), print the rules and the objective value on standard output, write
// the model file and the test report, and log the elapsed time.
#pragma once

#include <optional>

#include "cli/options.h"
#include "data/binarize.h"
#include "data/raw_table.h"

namespace cli {

// Learns from the loaded table, scores the rules on the test table when there is one (the
// report goes to standard error), writes the model file of -save, prints the result and
// logs the closing line. Returns the exit status: 2 when the learner refuses the
// parameters, 1 when the result, the model file or the test report cannot be made or
// written (every reason is logged), 0 otherwise. Nothing is printed before every error is
// known. raw, when given, is the table the loaded one was binarised from: the folds of -cv
// then binarise their own training rows (see CrossValidate). With classes (not empty), a
// rule set is learnt for each (see tuning::LearnClasses).
template <lattice::Edition E>
int Run(const Options& options, data::BinarizedTable& loaded, const data::RawTable* test,
        const std::optional<data::RawTable>& raw = std::nullopt,
        const tuning::ClassTable& classes = {});

}  // namespace cli
