/*
 * Turns weighted record counts into the F and G gains of adding items to a draft rule. The factory
 * fills an objective, and the reusable gain lists are then computed on it before it is shared.
 * Sets are weighed along two paths: a draft rule's own parts are counted on their bitmaps, while
 * marginal and leave-one-out gains are counted on dense copies that share one frame. Both paths
 * end in the edition's formulas, which take the weights after a change and those before it. An
 * edition keeps a rule either as its coverage or as the records it leaves out, and the
 * compile-time branches keep the two forms consistent.
 */
#include "objective/diff_submodular.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "base/bitmap_ops.h"
#include "base/parallel.h"

namespace objective {

namespace {

using lattice::Parts;
using lattice::SumWeights64;

// Writes just the listed members, so a caller must list every member that the formula fed with the
// result will read.
template <lattice::Edition E, typename Measure>
SumWeights64<E> WeighMembers(std::span<const int> members, Measure measure) {
  SumWeights64<E> w;
  for (int x : members) w[x] = measure(x);
  return w;
}

}  // namespace

template <lattice::Edition E>
DiffSubmodularObjectivePtr<E> MakeDiffSubmodularObjective(lattice::DatasetPtr<E> dataset,
                                                          const ObjectiveParams<E>& params,
                                                          const HeuristicLimits& limits) {
  // The constructor is private, so std::make_unique could not call it; this function reaches it as
  // a friend.
  DiffSubmodularObjectivePtr<E> obj(new DiffSubmodularObjective<E>());
  obj->params_ = params;
  obj->limits_ = limits;
  obj->features_.assign(dataset->Features().begin(), dataset->Features().end());
  obj->frame_ = std::make_shared<const DenseFrame<E>>(dataset->parts(), dataset->WeightSpan());
  obj->dense_features_ = obj->frame_->DensifyEach(obj->features_, limits.parallelism);
  // The move comes after the last use of the parameter and before Weigh, which reads the record
  // weights through dataset_.
  obj->dataset_ = std::move(dataset);
  // The baseline of every later GainsAt. A rule without items leaves nothing out and covers the
  // whole dataset, so this is the weight of no records or of all records, depending on the form
  // the edition keeps.
  obj->empty_weights_ = obj->Weigh(MakeDraftRule(*obj, {}).exclude());
  return obj;
}

template <lattice::Edition E>
DiffSubmodularObjectivePtr<E> DiffSubmodularObjective<E>::RestrictOn(
    std::span<const int> indices) const {
  DiffSubmodularObjectivePtr<E> sub(new DiffSubmodularObjective<E>());
  sub->dataset_ = dataset_->Project(indices);
  sub->params_ = params_;
  sub->limits_ = limits_;
  // Dense sets hold positions relative to their frame's windows, so the dense features shared
  // below are meaningful only together with this same frame.
  sub->frame_ = frame_;
  sub->empty_weights_ = empty_weights_;  // a projection keeps the dataset's parts
  sub->features_.reserve(indices.size());
  sub->dense_features_.reserve(indices.size());
  // Order matters: with indices {5, 2}, item 0 of the new objective is item 5 here and item 1 is
  // item 2.
  for (int idx : indices) {
    sub->features_.push_back(features_[idx]);
    sub->dense_features_.push_back(dense_features_[idx]);
  }
  if (!gains_listed_) return sub;
  // An item's gain on its own depends on its feature and the dataset's records, not on the other
  // items, so the listed values stay valid.
  for (int idx : indices) {
    sub->f_gains_on_empty_.push_back(f_gains_on_empty_[idx]);
    sub->g_gains_on_empty_.push_back(g_gains_on_empty_[idx]);
  }
  // These gains are measured against all the other items, and that set has changed. The features,
  // dense features, dataset and limits must be in place by now, since the computation reads them.
  sub->ComputeGainsTowardUniverse();
  sub->gains_listed_ = true;
  return sub;
}

template <lattice::Edition E>
Parts<E> DiffSubmodularObjective<E>::ComplementOf(int item) const {
  if constexpr (E::kHeuristicKeepsCoverage) {
    // A feature lies within the dataset's records, so its coverage is the feature itself.
    return features_[item];
  } else {
    return dataset_->parts().AndNotWith(features_[item]);
  }
}

template <lattice::Edition E>
void DiffSubmodularObjective<E>::ComputeGainsOnEmptySet() {
  const int n = GroundSetSize();
  f_gains_on_empty_.assign(n, 0);
  g_gains_on_empty_.assign(n, 0);
  GainsOnEmptySet([&](int i, double f, double g) {
    f_gains_on_empty_[i] = f;
    g_gains_on_empty_[i] = g;
  });
}

template <lattice::Edition E>
void DiffSubmodularObjective<E>::ComputeGainsTowardUniverse() {
  const int n = GroundSetSize();
  f_gains_to_whole_.assign(n, 0);
  g_gains_to_whole_.assign(n, 0);
  GainsTowardUniverse([&](int i, double f, double g) {
    f_gains_to_whole_[i] = f;
    g_gains_to_whole_[i] = g;
  });
}

template <lattice::Edition E>
void DiffSubmodularObjective<E>::ComputeReusableStats() {
  ComputeGainsOnEmptySet();
  ComputeGainsTowardUniverse();
  gains_listed_ = true;
}

// ---- The objective's formulas on weighted sizes.

template <lattice::Edition E>
GainPair DiffSubmodularObjective<E>::GainsOf(const SumWeights64<E>& now,
                                             const SumWeights64<E>& before, int size) const {
  return {E::HeuristicF(params_, params_, now, before),
          E::HeuristicG(params_, params_, now, before, size)};
}

template <lattice::Edition E>
SumWeights64<E> DiffSubmodularObjective<E>::Weigh(const Parts<E>& parts) const {
  return WeighMembers<E>(GainMembers<E>(),
                         [&](int x) { return base::WeightedSize(*parts[x], Weights()); });
}

template <lattice::Edition E>
SumWeights64<E> DiffSubmodularObjective<E>::WeighAndNot(const Parts<E>& a, const Parts<E>& b,
                                                        std::span<const int> members) const {
  return WeighMembers<E>(members,
                         [&](int x) { return base::WeightedSizeAndNot(*a[x], *b[x], Weights()); });
}

// ---- Gains of a set.

template <lattice::Edition E>
GainPair DiffSubmodularObjective<E>::GainsAt(const DraftRule<E>& set) const {
  // Measures the change from the empty set to the whole set, so the full size is passed, unlike
  // MarginalGains::Of, which prices one added item.
  return GainsOf(Weigh(set.exclude()), empty_weights_, set.size());
}

template <lattice::Edition E>
double DiffSubmodularObjective<E>::GainAt(const DraftRule<E>& set) const {
  const GainPair p = GainsAt(set);
  return p.f - p.g;
}

template <lattice::Edition E>
bool DiffSubmodularObjective<E>::HasExcludedAll(const DraftRule<E>& set) const {
  const Parts<E>& all = dataset_->parts();
  // Stops at the first pair that differs: if the pairs need 40 and 12 records, a set holding 40
  // and 11 is not saturated.
  return std::ranges::all_of(E::kSaturatedWhen, [&](const std::array<int, 2>& classes) {
    return set.exclude()[classes[0]]->Cardinality() == all[classes[1]]->Cardinality();
  });
}

// ---- Enumerations.

template <lattice::Edition E>
void DiffSubmodularObjective<E>::GainsOnEmptySet(GainCallback fn) const {
  for (int i = 0; i < GroundSetSize(); ++i) {
    // The weights of ComplementOf(i), counted without making it.
    const SumWeights64<E> w = E::kHeuristicKeepsCoverage
                                  ? Weigh(features_[i])
                                  : WeighAndNot(dataset_->parts(), features_[i], GainMembers<E>());
    const GainPair p = E::ListGainsAlone(params_, params_, w, empty_weights_);
    fn(i, p.f, p.g);
  }
}

template <lattice::Edition E>
void DiffSubmodularObjective<E>::GainsOn(const DraftRule<E>& set, GainCallback fn) const {
  const std::vector<int> outside = set.MakeMask().ClearPositions();
  const std::vector<GainPair> gains =
      MarginalGains<E>(*this, set.exclude()).OfEach(outside, limits_.parallelism);
  // The callback runs on the calling thread after all gains are counted, so it needs no locking of
  // its own.
  for (size_t t = 0; t < outside.size(); ++t) fn(outside[t], gains[t].f, gains[t].g);
}

template <lattice::Edition E>
void DiffSubmodularObjective<E>::GainsToward(const DraftRule<E>& set, GainCallback fn) const {
  const SumWeights64<E> whole = Weigh(set.exclude());
  // Entry p belongs to the p-th position of the set, not to item p. For indices {7, 3}, others[0]
  // weighs the set {3}, and the gain reported for item 7 is that of going from {3} to {7, 3}.
  const std::vector<SumWeights64<E>> others = WeighWithoutEach(set.indices(), GainMembers<E>());
  for (int p = 0; p < set.size(); ++p) {
    const GainPair g = E::ListGainsToward(params_, params_, whole, others[p], set.size());
    fn(set.indices()[p], g.f, g.g);
  }
}

template <lattice::Edition E>
void DiffSubmodularObjective<E>::GainsTowardUniverse(GainCallback fn) const {
  std::vector<int> every(GroundSetSize());
  // Position and item index coincide in this set, so the callback sees the items in ascending
  // order.
  std::iota(every.begin(), every.end(), 0);
  GainsToward(MakeDraftRule(*this, std::move(every)), fn);
}

// The result refers to this objective's frame and dense features without owning them, so it must
// not outlive the objective. Items index dense_features_ directly, which is why negative entries
// are not allowed.
template <lattice::Edition E>
LeaveOneOut<E> DiffSubmodularObjective<E>::LeaveOneOutOf(std::span<const int> items,
                                                        std::span<const int> members) const {
  std::vector<const DenseParts<E>*> features;
  features.reserve(items.size());
  for (int item : items) features.push_back(dense_features_[item].get());
  return LeaveOneOut<E>(*frame_, std::move(features), members, limits_.parallelism);
}

// The weights come in the form the edition keeps, covered or left out, so they can be compared
// directly with Weigh of a draft rule's parts.
template <lattice::Edition E>
std::vector<SumWeights64<E>> DiffSubmodularObjective<E>::WeighWithoutEach(
    std::span<const int> items, std::span<const int> members) const {
  return LeaveOneOutOf(items, members).WeighEach();
}

template <lattice::Edition E>
bool DiffSubmodularObjective<E>::IterateOthers(const DraftRule<E>& set, OthersCallback f) const {
  // One pass over the features serves every position. With features A, B and C, a record lacking
  // just B belongs to the set without B alone, one lacking B and C belongs to none of the three,
  // and one lacking nothing belongs to all three.
  const LeaveOneOut<E> rests = LeaveOneOutOf(set.indices(), GainMembers<E>());
  for (int p = 0; p < set.size(); ++p) {
    // The gains object is a temporary that dies after the call, so the callback must not keep a
    // reference to it. A callback that changes the set has to end the loop, because rests still
    // describes the old entries.
    if (f(p, set.indices()[p], MarginalGains<E>(*this, rests.CoverageWithout(p)))) return true;
  }
  return false;
}

// ---- MarginalGains.

template <lattice::Edition E>
MarginalGains<E>::MarginalGains(const DiffSubmodularObjective<E>& obj, const Parts<E>& excl)
    : obj_(obj),
      coverage_(E::kHeuristicKeepsCoverage ? obj.frame_->Densify(excl)
                                           : obj.frame_->DensifyOutside(excl)) {
  // In both forms coverage_ now holds the covered records, and excl is not read again.
  WeighCoverage();
}

template <lattice::Edition E>
MarginalGains<E>::MarginalGains(const DiffSubmodularObjective<E>& obj, DenseParts<E> coverage)
    : obj_(obj), coverage_(std::move(coverage)) {
  WeighCoverage();
}

template <lattice::Edition E>
void MarginalGains<E>::WeighCoverage() {
  // For an edition that keeps what a rule leaves out, coverage_weights_ is not filled; its
  // formulas do not read the state before a change.
  if constexpr (E::kHeuristicKeepsCoverage) {
    coverage_weights_ = obj_.frame_->Weigh(coverage_, GainMembers<E>());
  }
}

// With coverage {1, 2, 3, 4} and feature {2, 4, 5}, an edition that keeps coverage weighs {2, 4},
// what remains covered, and the other weighs {1, 3}, what the item newly leaves out.
template <lattice::Edition E>
SumWeights64<E> MarginalGains<E>::WeightsOf(int item, std::span<const int> members) const {
  const DenseParts<E>& feature = *obj_.dense_features_[item];
  if constexpr (E::kHeuristicKeepsCoverage) {
    return obj_.frame_->WeighAnd(feature, coverage_, members);
  } else {
    // The complement less excl is the coverage less the feature.
    return obj_.frame_->WeighAndNot(coverage_, feature, members);
  }
}

template <lattice::Edition E>
SumWeights64<E> MarginalGains<E>::WeightsOf(int item) const {
  return WeightsOf(item, GainMembers<E>());
}

template <lattice::Edition E>
GainPair MarginalGains<E>::Of(int item) const {
  return obj_.GainsOf(WeightsOf(item), coverage_weights_, 1);
}

template <lattice::Edition E>
std::vector<GainPair> MarginalGains<E>::OfEach(std::span<const int> items, int threads) const {
  return base::ParallelMap(static_cast<int>(items.size()), ThreadsFor(items, threads),
                           [&](int t) { return Of(items[t]); });
}

template <lattice::Edition E>
std::vector<SumWeights64<E>> MarginalGains<E>::WeightsOfEach(std::span<const int> items,
                                                             int threads) const {
  return base::ParallelMap(static_cast<int>(items.size()), ThreadsFor(items, threads),
                           [&](int t) { return WeightsOf(items[t]); });
}

template <lattice::Edition E>
int MarginalGains<E>::ThreadsFor(std::span<const int> items, int threads) const {
  // Each item reads its feature's words and the coverage's.
  return base::ThreadsForWords(threads, items.size() * 2 * WordsOf(coverage_, GainMembers<E>()));
}

template <lattice::Edition E>
double MarginalGains<E>::FOf(int item) const {
  // Members outside kFMembers are not weighed here, so this result must not be used for G.
  return E::HeuristicF(obj_.params_, obj_.params_, WeightsOf(item, E::kFMembers),
                       coverage_weights_);
}

// Changes the coverage that OfEach and WeightsOfEach read from their threads, so it must not run
// at the same time as them. Including an item twice has no further effect.
template <lattice::Edition E>
void MarginalGains<E>::Include(int item) {
  const DenseParts<E>& feature = *obj_.dense_features_[item];
  for (int x : GainMembers<E>()) coverage_[x] &= feature[x];
  // Without weighing again, later gains would be measured from the coverage before this item.
  WeighCoverage();
}

// The templates are defined in this source file, so other translation units can link only against
// the editions instantiated here.
#define INSTANTIATE(E)                                                  \
  template class DiffSubmodularObjective<E>;                            \
  template class MarginalGains<E>;                                      \
  template DiffSubmodularObjectivePtr<E> MakeDiffSubmodularObjective(   \
      lattice::DatasetPtr<E> dataset, const ObjectiveParams<E>& params, \
      const HeuristicLimits& limits);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace objective
