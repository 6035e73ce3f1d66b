// Gradient improvement of a draft rule S for F − G: each combination of the modular bounds
// of modular_bounds.h is solved by a procedure of subproblem.h, the best result wins, and the
// best non-modular result also gets a local search (SwapItemsLocally).
//
// Coverage edition only: the F1 edition improves from lower bounds instead (lower_bound.h).
//
// Thread-safety: the objective and the gradient records are shared read-only; the sets a
// call receives are used by that call alone. ParallelImprove starts its threads and joins
// them before returning.
#pragma once

#include <span>
#include <vector>

#include "heuristic/improvement.h"
#include "heuristic/subproblem.h"
#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"
#include "objective/gradient_record.h"

namespace heuristic {

// The procedures an improvement step takes its candidates from: ModMod and the greedies of
// subproblem.h.
enum class StepProcedure {
  kModMod,
  kDistortedGreedy,
  kTwoSetGreedy,
  kUnboundedDistortedGreedy,
  kRandomGreedy,
  kDoubleGreedy,
};

// The name the log gives the procedure's candidates: "ModMod", "SupSubDG", "SupSubSG",
// "SupSubUDG", "SupSubRG" and "SupSubUSM" in the enum's order.
const char* StepProcedureName(StepProcedure procedure);

// One candidate of an improvement step: a procedure with its bounds. Sub is empty for the
// Subproblem procedures, which ignore it. The spans point into a gradient record.
template <lattice::Edition E>
struct ImproveTask {
  StepProcedure procedure;
  std::span<const double> sub;
  std::span<const double> sup;

  // The set the procedure finds with these bounds; a randomised procedure draws from random.
  objective::DraftRule<E> Solve(const objective::DiffSubmodularObjective<E>& obj,
                                base::Random* random) const;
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

// One improvement step over the candidates of ImproveTasks, computed one after another.
// A candidate must be strictly better to win, so the earliest of equal candidates stays;
// the best non-ModMod candidate also gets SwapItemsLocally(…, 64) when it differs from the
// winner. set itself is not changed.
template <lattice::Edition E>
Improvement<E> Improve(const objective::DiffSubmodularObjective<E>& obj,
                       const objective::DraftRule<E>& set);
// The same over the candidates of ParallelImproveTasks, run by obj.limits().parallelism threads;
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

}  // namespace heuristic
