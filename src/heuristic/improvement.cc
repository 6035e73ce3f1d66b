/*
 * Picks the improvement algorithm at compile time from the edition's flag and hands the set over
 * to it, so no choice is left at run time.
 */
#include "heuristic/improvement.h"

#include <utility>

#include "heuristic/gradient_improvement.h"
#include "heuristic/lower_bound.h"

namespace heuristic {

template <lattice::Edition E>
objective::DraftRule<E> ImproveUntil(const objective::DiffSubmodularObjective<E>& obj,
                                     objective::DraftRule<E> set, int maxiter, bool parallel) {
  // A plain if would not compile for other editions, since ImproveByLowerBoundUntil accepts only
  // the F1 objective.
  if constexpr (E::kImprovesByLowerBound) {
    // parallel has no effect on this branch.
    return ImproveByLowerBoundUntil(obj, std::move(set), maxiter);
  } else {
    return GradientImproveUntil(obj, std::move(set), maxiter, parallel);
  }
}

// The template body is visible only here, so callers elsewhere link against these explicit
// instantiations.
#define INSTANTIATE(E)                                                                            \
  template objective::DraftRule<E> ImproveUntil(const objective::DiffSubmodularObjective<E>& obj, \
                                                objective::DraftRule<E> set, int maxiter,         \
                                                bool parallel);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace heuristic
