// DiffSubmodularObjective: one rule's choice of features seen as maximising F(S) − G(S) over sets
// S of items, where item i is the i-th candidate feature of a dataset and F and G are
// monotone submodular. The heuristic rule construction, gradient improvement and cache
// warming are all built from the gains defined here.
//
// The objective E says how (the members under "The heuristic's gains" of
// lattice/coverage.h and lattice/f1.h); this class only counts the weights its formulas
// read. A draft rule keeps its parts (DraftRule::exclude) either as the records it
// leaves out, E(S), those lacking some feature of S (E::kHeuristicKeepsCoverage false), or
// as its coverage C(S), those carrying every feature of S (C of the empty set is
// Dataset::parts()). E::HeuristicF and E::HeuristicG give the gains of a change of those parts
// from the weights before it to those after; F(S) − G(S), from the empty set's parts to
// S's, is the gain of the rule S over a rule covering the whole dataset:
//   coverage: F(S) = beta_neg·w(E(S).neg) + beta_diverse·w(E(S).pox),
//             G(S) = beta_pos·w(E(S).pos) + beta_complex·|S|  (additive: before is not read);
//   F1:       F = ln(w(before.pos) + w(before.neg) + data_pos) − ln(w(now.pos) + w(now.neg)
//             + data_pos), G = beta_pos·(ln max(w(before.pos), 0.1) − ln max(w(now.pos), 0.1)).
// The reusable gain lists hold what E::ListGainsAlone and E::ListGainsToward give: the true
// gains (coverage), or the modular quantities of the lower bound (F1: the positive weight
// and the covered weight an item removes).
//
// Every gain is one bitmap difference (a set kept as its coverage: intersection) plus
// weighted sizes, and counts without materialising the difference whenever the result
// bitmap is not needed.
//
// Thread-safety: built by one thread (construction and ComputeReusableStats), then shared as
// DiffSubmodularObjectivePtr and read by many threads at once; the only mutable state, the
// gradient cache (GradientCache), has its own lock.
#pragma once

#include <absl/functional/function_ref.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/random.h"
#include "base/scores.h"
#include "lattice/conditional_dataset.h"
#include "lattice/parts.h"
#include "lattice/weights.h"
#include "objective/dense_parts.h"
#include "objective/draft_rule.h"
#include "objective/gradient_cache.h"
#include "objective/params.h"

namespace objective {

using lattice::GainPair;

// The first item offered with the largest value, under the NaN-safe score order (NaN
// below every number); Item is −1 until something is offered.
struct FirstBest {
  int item = -1;
  double value = 0;

  void Offer(int candidate, double score) {
    if (item < 0 || base::ScoreGreater(score, value)) {
      item = candidate;
      value = score;
    }
  }
};

// What the heuristic procedures over one objective may use.
struct HeuristicLimits {
  int max_length = 0;         // length limit of the exact search inside the heuristic
  int parallelism = 1;        // worker threads of the parallel procedures
  bool allow_random = false;  // the randomised procedures may run
  // What they draw from, the learning's generator; needed when allow_random is set.
  base::Random* random = nullptr;
  // When the improvement steps stop, keeping the best set found so far.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // When set by another thread, they stop as at the deadline; null: never.
  const std::atomic<bool>* interrupt = nullptr;
};

// fn(item, f, g) of the gain enumerations; item is an item index, never a position.
using GainCallback = absl::FunctionRef<void(int item, double f, double g)>;

template <lattice::Edition E>
class DiffSubmodularObjective;
template <lattice::Edition E>
using DiffSubmodularObjectivePtr = std::unique_ptr<DiffSubmodularObjective<E>>;

template <lattice::Edition E>
class MarginalGains;

template <lattice::Edition E>
class DiffSubmodularObjective {
 public:
  // Draft rules point at their objective, so it neither copies nor moves.
  DiffSubmodularObjective(const DiffSubmodularObjective<E>&) = delete;
  DiffSubmodularObjective<E>& operator=(const DiffSubmodularObjective<E>&) = delete;

  // The dataset whose candidate features are the items.
  const lattice::DatasetPtr<E>& dataset() const { return dataset_; }
  const ObjectiveParams<E>& params() const { return params_; }
  // What the heuristic procedures over this objective may use.
  const HeuristicLimits& limits() const { return limits_; }

  // A new objective with the same params and limits over Dataset::Project(indices): its
  // item k is this objective's item indices[k] (same feature bitmaps). When this objective
  // has gain lists, the gains alone are copied and those toward the universe computed anew;
  // otherwise it has no gain lists.
  DiffSubmodularObjectivePtr<E> RestrictOn(std::span<const int> indices) const;
  // Makes the randomised procedures over this objective draw from random: a sub-objective
  // that one task of a parallel loop owns draws from that task's generator.
  void DrawFrom(base::Random* random) { limits_.random = random; }

