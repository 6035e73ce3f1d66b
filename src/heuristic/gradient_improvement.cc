/*
 * Raises the value of a rule set step by step, by solving simpler problems built from bounds on F
 * and G around the current set. Each step fetches a gradient record for the set, turns it into
 * tasks holding spans into that record, solves them in sequence or on several threads, and hands
 * the results to a tracker that keeps the winner. The record must therefore outlive the tasks. The
 * tracker starts from the given set, so a step that finds nothing better returns the same items,
 * which the outer loop takes as its signal to stop.
 */
#include "heuristic/gradient_improvement.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "heuristic/add_and_swap.h"
#include "heuristic/modular_bounds.h"

namespace heuristic {

namespace {

// The local search given to the best non-modular candidate of an improvement step.
constexpr int kTopLocalSearchIter = 64;
// Improve runs every randomised procedure this many times per supergradient.
constexpr int kRandomRepeats = 4;

// Steps 3 to 5 of an improvement step: keeps the best candidate (strictly better wins) and
// the best non-modular one, which gets a local search at the end.
template <lattice::Edition E>
class CandidateTracker {
 public:
  // The given set is the first incumbent, with an empty source name, so candidates of equal or
  // lower value leave the step's result at that set.
  CandidateTracker(const objective::DiffSubmodularObjective<E>& obj,
                   const objective::DraftRule<E>& set)
      : obj_(obj), best_(set), max_(obj.GainAt(set)) {}

  // Runs two separate contests. The non-modular one starts at minus infinity, so its leader may be
  // worse than the set itself: with the set at 5, a greedy candidate at 4 and a ModMod one at 6,
  // best_ is the ModMod set while top_ holds the candidate at 4, which Finish may still lift above
  // 6.
  void Offer(objective::DraftRule<E> candidate, StepProcedure procedure) {
    const double v = obj_.GainAt(candidate);
    if (procedure != StepProcedure::kModMod && v > top_max_) {
      // Copied rather than moved, because the same candidate may also win the overall contest
      // below and is moved from there.
      top_ = candidate;
      top_name_ = StepProcedureName(procedure);
      top_max_ = v;
    }
    if (v > max_) {
      best_ = std::move(candidate);
      src_ = StepProcedureName(procedure);
      max_ = v;
    }
  }

  // Call this once, after the last Offer: it moves the winner and its name out of the tracker.
  Improvement<E> Finish() {
    // top_ is unset when nothing but ModMod was offered. When it holds the same items as the
    // winner, the local search is skipped and the winner stays as it is.
    if (top_ && !top_->Equal(best_)) {
      SwapItemsLocally(obj_, *top_, kTopLocalSearchIter);
      // The search changed *top_ in place, so top_max_ no longer describes it and the value has to
      // be computed again.
      const double v = obj_.GainAt(*top_);
      if (v > max_) {
        best_ = std::move(*top_);
        src_ = top_name_ + " + LocalSearch";
        max_ = v;
      }
    }
    return {std::move(best_), std::move(src_), max_};
  }

