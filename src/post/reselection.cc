/*
 * Maps a reselection value to its log label and, for a given edition, to the function that carries
 * it out. Post refinement queues these values, calls the function for each task and attaches the
 * label to the winning result. A new procedure needs a case in both switches.
 */
#include "post/reselection.h"

#include "base/log.h"

namespace post {

const char* ReselectionName(Reselection procedure) {
  switch (procedure) {
    case Reselection::kDistortedGreedy:
      return "PostDG";
    case Reselection::kCostScaledGreedy:
      return "PostCSG";
    case Reselection::kGreedyRatio:
      return "PostGreedyRatio";
    case Reselection::kTwoSetGreedy:
      return "PostSG";
    case Reselection::kUnboundedDistortedGreedy:
      return "PostUDG";
    case Reselection::kDoubleGreedy:
      return "PostUSM";
    case Reselection::kRandomGreedy:
      return "PostRG";
  }
  // Every enumerator returns above, so only a value outside the enum gets here.
  base::InvariantBroken("unknown reselection procedure");
}

// The edition is a template parameter while the procedure is a run-time value, so the switch picks
// among functions already instantiated for E, all sharing one signature.
template <lattice::Edition E>
ReselectionProcedure<E> ReselectionFunction(Reselection procedure) {
  switch (procedure) {
    case Reselection::kDistortedGreedy:
      return ReselectByDistortedGreedy<E>;
    case Reselection::kCostScaledGreedy:
      return ReselectByCostScaledGreedy<E>;
    case Reselection::kGreedyRatio:
      return ReselectByGreedyRatio<E>;
    case Reselection::kTwoSetGreedy:
      return ReselectByTwoSetGreedy<E>;
    case Reselection::kUnboundedDistortedGreedy:
      return ReselectByUnboundedDistortedGreedy<E>;
    case Reselection::kDoubleGreedy:
      return ReselectByDoubleGreedy<E>;
    case Reselection::kRandomGreedy:
      return ReselectByRandomGreedy<E>;
  }
  base::InvariantBroken("unknown reselection procedure");
}

#define INSTANTIATE(E) template ReselectionProcedure<E> ReselectionFunction(Reselection procedure);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace post
