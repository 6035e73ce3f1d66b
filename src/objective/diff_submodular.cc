#include "objective/diff_submodular.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/bitmap_ops.h"
#include "base/parallel.h"

namespace ruleset {

namespace {

using lattice::Parts;
using lattice::SumWeights64;

// The members the F formula reads: coverage edition Neg and Pox; F1 edition Pos and Neg.
template <lattice::Edition E>
std::span<const int> FMembers() {
  if constexpr (lattice::IsF1<E>) {
    static constexpr int kMembers[] = {lattice::kPos, lattice::kNeg};
    return kMembers;
  } else {
    static constexpr int kMembers[] = {lattice::kNeg, lattice::kPox};
    return kMembers;
  }
}

template <lattice::Edition E, typename Measure>
SumWeights64<E> WeighMembers(std::span<const int> members, Measure measure) {
  SumWeights64<E> w;
  for (int x : members) w[x] = measure(x);
  return w;
}

}  // namespace

template <lattice::Edition E>
DiffSubmodularObjPtr<E> NewDiffSubmodularObj(lattice::DatasetPtr<E> dataset,
                                             const ObjParams<E>& params,
                                             const HeuristicLimits& limits) {
  auto obj = std::make_shared<DiffSubmodularObj<E>>(typename DiffSubmodularObj<E>::Passkey{});
  obj->params = params;
  obj->max_length = limits.max_length;
  obj->parallelism = limits.parallelism;
  obj->allow_random = limits.allow_random;
  obj->deadline = limits.deadline;
  obj->interrupt = limits.interrupt;
  const Parts<E>& all = dataset->parts();
  if constexpr (lattice::IsF1<E>) {
    // A feature lies within the dataset's records, so its coverage is the feature itself:
    // shared, not copied.
    obj->complements.assign(dataset->Features().begin(), dataset->Features().end());
  } else {
    // Each complement goes over every record of its feature: one task per feature.
    obj->complements = base::ParallelMap(dataset->NumChild(), obj->parallelism, [&](int i) {
      return all.AndNotWith(dataset->Features()[i]);
    });
  }
  obj->frame_ = std::make_shared<const DenseFrame<E>>(all, dataset->WeightSpan());
  obj->dense_complements_ = obj->frame_->DensifyEach(obj->complements, obj->parallelism);
  obj->dataset = std::move(dataset);
  return obj;
}

template <lattice::Edition E>
DiffSubmodularObjPtr<E> DiffSubmodularObj<E>::RestrictOn(std::span<const int> indices) const {
  auto sub = std::make_shared<DiffSubmodularObj<E>>(Passkey{});
  sub->dataset = dataset->Project(indices);
  sub->params = params;
  sub->max_length = max_length;
  sub->parallelism = parallelism;
  sub->allow_random = allow_random;
  sub->deadline = deadline;
  sub->interrupt = interrupt;
  sub->frame_ = frame_;
  sub->complements.reserve(indices.size());
  sub->dense_complements_.reserve(indices.size());
  for (int idx : indices) {
    sub->complements.push_back(complements[idx]);
    sub->dense_complements_.push_back(dense_complements_[idx]);
  }
  if (f_gains_on_empty.empty()) return sub;
  for (int idx : indices) {
    sub->f_gains_on_empty.push_back(f_gains_on_empty[idx]);
    sub->g_gains_on_empty.push_back(g_gains_on_empty[idx]);
  }
  sub->ComputeGainsTowardUniverse();
  return sub;
}

template <lattice::Edition E>
void DiffSubmodularObj<E>::ComputeGainsOnEmptySet() {
  const int n = GroundSetSize();
  f_gains_on_empty.assign(n, 0);
  g_gains_on_empty.assign(n, 0);
  GainsOnEmptySet([&](int i, double f, double g) {
    f_gains_on_empty[i] = f;
    g_gains_on_empty[i] = g;
  });
}

template <lattice::Edition E>
void DiffSubmodularObj<E>::ComputeGainsTowardUniverse() {
  const int n = GroundSetSize();
  f_gains_to_whole.assign(n, 0);
  g_gains_to_whole.assign(n, 0);
  GainsTowardUniverse([&](int i, double f, double g) {
    f_gains_to_whole[i] = f;
    g_gains_to_whole[i] = g;
  });
}

template <lattice::Edition E>
void DiffSubmodularObj<E>::ComputeReusableStats() {
  ComputeGainsOnEmptySet();
  ComputeGainsTowardUniverse();
}

// ---- Formulas on weighted sizes.

template <lattice::Edition E>
double DiffSubmodularObj<E>::FOf(const SumWeights64<E>& w) const requires(!lattice::IsF1<E>) {
  return params.beta_neg * w.neg + params.beta_diverse * w.pox;
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::GOf(const SumWeights64<E>& w, int size) const
    requires(!lattice::IsF1<E>) {
  return params.beta_pos * w.pos + params.beta_complex * size;
}

template <lattice::Edition E>
GainPair DiffSubmodularObj<E>::GainsOf(const SumWeights64<E>& w, int size) const
    requires(!lattice::IsF1<E>) {
  return {FOf(w), GOf(w, size)};
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::FOf(const SumWeights64<E>& w,
                                 const SumWeights64<E>& old) const requires lattice::IsF1<E> {
  return std::log(old.pos + old.neg + params.data_pos) - std::log(w.pos + w.neg + params.data_pos);
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::GOf(const SumWeights64<E>& w,
                                 const SumWeights64<E>& old) const requires lattice::IsF1<E> {
  return params.beta_pos * (std::log(std::max(old.pos, 0.1)) - std::log(std::max(w.pos, 0.1)));
}

template <lattice::Edition E>
GainPair DiffSubmodularObj<E>::GainsOf(const SumWeights64<E>& w,
                                       const SumWeights64<E>& old) const requires lattice::IsF1<E> {
  return {FOf(w, old), GOf(w, old)};
}

template <lattice::Edition E>
GainPair DiffSubmodularObj<E>::Gains4MMOf(const SumWeights64<E>& w,
                                          const SumWeights64<E>& old) requires lattice::IsF1<E> {
  return {old.pos - w.pos, (old.pos + old.neg) - (w.pos + w.neg)};
}

template <lattice::Edition E>
SumWeights64<E> DiffSubmodularObj<E>::Weigh(const Parts<E>& parts) const {
  return WeighMembers<E>(GainMembers<E>(),
                         [&](int x) { return base::WeightedSize(*parts[x], Weights()); });
}

template <lattice::Edition E>
SumWeights64<E> DiffSubmodularObj<E>::WeighAndNot(const Parts<E>& a, const Parts<E>& b,
                                                  std::span<const int> members) const {
  return WeighMembers<E>(
      members, [&](int x) { return base::WeightedSizeAndNot(*a[x], *b[x], Weights()); });
}

template <lattice::Edition E>
SumWeights64<E> DiffSubmodularObj<E>::WeighAnd(const Parts<E>& a, const Parts<E>& b,
                                               std::span<const int> members) const {
  return WeighMembers<E>(members,
                         [&](int x) { return base::WeightedSizeAnd(*a[x], *b[x], Weights()); });
}

// ---- Gain functions.

template <lattice::Edition E>
double DiffSubmodularObj<E>::GainF(const Parts<E>& parts, int) const requires(!lattice::IsF1<E>) {
  return FOf(Weigh(parts));
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::GainG(const Parts<E>& parts, int size) const
    requires(!lattice::IsF1<E>) {
  return GOf(Weigh(parts), size);
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::Gain(const Parts<E>& parts, int size) const
    requires(!lattice::IsF1<E>) {
  const GainPair p = Gains(parts, size);
  return p.f - p.g;
}

template <lattice::Edition E>
GainPair DiffSubmodularObj<E>::Gains(const Parts<E>& parts, int size) const
    requires(!lattice::IsF1<E>) {
  return GainsOf(Weigh(parts), size);
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::GainF(const Parts<E>& parts, const Parts<E>& old,
                                   int) const requires lattice::IsF1<E> {
  return FOf(Weigh(parts), Weigh(old));
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::GainG(const Parts<E>& parts, const Parts<E>& old,
                                   int) const requires lattice::IsF1<E> {
  return GOf(Weigh(parts), Weigh(old));
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::Gain(const Parts<E>& parts, const Parts<E>& old,
                                  int size) const requires lattice::IsF1<E> {
  const GainPair p = Gains(parts, old, size);
  return p.f - p.g;
}

template <lattice::Edition E>
GainPair DiffSubmodularObj<E>::Gains(const Parts<E>& parts, const Parts<E>& old,
                                     int) const requires lattice::IsF1<E> {
  return GainsOf(Weigh(parts), Weigh(old));
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::GainF4MM(const Parts<E>& parts, const Parts<E>& old,
                                      int size) const requires lattice::IsF1<E> {
  return Gains4MM(parts, old, size).f;
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::GainG4MM(const Parts<E>& parts, const Parts<E>& old,
                                      int size) const requires lattice::IsF1<E> {
  return Gains4MM(parts, old, size).g;
}

template <lattice::Edition E>
GainPair DiffSubmodularObj<E>::Gains4MM(const Parts<E>& parts, const Parts<E>& old,
                                        int) const requires lattice::IsF1<E> {
  return Gains4MMOf(Weigh(parts), Weigh(old));
}

template <lattice::Edition E>
double DiffSubmodularObj<E>::GainAt(const IndexSetForDSO<E>& set) const {
  if constexpr (lattice::IsF1<E>) {
    return Gain(set.exclude, dataset->parts(), set.size());
  } else {
    return Gain(set.exclude, set.size());
  }
}

template <lattice::Edition E>
bool DiffSubmodularObj<E>::HasExcludedAll(const IndexSetForDSO<E>& set) const {
  const Parts<E>& all = dataset->parts();
  if constexpr (lattice::IsF1<E>) {
    return set.exclude.neg->Cardinality() == all.nex->Cardinality() &&
           set.exclude.pos->Cardinality() == all.pos->Cardinality();
  } else {
    return set.exclude.neg->Cardinality() == all.neg->Cardinality() &&
           set.exclude.pox->Cardinality() == all.pox->Cardinality();
  }
}

// ---- Enumerations.

template <lattice::Edition E>
void DiffSubmodularObj<E>::GainsOnEmptySet(GainCallback fn) const {
  const SumWeights64<E> all = Weigh(dataset->parts());
  for (int i = 0; i < GroundSetSize(); ++i) {
    GainPair p;
    if constexpr (lattice::IsF1<E>) {
      p = Gains4MMOf(Weigh(complements[i]), all);
    } else {
      p = GainsOf(Weigh(complements[i]), 1);
    }
    fn(i, p.f, p.g);
  }
}

template <lattice::Edition E>
void DiffSubmodularObj<E>::GainsOn(const IndexSetForDSO<E>& set, GainCallback fn) const {
  const base::DenseBitSet mask = set.NewMask();
  const MarginalGains<E> marginal(*this, set.exclude);
  for (int i = 0; i < GroundSetSize(); ++i) {
    if (mask.Test(i)) continue;
    const GainPair p = marginal.Of(i);
    fn(i, p.f, p.g);
  }
}

template <lattice::Edition E>
void DiffSubmodularObj<E>::GainsToward(const IndexSetForDSO<E>& set, GainCallback fn) const {
  const int k = set.size();
  const SumWeights64<E> whole = Weigh(set.exclude);
  GainPair atSet;
  if constexpr (!lattice::IsF1<E>) atSet = GainsOf(whole, k);
  const Parts<E>& all = dataset->parts();
  // The weights of the other members' part, E(S without i) = all \ rest (F1 edition:
  // C(S without i) = all ∩ rest), are counted without forming it, one entry per task.
  const std::vector<SumWeights64<E>> others =
      set.WeighRests(GainMembers<E>(), [&](const Parts<E>& rest) {
        return lattice::IsF1<E> ? WeighAnd(all, rest, GainMembers<E>())
                                : WeighAndNot(all, rest, GainMembers<E>());
      });
  for (int p = 0; p < k; ++p) {
    const int item = set.indices[p];
    if constexpr (lattice::IsF1<E>) {
      const GainPair g = Gains4MMOf(whole, others[p]);
      fn(item, g.f, g.g);
    } else {
      const GainPair without = GainsOf(others[p], k - 1);
      fn(item, atSet.f - without.f, atSet.g - without.g);
    }
  }
}

template <lattice::Edition E>
void DiffSubmodularObj<E>::GainsTowardUniverse(GainCallback fn) const {
  std::vector<int> every(GroundSetSize());
  std::iota(every.begin(), every.end(), 0);
  GainsToward(NewIndexSetForDSO(*this, std::move(every)), fn);
}

// ---- MarginalGains.

template <lattice::Edition E>
MarginalGains<E>::MarginalGains(const DiffSubmodularObj<E>& obj, const Parts<E>& excl)
    : obj_(obj), excl_(obj.frame_->Densify(excl)) {
  if constexpr (lattice::IsF1<E>) excl_weights_ = obj.frame_->Weigh(excl_, GainMembers<E>());
}

template <lattice::Edition E>
SumWeights64<E> MarginalGains<E>::WeightsOf(int item, std::span<const int> members) const {
  const DenseParts<E>& c = *obj_.dense_complements_[item];
  if constexpr (lattice::IsF1<E>) {
    return obj_.frame_->WeighAnd(c, excl_, members);
  } else {
    return obj_.frame_->WeighAndNot(c, excl_, members);
  }
}

template <lattice::Edition E>
SumWeights64<E> MarginalGains<E>::WeightsOf(int item) const {
  return WeightsOf(item, GainMembers<E>());
}

template <lattice::Edition E>
GainPair MarginalGains<E>::Of(int item) const {
  if constexpr (lattice::IsF1<E>) {
    return obj_.GainsOf(WeightsOf(item), excl_weights_);
  } else {
    return obj_.GainsOf(WeightsOf(item), 1);
  }
}

template <lattice::Edition E>
double MarginalGains<E>::FOf(int item) const {
  if constexpr (lattice::IsF1<E>) {
    return obj_.FOf(WeightsOf(item, FMembers<E>()), excl_weights_);
  } else {
    return obj_.FOf(WeightsOf(item, FMembers<E>()));
  }
}

template <lattice::Edition E>
void MarginalGains<E>::Include(int item) {
  const DenseParts<E>& c = *obj_.dense_complements_[item];
  for (int x : GainMembers<E>()) {
    if constexpr (lattice::IsF1<E>) {
      excl_[x] &= c[x];
    } else {
      excl_[x] |= c[x];
    }
  }
  if constexpr (lattice::IsF1<E>) excl_weights_ = obj_.frame_->Weigh(excl_, GainMembers<E>());
}

// Member by member: a class-wide instantiation would also instantiate the gains of the
// other editions, which are constrained to their own.
#define INSTANTIATE(E)                                                                            \
  template DiffSubmodularObjPtr<E> DiffSubmodularObj<E>::RestrictOn(std::span<const int> indices) \
      const;                                                                                      \
  template void DiffSubmodularObj<E>::ComputeReusableStats();                                     \
  template double DiffSubmodularObj<E>::GainAt(const IndexSetForDSO<E>& set) const;               \
  template bool DiffSubmodularObj<E>::HasExcludedAll(const IndexSetForDSO<E>& set) const;         \
  template void DiffSubmodularObj<E>::GainsOnEmptySet(GainCallback fn) const;                     \
  template void DiffSubmodularObj<E>::GainsOn(const IndexSetForDSO<E>& set, GainCallback fn)      \
      const;                                                                                      \
  template void DiffSubmodularObj<E>::GainsToward(const IndexSetForDSO<E>& set, GainCallback fn)  \
      const;                                                                                      \
  template void DiffSubmodularObj<E>::GainsTowardUniverse(GainCallback fn) const;                 \
  template class MarginalGains<E>;                                                                \
  template DiffSubmodularObjPtr<E> NewDiffSubmodularObj(                                          \
      lattice::DatasetPtr<E> dataset, const ObjParams<E>& params, const HeuristicLimits& limits);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE
// The gains of each edition, whose signatures differ.
template double DiffSubmodularObj<lattice::Coverage>::GainF(const Parts<lattice::Coverage>& parts,
                                                            int size) const;
template double DiffSubmodularObj<lattice::Coverage>::GainG(const Parts<lattice::Coverage>& parts,
                                                            int size) const;
template double DiffSubmodularObj<lattice::Coverage>::Gain(const Parts<lattice::Coverage>& parts,
                                                           int size) const;
template GainPair DiffSubmodularObj<lattice::Coverage>::Gains(const Parts<lattice::Coverage>& parts,
                                                              int size) const;
template double DiffSubmodularObj<lattice::F1>::GainF(const Parts<lattice::F1>& parts,
                                                      const Parts<lattice::F1>& old,
                                                      int size) const;
template double DiffSubmodularObj<lattice::F1>::GainG(const Parts<lattice::F1>& parts,
                                                      const Parts<lattice::F1>& old,
                                                      int size) const;
template double DiffSubmodularObj<lattice::F1>::Gain(const Parts<lattice::F1>& parts,
                                                     const Parts<lattice::F1>& old, int size) const;
template GainPair DiffSubmodularObj<lattice::F1>::Gains(const Parts<lattice::F1>& parts,
                                                        const Parts<lattice::F1>& old,
                                                        int size) const;
template double DiffSubmodularObj<lattice::F1>::GainF4MM(const Parts<lattice::F1>& parts,
                                                         const Parts<lattice::F1>& old,
                                                         int size) const;
template double DiffSubmodularObj<lattice::F1>::GainG4MM(const Parts<lattice::F1>& parts,
                                                         const Parts<lattice::F1>& old,
                                                         int size) const;
template GainPair DiffSubmodularObj<lattice::F1>::Gains4MM(const Parts<lattice::F1>& parts,
                                                           const Parts<lattice::F1>& old,
                                                           int size) const;

}  // namespace ruleset
