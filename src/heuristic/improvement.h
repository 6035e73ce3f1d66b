// ImproveUntil: the improvement steps of the heuristic, those the objective names
// (E::kImprovesByLowerBound): the lower-bound steps of lower_bound.h, which run on one
// thread, or the subgradient steps of gradient_improvement.h; and what one step of either
// returns (Improvement).
#pragma once

#include <string>

#include "lattice/edition.h"
#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"

namespace heuristic {

// The result of an improvement step: the best set, the name of the procedure that made it
// (empty when it is the given set) and its F − G.
template <lattice::Edition E>
struct Improvement {
  objective::DraftRule<E> set;
  std::string src;
  double value = 0;
};

// Up to maxiter improvement steps, until a step keeps the same items; parallel lets the
// subgradient steps run on obj.limits().parallelism threads.
template <lattice::Edition E>
objective::DraftRule<E> ImproveUntil(const objective::DiffSubmodularObjective<E>& obj,
                                     objective::DraftRule<E> set, int maxiter, bool parallel);

}  // namespace heuristic
