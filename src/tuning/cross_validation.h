// -cv K: chooses the settings of a run by stratified K-fold cross-validation on the training
// rows. Every setting of the program's grid learns on each fold's training records (the
// shared bitmaps intersected with the fold's training records, made once per fold; the
// table is read once) and is scored on the held-out records; the one-standard-error rule then picks
// the setting, and the run learns once more on every training record with it. With
// -cv-sample N the folds cover only a stratified sample of N training records (seeded, so
// the same table gives the same sample), and the grid costs about what it costs on N rows
// whatever the table's size; the final learning still uses every record.
//
// The grids (designed on the shared datasets; the lists are the objectives' own, in
// lattice/coverage.h and lattice/f1.h, and cv_grid.h crosses them):
// - tarvel: the complexity penalty relative to the data, a literal costing 0.01 %, 0.05 %,
//   0.25 % or 1.25 % of the positive weight (so one grid serves a few hundred and a few
//   hundred thousand rows), crossed with the miscoverage weights 0.5, 1 and 2; -k as given;
// - vemmet: the rule budget, 2, 4, 8, 16 or 32 rules (its penalties follow from it);
// - with -negate, each of these without the negated features and with them, so that the
//   negations are used only where they pay on held-out rows;
// - with -cuts auto, all of that once with quantile cuts and once with cuts from the labels
//   (the run then binarises the table again when the labels' cuts are chosen).
// The other options keep their values. The learnings run on the thread pool, one thread
// each, all of them with -p threads in all; their log lines are held back and the grid is
// logged as a table once all have ended.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/binary_dataset.h"
#include "data/raw_table.h"
#include "lattice/search_config.h"
#include "model/model_file.h"
#include "train/fit.h"
#include "tuning/settings.h"

namespace tuning {

// The raw table a loaded table was binarised from, and the table row of each record id.
struct RawSource {
  const data::RawTable* table = nullptr;
  std::span<const int64_t> rows;
};

struct CrossValidation {
  Settings chosen;                  // the settings with the chosen grid point
  model::SavedSelection selection;  // the grid, its scores and the choice, for the model file
};

// REQUIRES: settings.cv_folds >= 2. The dataset gives the counts and the record weights.
// The table's features from numPlain on are negations (-negate): the grid then has every
// setting once without them and once with them. The learnings stop at the deadline (the
// run budget): settings not learnt to the end on every fold by then are left out of the
// choice, and with none left there is no choice (nullopt).
// With a raw source (cut points chosen from the labels), each fold binarises its own
// training rows anew, so that no held-out label chooses a cut, and its held-out rows are
// scored through that fold's encoding; the folds are the same records either way. Without
// one, the folds share the table's cuts, from the labels or not.
// A choice among fewer settings than the grid holds, or none, is a warning.
template <lattice::Edition E>
std::optional<CrossValidation> CrossValidate(const Settings& settings,
                                             const train::SharedTable& table,
                                             const data::BinaryDataset& dataset, size_t num_plain,
                                             lattice::SearchClock::time_point deadline,
                                             const RawSource* raw, const WarningSink& warn);

}  // namespace tuning
