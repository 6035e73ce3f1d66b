// The modular bounds of a draft rule S for F − G, each tight at S: F from below by four
// modular subgradients (one per ordering of the items), G from above by two modular
// supergradients. A set's record is computed once and then served from the objective's
// GradientCache.
//
// Coverage edition only: the F1 edition improves from lower bounds instead (lower_bound.h).
//
// Thread-safety: the objective is shared read-only; ParallelSubgradients starts its threads
// and joins them before returning.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"
#include "objective/gradient_record.h"

namespace heuristic {

// An ordering of all n items.
using Ordering = std::vector<int>;

// One F and one G subgradient per ordering, in the orderings' order.
struct SubGradients {
  std::vector<std::vector<double>> f;
  std::vector<std::vector<double>> g;
};

// The gradient record of set, computed once per set (keyed by its sorted indices) and then
// served from the objective's cache: the supergradients and orderings of GradientOrderings, and
// the subgradients along those orderings (with parallel, one thread per ordering).
template <lattice::Edition E>
std::shared_ptr<const objective::DiffSubmodularGrads> GradientsAt(
    const objective::DiffSubmodularObjective<E>& obj, const objective::DraftRule<E>& set,
    bool parallel);

// The first half of GradientsAt: fills the supergradients of grads and returns the four
// orderings. Each puts the members of S first, then the other items; within each group
// items ascend by −(f / g), −(f − g), −f and g respectively, (f, g) being the gains toward
// S for members and the gains of adding for the others. Scores sort NaN-safely: an item
// with f = g = 0 has a NaN ratio and still takes a place.
template <lattice::Edition E>
std::vector<Ordering> GradientOrderings(const objective::DiffSubmodularObjective<E>& obj,
                                        const objective::DraftRule<E>& set,
                                        objective::DiffSubmodularGrads& grads);

template <lattice::Edition E>
SubGradients Subgradients(const objective::DiffSubmodularObjective<E>& obj,
                          std::span<const Ordering> perms);
// The same result, one thread per ordering.
template <lattice::Edition E>
SubGradients ParallelSubgradients(const objective::DiffSubmodularObjective<E>& obj,
                                  std::span<const Ordering> perms);

}  // namespace heuristic