 private:
  const objective::DiffSubmodularObjective<E>& obj_;
  objective::DraftRule<E> best_;
  std::string src_;
  double max_;
  std::optional<objective::DraftRule<E>> top_;
  std::string top_name_;
  double top_max_ = -std::numeric_limits<double>::infinity();
};

// Appends the task with G's first, then its second supergradient.
template <lattice::Edition E>
void AddWithBothSups(std::vector<ImproveTask<E>>& tasks,
                     const objective::DiffSubmodularGrads& grads, StepProcedure procedure,
                     std::span<const double> sub = {}) {
  tasks.push_back({procedure, sub, grads.g.sup1});
  tasks.push_back({procedure, sub, grads.g.sup2});
}

}  // namespace

const char* StepProcedureName(StepProcedure procedure) {
  switch (procedure) {
    case StepProcedure::kModMod:
      return "ModMod";
    case StepProcedure::kDistortedGreedy:
      return "SupSubDG";
    case StepProcedure::kTwoSetGreedy:
      return "SupSubSG";
    case StepProcedure::kUnboundedDistortedGreedy:
      return "SupSubUDG";
    case StepProcedure::kRandomGreedy:
      return "SupSubRG";
    case StepProcedure::kDoubleGreedy:
      return "SupSubUSM";
  }
  // Reached when the value matches none of the cases; a new enumerator needs a case both here and
  // in Solve.
  base::InvariantBroken("unknown improvement procedure");
}

// Passes every procedure the same four arguments, so callers need not know which ones use sub or
// random. ParallelImprove passes a null random when randomised procedures are off, which works
// because its list then holds just ModMod and the distorted and two-set greedies.
template <lattice::Edition E>
objective::DraftRule<E> ImproveTask<E>::Solve(const objective::DiffSubmodularObjective<E>& obj,
                                              base::Random* random) const {
  switch (procedure) {
    case StepProcedure::kModMod:
      return ModMod(obj, sub, sup, random);
    case StepProcedure::kDistortedGreedy:
      return SubproblemDistortedGreedy(obj, sub, sup, random);
    case StepProcedure::kTwoSetGreedy:
      return SubproblemTwoSetGreedy(obj, sub, sup, random);
    case StepProcedure::kUnboundedDistortedGreedy:
      return SubproblemUnboundedDistortedGreedy(obj, sub, sup, random);
    case StepProcedure::kRandomGreedy:
      return SubproblemRandomGreedy(obj, sub, sup, random);
    case StepProcedure::kDoubleGreedy:
      return SubproblemDoubleGreedy(obj, sub, sup, random);
  }
  base::InvariantBroken("unknown improvement procedure");
}

// With four F subgradients this gives 3 × 4 × 2 = 24 randomised tasks, 2 distorted greedies and 4
// × 2 = 8 modular steps: 34 in all, or 10 without randomness. The order decides ties, since a
// later candidate has to be strictly better to win.
template <lattice::Edition E>
std::vector<ImproveTask<E>> ImproveTasks(const objective::DiffSubmodularGrads& grads,
                                         bool allow_random) {
  std::vector<ImproveTask<E>> tasks;
  if (allow_random) {
    for (StepProcedure p : {StepProcedure::kUnboundedDistortedGreedy, StepProcedure::kRandomGreedy,
                            StepProcedure::kDoubleGreedy}) {
      for (int r = 0; r < kRandomRepeats; ++r) AddWithBothSups(tasks, grads, p);
    }
  }
  AddWithBothSups(tasks, grads, StepProcedure::kDistortedGreedy);
  // Bound by reference on purpose: the tasks keep spans of sub, and a copy made for the loop would
  // be gone before they are solved.
  for (const std::vector<double>& sub : grads.f.subs) {
    AddWithBothSups(tasks, grads, StepProcedure::kModMod, sub);
  }
  return tasks;
}

// With four F subgradients there are 12 fixed tasks and 6r randomised ones. Up to 41 workers r
// stays at 4, for 36 tasks; with 48 workers r = (48 − 12) / 6 = 6, which gives 12 + 36 = 48 tasks,
// one per worker.
template <lattice::Edition E>
std::vector<ImproveTask<E>> ParallelImproveTasks(const objective::DiffSubmodularGrads& grads,
                                                 bool allow_random, int parallelism) {
  std::vector<ImproveTask<E>> tasks;
  for (const std::vector<double>& sub : grads.f.subs) {
    AddWithBothSups(tasks, grads, StepProcedure::kModMod, sub);
  }
  AddWithBothSups(tasks, grads, StepProcedure::kDistortedGreedy);
  AddWithBothSups(tasks, grads, StepProcedure::kTwoSetGreedy);
  if (allow_random) {
    // More workers get more randomised candidates.
    const int r = std::max(4, (parallelism - 12) / 6);
    for (StepProcedure p : {StepProcedure::kUnboundedDistortedGreedy, StepProcedure::kDoubleGreedy,
                            StepProcedure::kRandomGreedy}) {
      for (const std::vector<double>* sup : {&grads.g.sup1, &grads.g.sup2}) {
        for (int i = 0; i < r; ++i) tasks.push_back({p, {}, *sup});
      }
    }
  }
  return tasks;
}

template <lattice::Edition E>
Improvement<E> Improve(const objective::DiffSubmodularObjective<E>& obj,
                       const objective::DraftRule<E>& set) {
  // Holding the shared pointer for the whole step keeps the vectors alive that the tasks' spans
  // point into.
  const std::shared_ptr<const objective::DiffSubmodularGrads> grads = GradientsAt(obj, set, false);
  CandidateTracker<E> tracker(obj, set);
  for (const ImproveTask<E>& t : ImproveTasks<E>(*grads, obj.limits().allow_random)) {
    // All tasks draw from the one generator of the objective, so changing the order of the list
    // also changes which draws each randomised task gets.
    tracker.Offer(t.Solve(obj, obj.limits().random), t.procedure);
  }
  Improvement<E> result = tracker.Finish();
  if (!result.set.Equal(set)) {
    base::Logf("---***> [Improve] max={} src={}\n", base::FourDecimal(result.value), result.src);
  }
  return result;
}

template <lattice::Edition E>
Improvement<E> ParallelImprove(const objective::DiffSubmodularObjective<E>& obj,
                               const objective::DraftRule<E>& set) {
  const std::shared_ptr<const objective::DiffSubmodularGrads> grads = GradientsAt(obj, set, true);
  const std::vector<ImproveTask<E>> tasks =
      ParallelImproveTasks<E>(*grads, obj.limits().allow_random, obj.limits().parallelism);
  // The subproblem greedies, listed after the modular steps, take many times as long: run
  // from the end of the list, they start first and the short steps fill in the threads'
  // last moments. The candidates are offered in the list's order all the same.
  const int n = static_cast<int>(tasks.size());
  // Sized before the threads start, so that each task writes to a slot of its own and no lock is
  // needed.
  std::vector<objective::DraftRule<E>> found(n);
  // Each task draws from a generator of its own, so that the draws do not depend on which
  // thread runs which task; without randomised tasks there is nothing to draw.
  std::vector<base::Random> draws = obj.limits().allow_random ? obj.limits().random->Split(n)
                                                              : std::vector<base::Random>();
  // Index k counts from the end of the list: with 36 tasks, k = 0 solves task 35, a randomised
  // greedy, and k = 35 solves task 0, a modular step. The result and the generator use the same
  // reversed index as the task.
  base::ParallelFor(n, obj.limits().parallelism, [&](int k) {
    const ImproveTask<E>& task = tasks[n - 1 - k];
    found[n - 1 - k] = task.Solve(obj, draws.empty() ? nullptr : &draws[n - 1 - k]);
  });
  // The tracker has no locking, so it is filled here on the calling thread after the parallel
  // loop. Ties therefore depend on the position in the list and not on which task finished first.
  CandidateTracker<E> tracker(obj, set);
  for (size_t i = 0; i < tasks.size(); ++i) tracker.Offer(std::move(found[i]), tasks[i].procedure);

  Improvement<E> result = tracker.Finish();
  if (!result.set.Equal(set)) {
    base::Logf("---|||> [ParallelImprove] itemset={} obj={} src={}\n",
               base::BracketedIds(result.set.Itemset()), base::FourDecimal(result.value),
               result.src);
  }
  return result;
}

// A step returns other items only if their value is strictly higher, so the loop cannot cycle
// between sets. The time limit is checked between steps, so a step under way is completed; with
// maxiter 0 or no time left the set comes back unchanged.
template <lattice::Edition E>
objective::DraftRule<E> GradientImproveUntil(const objective::DiffSubmodularObjective<E>& obj,
                                             objective::DraftRule<E> set, int maxiter,
                                             bool parallel) {
  for (int iter = 0; iter < maxiter && !obj.TimeUp(); ++iter) {
    objective::DraftRule<E> best = parallel ? ParallelImprove(obj, set).set : Improve(obj, set).set;
    if (best.Equal(set)) break;
    set = std::move(best);
  }
  return set;
}

// The templates are defined in this source file, so other translation units can link only against
// the instantiations listed here. A new public template needs an entry too.
#define INSTANTIATE(E)                                                                            \
  template struct ImproveTask<E>;                                                                 \
  template std::vector<ImproveTask<E>> ImproveTasks(const objective::DiffSubmodularGrads& grads,  \
                                                    bool allowRandom);                            \
  template std::vector<ImproveTask<E>> ParallelImproveTasks(                                      \
      const objective::DiffSubmodularGrads& grads, bool allowRandom, int parallelism);            \
  template Improvement<E> Improve(const objective::DiffSubmodularObjective<E>& obj,               \
                                  const objective::DraftRule<E>& set);                            \
  template Improvement<E> ParallelImprove(const objective::DiffSubmodularObjective<E>& obj,       \
                                          const objective::DraftRule<E>& set);                    \
  template objective::DraftRule<E> GradientImproveUntil(                                          \
      const objective::DiffSubmodularObjective<E>& obj, objective::DraftRule<E> set, int maxiter, \
      bool parallel);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace heuristic
