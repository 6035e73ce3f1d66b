// The inner solvers of gradient improvement. Each takes the modular bounds of one gradient
// record, fsub (an F subgradient) and gsup (a G supergradient), both indexed by item, and
// returns a new draft rule that is good for a simpler objective:
//   - ModMod maximises the modular lower bound Σ_{i in S} (fsub[i] − gsup[i]) exactly;
//   - the Subproblem procedures approximately maximise F(S) − Σ_{i in S} gsup[i], the true F
//     minus a G supergradient, a submodular function that may be negative. They ignore
//     fsub.
// All share one signature (SubproblemProcedure) so that improvement treats them alike; the
// randomised ones draw from random, which the others ignore and may be given null.
// Below, c(i) = gsup[i], ΔF(i | S) is the marginal F gain of adding i to S, and S is
// saturated when HasExcludedAll holds for it: F cannot grow any further.
//
// Coverage edition only, except GainMaxHeap.
//
// Thread-safety: the procedures only read the objective and the gradient lists, so many
// threads may run them at once, each random one with a generator of its own.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "base/random.h"
#include "base/scores.h"
#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"

namespace heuristic {

template <lattice::Edition E>
using SubproblemProcedure = objective::DraftRule<E> (*)(
    const objective::DiffSubmodularObjective<E>& obj, std::span<const double> fsub,
    std::span<const double> gsup, base::Random* random);

// Every item with fsub[i] − gsup[i] > 0, ascending.
template <lattice::Edition E>
objective::DraftRule<E> ModMod(const objective::DiffSubmodularObjective<E>& obj,
                               std::span<const double> fsub, std::span<const double> gsup,
                               base::Random* random);

// Unconstrained distorted greedy over a random order: position i of n adds its item u when
// (1 − 1/n)^(n − i − 1)·ΔF(u | S) − c(u) > 0; stops early once S is saturated.
template <lattice::Edition E>
objective::DraftRule<E> SubproblemUnboundedDistortedGreedy(
    const objective::DiffSubmodularObjective<E>& obj, std::span<const double> fsub,
    std::span<const double> gsup, base::Random* random);

// Randomised double greedy over a random order: each item is added with probability
// add / (add + del), where add is its net gain on the set built so far and del the net gain
// of dropping it from everything not yet rejected (surely when both are 0); stops early
// once the set is saturated.
template <lattice::Edition E>
objective::DraftRule<E> SubproblemDoubleGreedy(const objective::DiffSubmodularObjective<E>& obj,
                                               std::span<const double> fsub,
                                               std::span<const double> gsup, base::Random* random);

// Distorted greedy with a budget of 16 steps: step i adds the first best item by
// 0.9375^(15 − i)·ΔF(u | S) − c(u) when that value is positive.
template <lattice::Edition E>
objective::DraftRule<E> SubproblemDistortedGreedy(const objective::DiffSubmodularObjective<E>& obj,
                                                  std::span<const double> fsub,
                                                  std::span<const double> gsup,
                                                  base::Random* random);

// Random greedy with a budget of 16 steps: each step adds one item drawn uniformly among
// the (at most 16) best with a positive ΔF(u | S) − c(u); stops when none is positive.
template <lattice::Edition E>
objective::DraftRule<E> SubproblemRandomGreedy(const objective::DiffSubmodularObjective<E>& obj,
                                               std::span<const double> fsub,
                                               std::span<const double> gsup, base::Random* random);

// Two disjoint sets grown side by side for up to 32 steps: each step adds the first best
// (bucket, item) pair by ΔF(u | S_b) − c(u) while it is positive. Returns the second set
// only when its F − G is strictly larger.
template <lattice::Edition E>
objective::DraftRule<E> SubproblemTwoSetGreedy(const objective::DiffSubmodularObjective<E>& obj,
                                               std::span<const double> fsub,
                                               std::span<const double> gsup, base::Random* random);

// A max-heap of scored indices by Score (NaN below every number; the order among equal
// scores is not fixed). Used by the rule-pool reselection.
class GainMaxHeap {
 public:
  size_t size() const { return items_.size(); }
  // Heap order: i sorts before j when its score is larger.
  bool Less(size_t i, size_t j) const {
    return base::ScoreGreater(items_[i].score, items_[j].score);
  }
  void Swap(size_t i, size_t j) { std::swap(items_[i], items_[j]); }

  // Inserts x.
  void Push(base::ScoredIdx x);
  // Removes and returns the entry with the largest score. REQUIRES: size() > 0.
  base::ScoredIdx Pop();
  // The entry with the largest score. REQUIRES: size() > 0.
  const base::ScoredIdx& Top() const { return items_.front(); }
  // Changes the top entry's score and restores the heap order.
  void SetTopScore(double score);

 private:
  // Restore the heap order by moving entry j up, respectively entry i down within [0, n).
  void Up(size_t j);
  void Down(size_t i, size_t n);

  base::ScoredIndices items_;
};

}  // namespace heuristic
