// ImproveUntil: the improvement steps of the heuristic, those the objective names
// (E::kImprovesByLowerBound): the lower-bound steps of lower_bound.h, which run on one
// thread, or the subgradient steps of gradients.h.
#pragma once

#include "lattice/edition.h"
#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"

namespace heuristic {

// Up to maxiter improvement steps, until a step keeps the same items; parallel lets the
// subgradient steps run on obj.parallelism threads.
template <lattice::Edition E>
objective::DraftRule<E> ImproveUntil(const objective::DiffSubmodularObjective<E>& obj,
                                     objective::DraftRule<E> set, int maxiter, bool parallel);

}  // namespace heuristic
