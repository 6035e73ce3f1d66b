// ImproveUntil: the improvement steps of the heuristic, those the objective names
// (E::kImprovesByLowerBound): the lower-bound steps of lower_bound.h, which run on one
// thread, or the subgradient steps of gradients.h.
#pragma once

#include "lattice/edition.h"
#include "objective/diff_submodular.h"
#include "objective/index_set.h"

namespace ruleset {

// Up to maxiter improvement steps, until a step keeps the same items; parallel lets the
// subgradient steps run on obj.parallelism threads.
template <lattice::Edition E>
IndexSetForDSO<E> ImproveUntil(const DiffSubmodularObj<E>& obj, IndexSetForDSO<E> set, int maxiter,
                               bool parallel);

}  // namespace ruleset
