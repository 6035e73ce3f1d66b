// DiffSubmodularObj: one rule's choice of features seen as maximising F(S) − G(S) over sets
// S of items, where item i is the i-th candidate feature of a dataset and F and G are
// monotone submodular. The heuristic rule construction, gradient improvement and cache
// warming are all built from the gains defined here.
//
// Coverage edition. With E(S) the exclusion parts of S (the records lacking some feature
// of S; IndexSetForDSO keeps them in Exclude) and w the weighted size:
//   F(S) = BetaNeg·w(E(S).neg) + BetaDiverse·w(E(S).pox)
//   G(S) = BetaPos·w(E(S).pos) + BetaComplex·|S|
// so F(S) − G(S) = EvalAt(covered parts of S, |S|) − EvalAt(Dataset.parts, 0): the gain of
// the rule S over a rule covering the whole dataset. Nex is never read.
//
// F1 edition. Index sets keep the coverage C(S) instead (C of the empty set is
// Dataset.parts), and gains compare a coverage `parts` with the coverage `old` before the
// change:
//   F = ln(w(old.pos) + w(old.neg) + DataPos) − ln(w(parts.pos) + w(parts.neg) + DataPos)
//   G = BetaPos·(ln max(w(old.pos), 0.1) − ln max(w(parts.pos), 0.1))
// so F − G with parts = C(S), old = Dataset.parts is EvalAt(C(S)) − EvalAt(Dataset.parts).
// Its reusable gain lists hold the modular "4MM" quantities instead: the positive weight
// and the covered weight an item removes.
//
// Every gain is one bitmap difference (F1 edition: intersection) plus weighted sizes, and
// counts without materialising the difference whenever the result bitmap is not needed.
//
// Thread-safety: built by one thread (construction and Compute* calls), then shared as
// DiffSubmodularObjPtr and read by many threads at once; the only mutable state, the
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

#include "base/scores.h"
#include "lattice/conditional_dataset.h"
#include "lattice/parts.h"
#include "lattice/weights.h"
#include "objective/dense_parts.h"
#include "objective/gradient_cache.h"
#include "objective/index_set.h"
#include "objective/params.h"

namespace ruleset {

// The F gain and the G gain of one change.
struct GainPair {
  double f = 0;
  double g = 0;
};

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
  // When the improvement steps stop, keeping the best set found so far.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // When set by another thread, they stop as at the deadline; null: never.
  const std::atomic<bool>* interrupt = nullptr;
};

// fn(item, f, g) of the gain enumerations; item is an item index, never a position.
using GainCallback = absl::FunctionRef<void(int item, double f, double g)>;

template <lattice::Edition E>
class DiffSubmodularObj;
template <lattice::Edition E>
using DiffSubmodularObjPtr = std::shared_ptr<DiffSubmodularObj<E>>;

template <lattice::Edition E>
class MarginalGains;

template <lattice::Edition E>
class DiffSubmodularObj : public std::enable_shared_from_this<DiffSubmodularObj<E>> {
  // Only this class and its factory can make one (an explicit constructor keeps `{}` out).
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Built only through NewDiffSubmodularObj and RestrictOn, so that index sets can share
  // ownership of their objective.
  explicit DiffSubmodularObj(Passkey) {}
  DiffSubmodularObj(const DiffSubmodularObj<E>&) = delete;
  DiffSubmodularObj<E>& operator=(const DiffSubmodularObj<E>&) = delete;

  lattice::DatasetPtr<E> dataset;
  ObjParams<E> params;
  // Per item: Dataset.parts minus the item's feature parts (F1 edition: Dataset.parts
  // intersected with them, the item's coverage: the feature parts themselves, shared with
  // the dataset). Shared with restricted objectives.
  std::vector<lattice::Parts<E>> complements;
  int max_length = 0;   // length limit of the exact search inside the heuristic
  int parallelism = 1;  // worker threads of the parallel procedures
  bool allow_random = false;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  const std::atomic<bool>* interrupt = nullptr;
  // The reusable gains, all empty or all of length n, filled once right after construction:
  // F(V) − F(V without i), F({i}), G(V) − G(V without i), G({i}) (V every item). F1
  // edition: the positive (f) and covered (g) weight item i removes from the coverage of
  // all other items, respectively on its own.
  std::vector<double> f_gains_to_whole;
  std::vector<double> f_gains_on_empty;
  std::vector<double> g_gains_to_whole;
  std::vector<double> g_gains_on_empty;

