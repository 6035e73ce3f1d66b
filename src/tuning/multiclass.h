// Learning a label of several classes: one rule set per class, each learnt by Learn as a
// binary learning of that class against others, on one binarised table split per class
// (data/class_split.h), and the rule that picks among them (model/class_decision.h).
// Either every class against all the others (ClassOrder::kEach), or the classes from the
// rarest to the most frequent, each against the classes after it on the rows the rules
// before it leave uncovered, the most frequent being the default without rules
// (ClassOrder::kOrdered).
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "data/binarize.h"
#include "data/raw_table.h"
#include "lattice/edition.h"
#include "model/model_file.h"
#include "tuning/cv_grid.h"
#include "tuning/settings.h"

namespace tuning {

// The order a label of three or more values learns with when -multiclass is not given.
inline constexpr model::ClassOrder kDefaultClassOrder = model::ClassOrder::kEach;

// The classes of a table's records: the labels in byte order, and the class of each record
// id as its position among them. Empty for a binary learning.
struct ClassTable {
  std::vector<std::string> labels;
  std::vector<int> of_record;

  bool empty() const { return labels.empty(); }
};

// Binarises the raw table as the settings say, as BinarizeWith does, and says which classes
// it learns: none (a binary learning) with -positive, or when the label has two values and
// -multiclass is not given; every label otherwise, and then every row with a label has a
// record. Fails as Binarize does, when -multiclass is given with -positive, when the label
// has a single value or more than data::kMaxClasses, and with -cuts auto, whose choice
// rebinarises the folds of a binary cross-validation. Cuts from the labels (-cuts label,
// ranked) read every class.
// stop, when given, ends the binarising early (see BinarizeWith).
absl::StatusOr<data::BinarizedTable> BinarizeForClasses(const Settings& settings,
                                                        const data::RawTable& raw,
                                                        ClassTable* classes,
                                                        const std::atomic<bool>* stop = nullptr);

// Whether -cv chooses every class's settings on its own (every class against the others:
// by the cross-validation of that class's learning, the class against all the others)
// rather than one setting for all the classes together (in order, where a class's rows
// depend on the rules of the classes before it).
bool ChoosesPerClass(const Settings& settings);

// Learns a rule set per class of the table (binarised by BinarizeForClasses), with the
// settings' order, and describes them as one model. Each class's learning is Learn's, with
// the same settings (-k per class). With -cv, every class against the others chooses each
// class's settings by that class's own cross-validation (recorded with the class); in
// order, the settings of every class are chosen together first (see
// class_cross_validation.h), by the decisions of all the classes on held-out rows. Every class against the others decides the rows no rule covers by the
// classes' closest rules (model::Uncovered::kNearest); in order, they get the default. Every class learns from settings.seed, so that each class against the
// others is the binary learning of that class. The warnings go to warn. Fails as Learn does,
// and with Cancelled when settings.interrupt was set.
template <lattice::Edition E>
absl::StatusOr<model::SavedModel> LearnClasses(const Settings& settings,
                                               const data::BinarizedTable& table,
                                               const ClassTable& classes, const WarningSink& warn);

// One learning of every class, without cross-validation: each class learns with the
// settings, or with the grid point's values when one is given (its penalties scaled to the
// weight of that class's positive rows, as the grid scales them).
template <lattice::Edition E>
absl::StatusOr<model::SavedModel> LearnClassesAt(const Settings& settings, const GridPoint* point,
                                                 const data::BinarizedTable& table,
                                                 const ClassTable& classes,
                                                 const WarningSink& warn);

}  // namespace tuning
