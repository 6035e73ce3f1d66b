#include "heuristic/improvement.h"

#include <utility>

#include "heuristic/gradients.h"
#include "heuristic/lower_bound.h"

namespace ruleset {

template <lattice::Edition E>
IndexSetForDSO<E> ImproveUntil(const DiffSubmodularObj<E>& obj, IndexSetForDSO<E> set, int maxiter,
                               bool parallel) {
  if constexpr (E::kImprovesByLowerBound) {
    return ImproveUntil4MM(obj, std::move(set), maxiter);
  } else {
    return GradientImproveUntil(obj, std::move(set), maxiter, parallel);
  }
}

#define INSTANTIATE(E)                                                                            \
  template IndexSetForDSO<E> ImproveUntil(const DiffSubmodularObj<E>& obj, IndexSetForDSO<E> set, \
                                          int maxiter, bool parallel);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace ruleset
