// Sampled cache warming: pick positive records at random, solve the small subproblem of
// the features each one carries with the subproblem optimiser, and remember the itemsets
// found in the learner's itemset cache.
//
// Runs on the learner's thread and starts worker threads that all end before it returns;
// only the calling thread writes the cache.
#pragma once

#include <optional>

#include "base/bitmap.h"
#include "lattice/conditional_dataset.h"
#include "learner/settings.h"
#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"
#include "objective/params.h"

namespace learner {

// Warms the cache from min(|pool|, nsample) records drawn from pool, then logs the cache.
template <lattice::Edition E>
void FillCache(SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,
               const objective::ObjectiveParams<E>& params, const base::Bitmap& pool, int nsample);

// Solves one subproblem per drawn record of pool on obj's Parallelism threads, caches every
// result and returns the first one of highest gain (nothing when no record was drawn).
template <lattice::Edition E>
std::optional<objective::DraftRule<E>> ParallelSampleAndSearch(
    SubmodularLearner& learner, const objective::DiffSubmodularObjective<E>& obj,
    const base::Bitmap& pool, int nsample);

}  // namespace learner
