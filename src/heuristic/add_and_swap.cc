/*
 * Climbs on F − G over single items: greedy additions run until no item gains, then sweeps change
 * one member at a time. Every change goes straight into the caller's draft rule, and a removal
 * sends control back to the greedy additions, so a freed place can be filled again.
 */
#include "heuristic/add_and_swap.h"

#include <vector>

#include "base/bitset.h"

namespace heuristic {

template <lattice::Edition E>
void AddItemsGreedily(const objective::DiffSubmodularObjective<E>& obj,
                      objective::DraftRule<E>& set) {
  for (;;) {
    objective::FirstBest best;
    obj.GainsOn(set, [&](int i, double f, double g) { best.Offer(i, f - g); });
    // The negated test also stops on a NaN gain, and a gain of exactly 0 adds nothing, so the loop
    // cannot cycle on neutral items.
    if (best.item < 0 || !(best.value > 0)) return;
    set.Add(best.item);
  }
}

template <lattice::Edition E>
void SwapItemsLocally(const objective::DiffSubmodularObjective<E>& obj,
                      objective::DraftRule<E>& set, int maxiter) {
  AddItemsGreedily(obj, set);
  for (int iter = 0; iter < maxiter; ++iter) {
    set.SortItemsetByGain(false);
    // Taken once per sweep, which is enough because the sweep ends at its first change.
    const base::DenseBitSet mask = set.MakeMask();
    // The first member whose best replacement (itself or any non-member) is another item,
    // or who gains nothing at its place, is changed and ends the sweep.
    const bool changed =
        obj.IterateOthers(set, [&](int p, int i, const objective::MarginalGains<E>& marginal) {
          const std::vector<int> candidates = mask.ClearPositionsAnd(i);
          const std::vector<lattice::GainPair> gains =
              marginal.OfEach(candidates, obj.limits().parallelism);
          objective::FirstBest best;
          for (size_t t = 0; t < candidates.size(); ++t) {
            best.Offer(candidates[t], gains[t].f - gains[t].g);
          }
          // With gains of 0.2 for the member and 0.5 for item 7, item 7 takes the place; with none
          // above 0 the place is marked −1.
          if (!(best.value > 0)) {
            set.Replace(p, -1);
            return true;
          }
          if (best.item == i) return false;
          set.Replace(p, best.item);
          return true;
        });
    if (!changed) break;
    // Clean must drop the −1 places before the set is used again.
    if (set.Clean()) AddItemsGreedily(obj, set);
  }
}

#define INSTANTIATE(E)                                                             \
  template void AddItemsGreedily(const objective::DiffSubmodularObjective<E>& obj, \
                                 objective::DraftRule<E>& set);                    \
  template void SwapItemsLocally(const objective::DiffSubmodularObjective<E>& obj, \
                                 objective::DraftRule<E>& set, int maxiter);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace heuristic
