// -cv K for a label of several classes learnt in order: one setting of the program's grid
// (cv_grid.h) for every class, chosen by K-fold cross-validation on the training rows. The folds are
// stratified over all the classes (each class shuffled with a fixed seed and dealt to the
// folds in turn, each class starting where the one before left off), every setting learns
// every class on each fold's training records (LearnClassesAt) and is scored by the
// decisions on the held-out records: -metric accuracy, balanced (the mean recall of the
// classes) or f1 (the macro F1: the mean of the classes' F1). The one-standard-error rule
// then picks the setting (grid_choice.h). The learnings run on the thread pool, one thread
// each, with -p threads in all; their log lines are held back and the grid is logged as a
// table once all have ended.
#pragma once

#include <optional>
#include <vector>

#include "data/binarize.h"
#include "lattice/edition.h"
#include "model/model_file.h"
#include "tuning/cv_grid.h"
#include "tuning/settings.h"

namespace tuning {

struct ClassTable;

struct ClassChoice {
  GridPoint point;
  model::SavedSelection selection;  // the grid, its scores and the choice, for the model file
};

// The fold (0 .. k-1) of every record, stratified over the classes of of_record.
std::vector<int> ClassFolds(const std::vector<int>& of_record, int num_classes, int k);

// REQUIRES: settings.cv_folds >= 2. Each learning of the grid starts its generator from a
// seed of its own, derived from settings.seed. Nothing when interrupted (settings.interrupt).
template <lattice::Edition E>
std::optional<ClassChoice> CrossValidateClasses(const Settings& settings,
                                                const data::BinarizedTable& table,
                                                const ClassTable& classes);

}  // namespace tuning