  // A new objective with the same Params, MaxLength, Parallelism and AllowRandom over
  // Dataset.Project(indices): its item k is this objective's item indices[k] (same
  // complement bitmaps). When this objective has gains on the empty set, they are copied
  // and the gains toward the universe are computed anew; otherwise it has no gain lists.
  DiffSubmodularObjPtr<E> RestrictOn(std::span<const int> indices) const;

  void ComputeGainsOnEmptySet();
  void ComputeGainsTowardUniverse();
  // Both of the above, in that order.
  void ComputeReusableStats();

  // Coverage edition: called with E(S) and |S| they give F(S) and G(S); with the records
  // one item newly excludes and size 1, that item's marginal gains.
  double GainF(const lattice::Parts<E>& parts, int size) const requires(!lattice::IsF1<E>);
  double GainG(const lattice::Parts<E>& parts, int size) const requires(!lattice::IsF1<E>);
  double Gain(const lattice::Parts<E>& parts, int size) const
      requires(!lattice::IsF1<E>);  // GainF − GainG
  GainPair Gains(const lattice::Parts<E>& parts, int size) const requires(!lattice::IsF1<E>);

  // F1 edition: the change from coverage old to coverage parts; size is not used.
  double GainF(const lattice::Parts<E>& parts, const lattice::Parts<E>& old,
               int size) const requires lattice::IsF1<E>;
  double GainG(const lattice::Parts<E>& parts, const lattice::Parts<E>& old,
               int size) const requires lattice::IsF1<E>;
  double Gain(const lattice::Parts<E>& parts, const lattice::Parts<E>& old,
              int size) const requires lattice::IsF1<E>;
  GainPair Gains(const lattice::Parts<E>& parts, const lattice::Parts<E>& old,
                 int size) const requires lattice::IsF1<E>;
  // F1 edition, modular companions: w(old.pos) − w(parts.pos), the positive weight lost,
  // and (w(old.pos) + w(old.neg)) − (w(parts.pos) + w(parts.neg)), the covered weight lost.
  double GainF4MM(const lattice::Parts<E>& parts, const lattice::Parts<E>& old,
                  int size) const requires lattice::IsF1<E>;
  double GainG4MM(const lattice::Parts<E>& parts, const lattice::Parts<E>& old,
                  int size) const requires lattice::IsF1<E>;
  GainPair Gains4MM(const lattice::Parts<E>& parts, const lattice::Parts<E>& old,
                    int size) const requires lattice::IsF1<E>;

  // F(S) − G(S) of an index set (F1 edition: against the coverage of the empty set).
  double GainAt(const IndexSetForDSO<E>& set) const;
  // True once the deadline of the heuristic procedures has passed or they were interrupted.
  bool TimeUp() const {
    return std::chrono::steady_clock::now() > deadline ||
           (interrupt != nullptr && interrupt->load(std::memory_order_relaxed));
  }
  // n, the number of items.
  int GroundSetSize() const { return static_cast<int>(complements.size()); }
  // True when no item can raise F any further. Coverage edition: set.exclude leaves out as
  // many Neg and Pox records as the dataset has. F1 edition: set.exclude holds only the
  // negatives of Dataset.parts.nex and every positive of Dataset.parts.pos. Record counts
  // are compared, not weights.
  bool HasExcludedAll(const IndexSetForDSO<E>& set) const;

  // Every item ascending: F({i}), G({i}). F1 edition: Gains4MM of the item's coverage
  // against Dataset.parts.
  void GainsOnEmptySet(GainCallback fn) const;
  // Every item not in set, ascending: F(S with i) − F(S), G(S with i) − G(S) (F1 edition:
  // the log gains of adding i).
  void GainsOn(const IndexSetForDSO<E>& set, GainCallback fn) const;
  // Every item of set, in the set's order: F(S) − F(S without i), G(S) − G(S without i).
  // F1 edition: Gains4MM with parts = C(S), old = C(S without i), size |S| − 1. The set
  // must hold no negative entries.
  void GainsToward(const IndexSetForDSO<E>& set, GainCallback fn) const;
  // GainsToward of the set of every item in ascending order.
  void GainsTowardUniverse(GainCallback fn) const;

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
  std::span<const float> Weights() const { return dataset->WeightSpan(); }

