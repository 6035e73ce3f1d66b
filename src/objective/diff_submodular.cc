#include "objective/diff_submodular.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

#include "lattice/current_edition.h"
#include "base/bitmap_ops.h"

namespace ruleset {

namespace {

using lattice::Parts;
using lattice::SumWeights64;

// The members the F formula reads: coverage edition Neg and Pox; F1 edition Pos and Neg.
std::span<const int> FMembers() {
  static constexpr int kCoverage[] = {lattice::kNeg, lattice::kPox};
  static constexpr int kF1[] = {lattice::kPos, lattice::kNeg};
  return base::kF1 ? std::span<const int>(kF1) : std::span<const int>(kCoverage);
}

template <typename Measure>
SumWeights64<CurrentEdition> WeighMembers(std::span<const int> members, Measure measure) {
  SumWeights64<CurrentEdition> w;
  for (int x : members) w[x] = measure(x);
  return w;
}

}  // namespace

DiffSubmodularObjPtr NewDiffSubmodularObj(lattice::DatasetPtr<CurrentEdition> dataset, const ObjParams& params,
                                          const HeuristicLimits& limits) {
  auto obj = std::make_shared<DiffSubmodularObj>(DiffSubmodularObj::Passkey{});
  obj->params = params;
  obj->max_length = limits.max_length;
  obj->parallelism = limits.parallelism;
  obj->allow_random = limits.allow_random;
  const Parts<CurrentEdition>& all = dataset->parts;
  obj->complements.reserve(dataset->features.size());
  for (const Parts<CurrentEdition>& feature : dataset->features) {
    obj->complements.push_back(base::kF1 ? all.AndWith(feature) : all.AndNotWith(feature));
  }
  obj->dataset = std::move(dataset);
  obj->grads_cache_.reserve(16);
  return obj;
}

DiffSubmodularObjPtr DiffSubmodularObj::RestrictOn(std::span<const int> indices) const {
  auto sub = std::make_shared<DiffSubmodularObj>(Passkey{});
  sub->dataset = dataset->Project(indices);
  sub->params = params;
  sub->max_length = max_length;
  sub->parallelism = parallelism;
  sub->allow_random = allow_random;
  sub->grads_cache_.reserve(16);
  sub->complements.reserve(indices.size());
  for (int idx : indices) sub->complements.push_back(complements[idx]);
  if (f_gains_on_empty.empty()) return sub;
  for (int idx : indices) {
    sub->f_gains_on_empty.push_back(f_gains_on_empty[idx]);
    sub->g_gains_on_empty.push_back(g_gains_on_empty[idx]);
  }
  sub->ComputeGainsTowardUniverse();
  return sub;
}

void DiffSubmodularObj::ComputeGainsOnEmptySet() {
  const int n = GroundSetSize();
  f_gains_on_empty.assign(n, 0);
  g_gains_on_empty.assign(n, 0);
  GainsOnEmptySet([&](int i, double f, double g) {
    f_gains_on_empty[i] = f;
    g_gains_on_empty[i] = g;
  });
}

void DiffSubmodularObj::ComputeGainsTowardUniverse() {
  const int n = GroundSetSize();
  f_gains_to_whole.assign(n, 0);
  g_gains_to_whole.assign(n, 0);
  GainsTowardUniverse([&](int i, double f, double g) {
    f_gains_to_whole[i] = f;
    g_gains_to_whole[i] = g;
  });
}

void DiffSubmodularObj::ComputeReusableStats() {
  ComputeGainsOnEmptySet();
  ComputeGainsTowardUniverse();
}

// ---- Formulas on weighted sizes.

double DiffSubmodularObj::FOf(const SumWeights64<CurrentEdition>& w) const {
  return params.beta_neg * w.neg + params.beta_diverse * w.pox;
}

double DiffSubmodularObj::GOf(const SumWeights64<CurrentEdition>& w, int size) const {
  return params.beta_pos * w.pos + params.beta_complex * size;
}

GainPair DiffSubmodularObj::GainsOf(const SumWeights64<CurrentEdition>& w, int size) const {
  return {FOf(w), GOf(w, size)};
}

double DiffSubmodularObj::FOf(const SumWeights64<CurrentEdition>& w, const SumWeights64<CurrentEdition>& old) const {
  return std::log(old.pos + old.neg + params.data_pos) - std::log(w.pos + w.neg + params.data_pos);
}

double DiffSubmodularObj::GOf(const SumWeights64<CurrentEdition>& w, const SumWeights64<CurrentEdition>& old) const {
  return params.beta_pos *
         (std::log(std::max(old.pos, 0.1)) - std::log(std::max(w.pos, 0.1)));
}

GainPair DiffSubmodularObj::GainsOf(const SumWeights64<CurrentEdition>& w, const SumWeights64<CurrentEdition>& old) const {
  return {FOf(w, old), GOf(w, old)};
}

GainPair DiffSubmodularObj::Gains4MMOf(const SumWeights64<CurrentEdition>& w, const SumWeights64<CurrentEdition>& old) {
  return {old.pos - w.pos, (old.pos + old.neg) - (w.pos + w.neg)};
}

SumWeights64<CurrentEdition> DiffSubmodularObj::Weigh(const Parts<CurrentEdition>& parts) const {
  return WeighMembers(GainMembers(),
                      [&](int x) { return bitutil::WeightedSize(*parts[x], Weights()); });
}

SumWeights64<CurrentEdition> DiffSubmodularObj::WeighAndNot(const Parts<CurrentEdition>& a, const Parts<CurrentEdition>& b,
                                            std::span<const int> members) const {
  return WeighMembers(
      members, [&](int x) { return bitutil::WeightedSizeAndNot(*a[x], *b[x], Weights()); });
}

SumWeights64<CurrentEdition> DiffSubmodularObj::WeighAnd(const Parts<CurrentEdition>& a, const Parts<CurrentEdition>& b,
                                         std::span<const int> members) const {
  return WeighMembers(
      members, [&](int x) { return bitutil::WeightedSizeAnd(*a[x], *b[x], Weights()); });
}

// ---- Gain functions.

double DiffSubmodularObj::GainF(const Parts<CurrentEdition>& parts, int) const { return FOf(Weigh(parts)); }

double DiffSubmodularObj::GainG(const Parts<CurrentEdition>& parts, int size) const {
  return GOf(Weigh(parts), size);
}

double DiffSubmodularObj::Gain(const Parts<CurrentEdition>& parts, int size) const {
  const GainPair p = Gains(parts, size);
  return p.f - p.g;
}

GainPair DiffSubmodularObj::Gains(const Parts<CurrentEdition>& parts, int size) const {
  return GainsOf(Weigh(parts), size);
}

double DiffSubmodularObj::GainF(const Parts<CurrentEdition>& parts, const Parts<CurrentEdition>& old, int) const {
  return FOf(Weigh(parts), Weigh(old));
}

double DiffSubmodularObj::GainG(const Parts<CurrentEdition>& parts, const Parts<CurrentEdition>& old, int) const {
  return GOf(Weigh(parts), Weigh(old));
}

double DiffSubmodularObj::Gain(const Parts<CurrentEdition>& parts, const Parts<CurrentEdition>& old, int size) const {
  const GainPair p = Gains(parts, old, size);
  return p.f - p.g;
}

GainPair DiffSubmodularObj::Gains(const Parts<CurrentEdition>& parts, const Parts<CurrentEdition>& old, int) const {
  return GainsOf(Weigh(parts), Weigh(old));
}

double DiffSubmodularObj::GainF4MM(const Parts<CurrentEdition>& parts, const Parts<CurrentEdition>& old, int size) const {
  return Gains4MM(parts, old, size).f;
}

double DiffSubmodularObj::GainG4MM(const Parts<CurrentEdition>& parts, const Parts<CurrentEdition>& old, int size) const {
  return Gains4MM(parts, old, size).g;
}

GainPair DiffSubmodularObj::Gains4MM(const Parts<CurrentEdition>& parts, const Parts<CurrentEdition>& old, int) const {
  return Gains4MMOf(Weigh(parts), Weigh(old));
}

double DiffSubmodularObj::GainAt(const IndexSetForDSO& set) const {
  if constexpr (base::kF1) {
    return Gain(set.exclude, dataset->parts, set.size());
  } else {
    return Gain(set.exclude, set.size());
  }
}

bool DiffSubmodularObj::HasExcludedAll(const IndexSetForDSO& set) const {
  const Parts<CurrentEdition>& all = dataset->parts;
  if constexpr (base::kF1) {
    return set.exclude.neg->Cardinality() == all.nex->Cardinality() &&
           set.exclude.pos->Cardinality() == all.pos->Cardinality();
  } else {
    return set.exclude.neg->Cardinality() == all.neg->Cardinality() &&
           set.exclude.pox->Cardinality() == all.pox->Cardinality();
  }
}

// ---- Enumerations.

void DiffSubmodularObj::GainsOnEmptySet(GainCallback fn) const {
  const SumWeights64<CurrentEdition> all = Weigh(dataset->parts);
  for (int i = 0; i < GroundSetSize(); ++i) {
    const GainPair p =
        base::kF1 ? Gains4MMOf(Weigh(complements[i]), all) : GainsOf(Weigh(complements[i]), 1);
    fn(i, p.f, p.g);
  }
}

void DiffSubmodularObj::GainsOn(const IndexSetForDSO& set, GainCallback fn) const {
  const base::DenseBitSet mask = set.NewMask();
  const MarginalGains marginal(*this, set.exclude);
  for (int i = 0; i < GroundSetSize(); ++i) {
    if (mask.Test(i)) continue;
    const GainPair p = marginal.Of(i);
    fn(i, p.f, p.g);
  }
}

void DiffSubmodularObj::GainsToward(const IndexSetForDSO& set, GainCallback fn) const {
  const int k = set.size();
  const SumWeights64<CurrentEdition> whole = Weigh(set.exclude);
  const GainPair atSet = base::kF1 ? GainPair{} : GainsOf(whole, k);
  const Parts<CurrentEdition>& all = dataset->parts;
  // The weights of the other members' part, E(S without i) = all \ rest (F1 edition:
  // C(S without i) = all ∩ rest), are counted without forming it.
  set.IterateRests(GainMembers(), [&](int, int item, const Parts<CurrentEdition>& rest) {
    if constexpr (base::kF1) {
      const GainPair p = Gains4MMOf(whole, WeighAnd(all, rest, GainMembers()));
      fn(item, p.f, p.g);
    } else {
      const GainPair without = GainsOf(WeighAndNot(all, rest, GainMembers()), k - 1);
      fn(item, atSet.f - without.f, atSet.g - without.g);
    }
    return false;
  });
}

void DiffSubmodularObj::GainsTowardUniverse(GainCallback fn) const {
  std::vector<int> every(GroundSetSize());
  std::iota(every.begin(), every.end(), 0);
  GainsToward(NewIndexSetForDSO(*this, std::move(every)), fn);
}

// ---- Gradient cache.

std::shared_ptr<const DiffSubmodularGrads> DiffSubmodularObj::CachedGrads(
    const std::vector<int>& key) const {
  std::shared_lock<std::shared_mutex> lock(grads_mutex_);
  auto it = grads_cache_.find(key);
  return it == grads_cache_.end() ? nullptr : it->second;
}

void DiffSubmodularObj::CacheGrads(const std::vector<int>& key,
                                   std::shared_ptr<const DiffSubmodularGrads> grads) const {
  std::unique_lock<std::shared_mutex> lock(grads_mutex_);
  grads_cache_[key] = std::move(grads);
}

// ---- MarginalGains.

MarginalGains::MarginalGains(const DiffSubmodularObj& obj, const Parts<CurrentEdition>& excl)
    : obj_(obj), excl_(excl) {
  if constexpr (base::kF1) excl_weights_ = obj.Weigh(excl);
}

GainPair MarginalGains::Of(int item) const {
  const Parts<CurrentEdition>& c = obj_.complements[item];
  if constexpr (base::kF1) {
    return obj_.GainsOf(obj_.WeighAnd(c, excl_, GainMembers()), excl_weights_);
  } else {
    return obj_.GainsOf(obj_.WeighAndNot(c, excl_, GainMembers()), 1);
  }
}

double MarginalGains::FOf(int item) const {
  const Parts<CurrentEdition>& c = obj_.complements[item];
  if constexpr (base::kF1) {
    return obj_.FOf(obj_.WeighAnd(c, excl_, FMembers()), excl_weights_);
  } else {
    return obj_.FOf(obj_.WeighAndNot(c, excl_, FMembers()));
  }
}

}  // namespace ruleset
