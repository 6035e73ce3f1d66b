// Gradient improvement of a draft rule S for F − G: F is bounded from below by modular
// subgradients (one per ordering of the items) and G from above by two modular
// supergradients, all tight at S; each combination is solved by a procedure of
// heuristic/subproblem.h, the best result wins, and the best non-modular result also gets a
// local search. AddItemsGreedily and SwapItemsLocally are the plain add-and-swap heuristics.
//
// Coverage edition: all of it. F1 edition: only AddItemsGreedily and SwapItemsLocally (with its log
// gains); its improvement works from lower bounds instead.
//
// Thread-safety: the objective and the gradient records are shared read-only; the sets a
// call receives are used by that call alone. ParallelImprove and ParallelSubgradients start
// their threads and join them before returning.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "heuristic/subproblem.h"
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

// One candidate of an improvement step: a procedure with its bounds. Sub is empty for the
// Subproblem procedures, which ignore it. The spans point into a gradient record.
template <lattice::Edition E>
struct ImproveTask {
  const char* name;
  SubproblemProcedure<E> procedure;
  std::span<const double> sub;
  std::span<const double> sup;
};

// The candidates of Improve, in order: with allowRandom 4 × (SubproblemUnboundedDistortedGreedy
// with G's Sup1, then Sup2), the same for SubproblemRandomGreedy, then for SubproblemDoubleGreedy;
// then SubproblemDistortedGreedy with Sup1 and Sup2; then for each F subgradient ModMod with it and
// Sup1, then Sup2.
template <lattice::Edition E>
std::vector<ImproveTask<E>> ImproveTasks(const objective::DiffSubmodularGrads& grads,
                                         bool allow_random);
// The candidates of ParallelImprove, in order: the eight ModMod, SubproblemDistortedGreedy and
// SubproblemTwoSetGreedy with Sup1 then Sup2, and with allowRandom r = max(4, (parallelism − 12) /
// 6) times each of SubproblemUnboundedDistortedGreedy, SubproblemDoubleGreedy,
// SubproblemRandomGreedy with Sup1, then r times with Sup2.
template <lattice::Edition E>
std::vector<ImproveTask<E>> ParallelImproveTasks(const objective::DiffSubmodularGrads& grads,
                                                 bool allow_random, int parallelism);

// The result of an improvement step: the best set, the name of the procedure that made it
// (empty when it is the given set) and its F − G.
template <lattice::Edition E>
struct Improvement {
  objective::DraftRule<E> set;
  std::string src;
  double value = 0;
};

// One improvement step over the candidates of ImproveTasks, computed one after another.
// A candidate must be strictly better to win, so the earliest of equal candidates stays;
// the best non-ModMod candidate also gets SwapItemsLocally(…, 64) when it differs from the
// winner. set itself is not changed.
template <lattice::Edition E>
Improvement<E> Improve(const objective::DiffSubmodularObjective<E>& obj,
                       const objective::DraftRule<E>& set);
// The same over the candidates of ParallelImproveTasks, run by obj.parallelism threads;
// among equal candidates the first to arrive wins.
template <lattice::Edition E>
Improvement<E> ParallelImprove(const objective::DiffSubmodularObjective<E>& obj,
                               const objective::DraftRule<E>& set);

// Up to maxiter improvement steps (Improve, or ParallelImprove when parallel), until a step
// keeps the same items. ImproveUntil (improvement.h) runs it for the objectives that
// improve by subgradients.
template <lattice::Edition E>
objective::DraftRule<E> GradientImproveUntil(const objective::DiffSubmodularObjective<E>& obj,
                                             objective::DraftRule<E> set, int maxiter,
                                             bool parallel);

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
