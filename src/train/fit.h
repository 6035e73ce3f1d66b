// Fit: the learner's one entry point. Builds the root conditional dataset from the loaded
// table, optionally warms the itemset cache, runs distorted greedy, greedy and local search,
// refines the result from the cached itemsets and returns it sorted by marginal gain.
//
// Runs on the caller's thread and returns only after every thread it started has ended.
#pragma once

#include <absl/status/statusor.h>

#include <cstdint>
#include <span>
#include <vector>

#include "data/binary_dataset.h"
#include "lattice/conditional_dataset.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/params.h"

namespace train {

// Learns a rule set from bds. params may be null: the F1 edition then derives its own with
// SuggestParams. Fit takes over the feature bitmaps of bds (they become the root dataset's,
// run-optimised, without copies); names and counts stay. Fails with InvalidArgument, before
// the first rule search, when the parameters are unusable: the heuristic construction, when
// it runs, needs beta_complex > 0. Below this the stages take the parameters as checked.
template <lattice::Edition E>
absl::StatusOr<model::RuleSet> Fit(learner::SubmodularLearner& learner, data::BinaryDataset& bds,
                                   const objective::ObjectiveParams<E>* params);

// The root dataset of a loaded table, not yet conditioned: it takes over the feature bitmaps
// of bds (run-optimised) and copies its weights.
template <lattice::Edition E>
lattice::DatasetPtr<E> RawRoot(data::BinaryDataset& bds);

// The feature bitmaps of a loaded table, run-optimised and shared, so that several learnings
// can read them at once, and the records to learn from: all of them (positives 0 ..
// num_pos-1, negatives after), or those of some_pos and some_neg (a fold's training
// records; the feature bitmaps then hold no others). Immutable; any thread may read it.
struct SharedTable {
  std::vector<base::BitmapPtr> pos;
  std::vector<base::BitmapPtr> neg;
  std::vector<int> ids;
  int num_pos = 0;  // of the whole table
  int num_neg = 0;
  base::BitmapPtr some_pos;  // null: every record
  base::BitmapPtr some_neg;
};

// Takes over the feature bitmaps of bds; names and counts stay.
SharedTable ShareTable(data::BinaryDataset& bds);

// The table restricted to the given records: every feature's bitmaps intersected with them.
SharedTable Restricted(const SharedTable& table, base::BitmapPtr pos, base::BitmapPtr neg);

// The table of the given records alone (ascending ids), numbered 0, 1, ... in their order,
// so that the positives stay first: a learning on a small part of a large table then costs
// what a table of that size would, not what the span of the whole table's ids does.
SharedTable Compacted(const SharedTable& table, std::span<const uint32_t> records);

// The table with only its first n features (the same bitmaps, shared).
SharedTable FirstFeatures(const SharedTable& table, size_t n);

// The root dataset of a shared table's records, not yet conditioned.
template <lattice::Edition E>
lattice::DatasetPtr<E> RootOf(const SharedTable& t, lattice::RecordWeights weights);

// Fit on the records of a shared table under the given record weights (null: one each).
template <lattice::Edition E>
absl::StatusOr<model::RuleSet> FitShared(learner::SubmodularLearner& learner,
                                         const SharedTable& table, lattice::RecordWeights weights,
                                         const objective::ObjectiveParams<E>* params);

}  // namespace train