  // Lists the reusable gains of every item (see ListedGainAlone and
  // ListedGainTowardUniverse). Called once, by the thread that made the objective, before it
  // is shared.
  void ComputeReusableStats();
  // True once the gains are listed (ComputeReusableStats, or RestrictOn of a listed
  // objective).
  bool HasGainLists() const { return gains_listed_; }
  // The listed E::ListGainsAlone of item (coverage: F({i}), G({i}); F1: the positive (f)
  // and covered (g) weight item i removes on its own). REQUIRES: HasGainLists().
  GainPair ListedGainAlone(int item) const {
    return {f_gains_on_empty_[item], g_gains_on_empty_[item]};
  }
  // The listed E::ListGainsToward of item toward V, every item (coverage: F(V) − F(V without
  // i), G(V) − G(V without i); F1: the positive and covered weight item i removes from the
  // coverage of all other items). REQUIRES: HasGainLists().
  GainPair ListedGainTowardUniverse(int item) const {
    return {f_gains_to_whole_[item], g_gains_to_whole_[item]};
  }

  // F(S) − G(S) of a draft rule, from its parts and those of the empty set.
  double GainAt(const DraftRule<E>& set) const;
  // F(S) and G(S) of a draft rule.
  GainPair GainsAt(const DraftRule<E>& set) const;
  // True once the deadline of the heuristic procedures has passed or they were interrupted.
  bool TimeUp() const {
    return std::chrono::steady_clock::now() > limits_.deadline ||
           (limits_.interrupt != nullptr && limits_.interrupt->load(std::memory_order_relaxed));
  }
  // n, the number of items.
  int GroundSetSize() const { return static_cast<int>(features_.size()); }
  // The records of item's feature, shared with the dataset.
  const lattice::Parts<E>& FeatureOf(int item) const { return features_[item]; }
  // What taking item in changes a draft rule's parts by: Dataset::parts() minus the item's
  // feature (a set kept as its coverage: the feature itself). Made on each call, since
  // keeping every item's would cost about as much as the dataset's own bitmaps.
  lattice::Parts<E> ComplementOf(int item) const;
  // True when no item can raise F any further: for each pair of classes of
  // E::kSaturatedWhen, set.exclude() holds as many records of the first as Dataset::parts() of
  // the second (coverage: every Neg and Pox left out; F1: the coverage holds only the
  // negatives of Dataset::parts().nex and every positive). Record counts are compared, not
  // weights.
  bool HasExcludedAll(const DraftRule<E>& set) const;

  // Every item ascending: E::ListGainsAlone of the item's parts (coverage: F({i}), G({i})).
  void GainsOnEmptySet(GainCallback fn) const;
  // Every item not in set, ascending: F(S with i) − F(S), G(S with i) − G(S).
  void GainsOn(const DraftRule<E>& set, GainCallback fn) const;
  // Every item of set, in the set's order: E::ListGainsToward from the parts of S without
  // i to those of S (coverage: F(S) − F(S without i), G(S) − G(S without i)). The set must
  // hold no negative entries.
  void GainsToward(const DraftRule<E>& set, GainCallback fn) const;
  // GainsToward of the set of every item in ascending order.
  void GainsTowardUniverse(GainCallback fn) const;
  // For every entry p of items (item indices, none negative), in their order, the weights of
  // the given members of E(S without p) (a set kept as its coverage: C(S without p)), S
  // being the set of items: what a rule of the other entries leaves out (covers). Counted
  // on the dense copies, on the objective's threads.
  std::vector<lattice::SumWeights64<E>> WeighWithoutEach(std::span<const int> items,
                                                         std::span<const int> members) const;
  // For each entry p of set in order (no negative entries), f(p, item, others): the
  // marginal gains with respect to the set of the other entries. Returns true as soon as f
  // does, false after the last entry; a callback that changes the set must return true.
  using OthersCallback =
      absl::FunctionRef<bool(int position, int item, const MarginalGains<E>& others)>;
  bool IterateOthers(const DraftRule<E>& set, OthersCallback f) const;

  // The gradient record cached under key, or null (see GradientCache).
  std::shared_ptr<const DiffSubmodularGrads> CachedGrads(const std::vector<int>& key) const {
    return grads_cache_.Find(key);
  }
  // Stores a record under key; a later equal record replaces an earlier one.
  void CacheGrads(const std::vector<int>& key,
                  std::shared_ptr<const DiffSubmodularGrads> grads) const {
    grads_cache_.Store(key, std::move(grads));
  }

  // The record weights of Dataset as a span (empty: one per record).
  std::span<const float> Weights() const { return dataset_->WeightSpan(); }

 private:
  template <lattice::Edition F>
  friend DiffSubmodularObjectivePtr<F> MakeDiffSubmodularObjective(lattice::DatasetPtr<F> dataset,
                                                                   const ObjectiveParams<F>& params,
                                                                   const HeuristicLimits& limits);
  friend class MarginalGains<E>;

