// Learn: one learning as either program runs it, from a binarised table to the model it
// saves. With cv_folds, the settings are chosen by cross-validation first (see
// cross_validation.h); the rule set is then learnt on every record and described as the
// model file records it: the rules with their training coverage, the printed objective, the
// value the learner maximised, the training confusion matrix and, with -cv, the grid.
// The command line and the Python package both learn through it.
#pragma once

#include <absl/status/statusor.h>

#include <string>
#include <vector>

#include "data/binarize.h"
#include "data/raw_table.h"
#include "lattice/edition.h"
#include "model/model_file.h"
#include "tuning/settings.h"

namespace tuning {

// raw, when given, is the table `table` was binarised from: the folds of -cv with cuts from
// the labels binarise their own training rows from it, and -cuts auto binarises it again
// (into *table) when the labels' cuts are chosen. The settings must have passed
// RangeComplaint, with parallelism at least 1.
// The warnings the user should see (-cv-sample without -cv, a -cv that completed no setting
// or chose one without a rule) go to warn as they happen.
// Fails with InvalidArgument when the learner refuses the parameters or the table's weights
// (WeightsComplaint), with Cancelled when settings.interrupt was set, and with another code
// when the model cannot be described.
template <lattice::Edition E>
absl::StatusOr<model::SavedModel> Learn(const Settings& settings, data::BinarizedTable& table,
                                        const data::RawTable* raw, const WarningSink& warn);

}  // namespace tuning
