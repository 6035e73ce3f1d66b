// The probability that a row is positive, read from the rules so that rows they treat alike
// are still ordered: a row some rule covers gets the smoothed training precision of the
// best rule that fires (never below one half), a little more for each further rule that
// fires; a row no rule covers gets the share of positives among the training rows no rule
// covered that came as close to the same rule (closest rule, conditions failed), smoothed
// toward the share among all uncovered training rows (never above one half). The predicted
// class is thus always the more probable one.
#pragma once

#include <span>
#include <vector>

#include "base/bitmap.h"
#include "data/binary_dataset.h"
#include "model/explanation.h"
#include "model/model_file.h"

namespace model {

// How far the probabilities stay from one half, so that a covered row is always above it
// and an uncovered one below; also the step for each further rule that fires.
inline constexpr double kProbabilityMargin = 1e-9;

// Fills the near counts of every rule (SavedRule::near_pos, near_neg) from the training
// records of a 0/1 table, read on the feature bitmaps of each class as ConfusionOn reads
// them; each record counts with its weight in dataset.
void CountNearRecords(std::span<const base::BitmapPtr> pos_features,
                      std::span<const base::BitmapPtr> neg_features,
                      const base::Bitmap& pos_records, const base::Bitmap& neg_records,
                      const data::BinaryDataset& dataset, std::vector<SavedRule>* rules);

// The share of positives among the training rows no rule covers, smoothed as a rule's
// precision is.
double UncoveredShare(const Confusion& training);

// The share of positives among the uncovered training rows whose closest rule is `near`
// and that fail `failed` (at least 1) of its conditions, smoothed toward `uncovered` (the
// share among all uncovered rows), which is also the share of a rule without near counts.
double NearShare(const SavedRule& near, size_t failed, double uncovered);

// The positive probability of a row explained as given. A model file without near counts
// (written before they were kept) gives every uncovered row the uncovered training share.
double PositiveProbability(const Explanation& explanation, const SavedModel& model);

// The same for one rule set among the rules (a class's of a model of several, against the
// rest): the explanation names positions in rules; training is the set's training matrix.
double PositiveProbability(const Explanation& explanation, std::span<const SavedRule> rules,
                           const Confusion& training);

// The probability of every class of a model of several on a row, in list order: those of its
// decision (class_decision.h, made on the row), each raised by kProbabilityMargin times its class's
// own positive probability (the class's rules read as a binary model's above), then scaled to sum
// to 1. Rows the decision treats alike are so still ordered in each class's column by how
// near they come to the class's rules, and the predicted class stays the likeliest: the
// decision favours it by the deciding smoothed precision, far more than any raise.
std::vector<double> RankedClassProbabilities(const FiringTable& firing, const SavedModel& model,
                                             int64_t row, const ClassDecision& decision);

}  // namespace model