  // Made only by MakeDiffSubmodularObjective and RestrictOn, which fill every member.
  DiffSubmodularObjective() = default;

  // The two halves of ComputeReusableStats.
  void ComputeGainsOnEmptySet();
  void ComputeGainsTowardUniverse();

  // The objective's gains of a change of a set's parts from weights before to now (only
  // the members they read need to be filled).
  GainPair GainsOf(const lattice::SumWeights64<E>& now, const lattice::SumWeights64<E>& before,
                   int size) const;

  // The leave-one-out sets of items' features, over the given members, made on the
  // objective's threads.
  LeaveOneOut<E> LeaveOneOutOf(std::span<const int> items, std::span<const int> members) const;

  // Weighted sizes of the members a gain reads, of parts and of a \ b.
  lattice::SumWeights64<E> Weigh(const lattice::Parts<E>& parts) const;
  lattice::SumWeights64<E> WeighAndNot(const lattice::Parts<E>& a, const lattice::Parts<E>& b,
                                       std::span<const int> members) const;

  lattice::DatasetPtr<E> dataset_;
  ObjectiveParams<E> params_;
  HeuristicLimits limits_;
  // The reusable gains, all empty or, once gains_listed_, all of length n (see
  // ListedGainAlone and ListedGainTowardUniverse).
  bool gains_listed_ = false;
  std::vector<double> f_gains_to_whole_;
  std::vector<double> f_gains_on_empty_;
  std::vector<double> g_gains_to_whole_;
  std::vector<double> g_gains_on_empty_;
  // Per item, the records of its feature (shared with the dataset and with restricted
  // objectives).
  std::vector<lattice::Parts<E>> features_;
  // The features again as dense sets of one frame, which MarginalGains counts against a
  // dense copy of a draft rule's coverage; shared with restricted objectives.
  std::shared_ptr<const DenseFrame<E>> frame_;
  std::vector<std::shared_ptr<const DenseParts<E>>> dense_features_;
  // The weights of the empty set's parts (see E::kHeuristicKeepsCoverage), which F(S) and
  // G(S) are counted from.
  lattice::SumWeights64<E> empty_weights_;

  // The only state that changes once the objective is shared; it has its own lock.
  mutable GradientCache grads_cache_;
};

// A new objective over the dataset's candidate features, with the given limits, an empty
// gradient cache and no gain lists yet (call ComputeReusableStats).
template <lattice::Edition E>
DiffSubmodularObjectivePtr<E> MakeDiffSubmodularObjective(lattice::DatasetPtr<E> dataset,
                                                          const ObjectiveParams<E>& params,
                                                          const HeuristicLimits& limits);

// The marginal gains of single items with respect to one set, given the set's parts excl:
// F(S with i) − F(S), G(S with i) − G(S). For a set kept as what it leaves out, the gains
// of the records ComplementOf(i) newly leaves out, ComplementOf(i) minus excl, with size 1;
// for a set kept as its coverage, those of the change from excl to ComplementOf(i) ∩ excl.
// Either is counted from dense copies of the set's coverage and of item i's feature: the
// coverage less the feature, or the coverage within the feature. Nothing is materialised;
// the set can grow in place. Keeps a reference: obj must outlive it.
template <lattice::Edition E>
class MarginalGains {
 public:
  MarginalGains(const DiffSubmodularObjective<E>& obj, const lattice::Parts<E>& excl);
  // The same, given the set's coverage as dense copies of its gain members.
  MarginalGains(const DiffSubmodularObjective<E>& obj, DenseParts<E> coverage);

  GainPair Of(int item) const;
  // Of and WeightsOf of each of items, in their order, one task per item on up to `threads`
  // threads: each counts its own feature against the same dense copy, which no task
  // changes.
  std::vector<GainPair> OfEach(std::span<const int> items, int threads) const;
  std::vector<lattice::SumWeights64<E>> WeightsOfEach(std::span<const int> items,
                                                      int threads) const;
  // Of(item).f, weighing only what F reads.
  double FOf(int item) const;
  // The weights Of reads: of the gain members of ComplementOf(item) minus excl (a set kept
  // as its coverage: intersected with excl).
  lattice::SumWeights64<E> WeightsOf(int item) const;
  // The set takes item in: its coverage intersects the item's feature (excl unites with
  // the item's complement).
  void Include(int item);

 private:
  // WeightsOf for the given members only.
  lattice::SumWeights64<E> WeightsOf(int item, std::span<const int> members) const;

  // The threads worth counting items' gains on, of at most `threads`.
  int ThreadsFor(std::span<const int> items, int threads) const;

  // Weighs the coverage when the gains read the state before a change (a set kept as its
  // coverage).
  void WeighCoverage();

  const DiffSubmodularObjective<E>& obj_;
  DenseParts<E> coverage_;                     // the set's coverage: Dataset::parts() less excl
  lattice::SumWeights64<E> coverage_weights_;  // the weights of coverage_, when read
};

}  // namespace objective
