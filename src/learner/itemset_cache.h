// The itemset cache: every itemset a rule search starts from or settles on without proof
// is remembered, so that later searches on other conditioned datasets can start from the
// best of them and post refinement can re-select rules from all of them.
//
// The cache lives in the learner (SubmodularLearner::itemsetCache). It is written only by
// the learner's thread while no other thread reads it; any number of threads may scan it
// while nobody writes.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "learner/settings.h"
#include "objective/params.h"

namespace ruleset {

// Adds the key of the itemset (its ids sorted ascending); the caller's list is unchanged.
void Cache(SubmodularLearner& learner, std::span<const int> itemset);

// f(itemset, indices) for every cached itemset whose ids are all candidate features of
// the dataset; indices are the dataset indices of the ids, in the order of the ids.
using CacheScanFunc =
    std::function<void(const std::vector<int>& itemset, const std::vector<int>& indices)>;
void ScanCache(const SubmodularLearner& learner, const lattice::Dataset& dataset,
               const CacheScanFunc& f);

// The best cached non-empty itemset that covers a positive record of the dataset, scored by
// its gain there; an empty list when there is none.
std::vector<std::vector<int>> CachedBest(const SubmodularLearner& learner,
                                         const lattice::Dataset& dataset, const ObjParams& params);

// The records of the dataset that carry every feature at `indices` (no children).
lattice::DatasetPtr CoverOf(const lattice::Dataset& dataset, std::vector<int> indices);

}  // namespace ruleset
