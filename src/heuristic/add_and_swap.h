// The plain add-and-swap heuristics over a draft rule's items: greedy additions while they
// gain, then sweeps that replace or remove one member at a time. Both editions run them (the
// F1 edition with its log gains).
//
// Thread-safety: the objective is shared read-only; the set is used by the call alone. The
// gains of each sweep are counted on the objective's threads, joined before the call returns.
#pragma once

#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"

namespace heuristic {

// Adds, while positive, the item not in set with the largest f − g of GainsOn (the first
// such item on ties).
template <lattice::Edition E>
void AddItemsGreedily(const objective::DiffSubmodularObjective<E>& obj,
                      objective::DraftRule<E>& set);

// AddItemsGreedily, then up to maxiter sweeps over the members, weakest first: the first member
// whose best replacement (itself or any non-member, first maximum wins) differs from it is
// replaced, or removed when no replacement gains; after a removal AddItemsGreedily refills.
template <lattice::Edition E>
void SwapItemsLocally(const objective::DiffSubmodularObjective<E>& obj,
                      objective::DraftRule<E>& set, int maxiter);

}  // namespace heuristic
