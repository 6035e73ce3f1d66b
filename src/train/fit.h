// Fit: the learner's one entry point. Builds the root conditional dataset from the loaded
// table, optionally warms the itemset cache, runs distorted greedy, greedy and local search,
// refines the result from the cached itemsets and returns it sorted by marginal gain.
//
// Runs on the caller's thread and returns only after every thread it started has ended.
#pragma once

#include <absl/status/statusor.h>

#include "data/binary_dataset.h"
#include "lattice/conditional_dataset.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/params.h"

namespace ruleset {

// Learns a rule set from bds. params may be null: the F1 edition then derives its own with
// SuggestParams. Fit takes over the feature bitmaps of bds (they become the root dataset's,
// run-optimised, without copies); names and counts stay. Fails with InvalidArgument when
// the parameters are unusable (the heuristic construction needs BetaComplex > 0).
template <lattice::Edition E>
absl::StatusOr<RuleSet> Fit(SubmodularLearner& learner, data::BinaryDataset& bds,
                            const ObjParams<E>* params);

// The root dataset of a loaded table, not yet conditioned: it takes over the feature bitmaps
// of bds (run-optimised) and copies its weights.
template <lattice::Edition E>
lattice::DatasetPtr<E> RawRoot(data::BinaryDataset& bds);

}  // namespace ruleset