 private:
  template <lattice::Edition F>
  friend DiffSubmodularObjPtr<F> NewDiffSubmodularObj(lattice::DatasetPtr<F> dataset,
                                                      const ObjParams<F>& params,
                                                      const HeuristicLimits& limits);
  friend class MarginalGains<E>;

  // The formulas on weighted sizes (only the members they read need to be filled).
  double FOf(const lattice::SumWeights64<E>& w) const requires(!lattice::IsF1<E>);
  double GOf(const lattice::SumWeights64<E>& w, int size) const requires(!lattice::IsF1<E>);
  GainPair GainsOf(const lattice::SumWeights64<E>& w, int size) const requires(!lattice::IsF1<E>);
  double FOf(const lattice::SumWeights64<E>& w,
             const lattice::SumWeights64<E>& old) const requires lattice::IsF1<E>;
  double GOf(const lattice::SumWeights64<E>& w,
             const lattice::SumWeights64<E>& old) const requires lattice::IsF1<E>;
  GainPair GainsOf(const lattice::SumWeights64<E>& w,
                   const lattice::SumWeights64<E>& old) const requires lattice::IsF1<E>;
  static GainPair Gains4MMOf(const lattice::SumWeights64<E>& w,
                             const lattice::SumWeights64<E>& old) requires lattice::IsF1<E>;

  // Weighted sizes of the members a gain reads, of parts, of a \ b and of a ∩ b.
  lattice::SumWeights64<E> Weigh(const lattice::Parts<E>& parts) const;
  lattice::SumWeights64<E> WeighAndNot(const lattice::Parts<E>& a, const lattice::Parts<E>& b,
                                       std::span<const int> members) const;
  lattice::SumWeights64<E> WeighAnd(const lattice::Parts<E>& a, const lattice::Parts<E>& b,
                                    std::span<const int> members) const;

  // The complements again as dense sets of one frame, for MarginalGains; shared with
  // restricted objectives.
  std::shared_ptr<const DenseFrame<E>> frame_;
  std::vector<std::shared_ptr<const DenseParts<E>>> dense_complements_;

  // The only state that changes once the objective is shared; it has its own lock.
  mutable GradientCache grads_cache_;
};

// A new objective over the dataset's candidate features, with MaxLength, Parallelism and
// AllowRandom taken from limits, an empty gradient cache and no gain lists yet (call
// ComputeReusableStats).
template <lattice::Edition E>
DiffSubmodularObjPtr<E> NewDiffSubmodularObj(lattice::DatasetPtr<E> dataset,
                                             const ObjParams<E>& params,
                                             const HeuristicLimits& limits);

// The marginal gains of single items with respect to one set, given the set's exclusion
// parts (F1 edition: its coverage) excl: F(S with i) − F(S), G(S with i) − G(S).
// Coverage edition: Gains(Complements[i] minus excl, 1). F1 edition: Gains(Complements[i] ∩
// excl, excl, 1), the log gains. Counted on dense copies, without materialising anything;
// the set can grow in place. Keeps a reference: obj must outlive it.
template <lattice::Edition E>
class MarginalGains {
 public:
  MarginalGains(const DiffSubmodularObj<E>& obj, const lattice::Parts<E>& excl);

  GainPair Of(int item) const;
  // Of and WeightsOf of each of items, in their order, one task per item on up to `threads`
  // threads: each counts its own complement against the same dense copy, which no task
  // changes.
  std::vector<GainPair> OfEach(std::span<const int> items, int threads) const;
  std::vector<lattice::SumWeights64<E>> WeightsOfEach(std::span<const int> items,
                                                      int threads) const;
  // Of(item).f, weighing only what F reads.
  double FOf(int item) const;
  // The weights Of reads: of the gain members of Complements[item] minus excl (F1 edition:
  // intersected with excl).
  lattice::SumWeights64<E> WeightsOf(int item) const;
  // The set takes item in: excl unites with its complement (F1 edition: intersects it).
  void Include(int item);

 private:
  // WeightsOf for the given members only.
  lattice::SumWeights64<E> WeightsOf(int item, std::span<const int> members) const;

  const DiffSubmodularObj<E>& obj_;
  DenseParts<E> excl_;
  lattice::SumWeights64<E> excl_weights_;  // F1 edition only: the weights of excl
};

}  // namespace ruleset
