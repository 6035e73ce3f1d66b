#include "objective/diff_submodular.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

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
SumWeights64 WeighMembers(std::span<const int> members, Measure measure) {
  SumWeights64 w;
  for (int x : members) w[x] = measure(x);
  return w;
}

}  // namespace

DiffSubmodularObjPtr NewDiffSubmodularObj(lattice::DatasetPtr dataset, const ObjParams& params,
                                          const HeuristicLimits& limits) {
  auto obj = std::make_shared<DiffSubmodularObj>(DiffSubmodularObj::Passkey{});
  obj->Params = params;
  obj->MaxLength = limits.max_length;
  obj->Parallelism = limits.parallelism;
  obj->AllowRandom = limits.allow_random;
  const Parts& all = dataset->Parts;
  obj->Complements.reserve(dataset->Features.size());
  for (const Parts& feature : dataset->Features) {
    obj->Complements.push_back(base::kF1 ? all.AndWith(feature) : all.AndNotWith(feature));
  }
  obj->Dataset = std::move(dataset);
  obj->gradsCache.reserve(16);
  return obj;
}

DiffSubmodularObjPtr DiffSubmodularObj::RestrictOn(std::span<const int> indices) const {
  auto sub = std::make_shared<DiffSubmodularObj>(Passkey{});
  sub->Dataset = Dataset->Project(indices);
  sub->Params = Params;
  sub->MaxLength = MaxLength;
  sub->Parallelism = Parallelism;
  sub->AllowRandom = AllowRandom;
  sub->gradsCache.reserve(16);
  sub->Complements.reserve(indices.size());
  for (int idx : indices) sub->Complements.push_back(Complements[idx]);
  if (fGainsOnEmpty.empty()) return sub;
  for (int idx : indices) {
    sub->fGainsOnEmpty.push_back(fGainsOnEmpty[idx]);
    sub->gGainsOnEmpty.push_back(gGainsOnEmpty[idx]);
  }
  sub->ComputeGainsTowardUniverse();
  return sub;
}

void DiffSubmodularObj::ComputeGainsOnEmptySet() {
  const int n = GroundSetSize();
  fGainsOnEmpty.assign(n, 0);
  gGainsOnEmpty.assign(n, 0);
  GainsOnEmptySet([&](int i, double f, double g) {
    fGainsOnEmpty[i] = f;
    gGainsOnEmpty[i] = g;
  });
}

void DiffSubmodularObj::ComputeGainsTowardUniverse() {
  const int n = GroundSetSize();
  fGainsToWhole.assign(n, 0);
  gGainsToWhole.assign(n, 0);
  GainsTowardUniverse([&](int i, double f, double g) {
    fGainsToWhole[i] = f;
    gGainsToWhole[i] = g;
  });
}

void DiffSubmodularObj::ComputeReusableStats() {
  ComputeGainsOnEmptySet();
  ComputeGainsTowardUniverse();
}

// ---- Formulas on weighted sizes.

double DiffSubmodularObj::fOf(const SumWeights64& w) const {
  return Params.BetaNeg * w.Neg + Params.BetaDiverse * w.Pox;
}

double DiffSubmodularObj::gOf(const SumWeights64& w, int size) const {
  return Params.BetaPos * w.Pos + Params.BetaComplex * size;
}

GainPair DiffSubmodularObj::GainsOf(const SumWeights64& w, int size) const {
  return {fOf(w), gOf(w, size)};
}

double DiffSubmodularObj::fOf(const SumWeights64& w, const SumWeights64& old) const {
  return std::log(old.Pos + old.Neg + Params.DataPos) - std::log(w.Pos + w.Neg + Params.DataPos);
}

double DiffSubmodularObj::gOf(const SumWeights64& w, const SumWeights64& old) const {
  return Params.BetaPos *
         (std::log(std::max(old.Pos, 0.1)) - std::log(std::max(w.Pos, 0.1)));
}

GainPair DiffSubmodularObj::GainsOf(const SumWeights64& w, const SumWeights64& old) const {
  return {fOf(w, old), gOf(w, old)};
}

GainPair DiffSubmodularObj::Gains4MMOf(const SumWeights64& w, const SumWeights64& old) {
  return {old.Pos - w.Pos, (old.Pos + old.Neg) - (w.Pos + w.Neg)};
}

SumWeights64 DiffSubmodularObj::weigh(const Parts& parts) const {
  return WeighMembers(GainMembers(),
                      [&](int x) { return bitutil::WeightedSize(*parts[x], weights()); });
}

SumWeights64 DiffSubmodularObj::weighAndNot(const Parts& a, const Parts& b,
                                            std::span<const int> members) const {
  return WeighMembers(
      members, [&](int x) { return bitutil::WeightedSizeAndNot(*a[x], *b[x], weights()); });
}

SumWeights64 DiffSubmodularObj::weighAnd(const Parts& a, const Parts& b,
                                         std::span<const int> members) const {
  return WeighMembers(
      members, [&](int x) { return bitutil::WeightedSizeAnd(*a[x], *b[x], weights()); });
}

// ---- Gain functions.

double DiffSubmodularObj::GainF(const Parts& parts, int) const { return fOf(weigh(parts)); }

double DiffSubmodularObj::GainG(const Parts& parts, int size) const {
  return gOf(weigh(parts), size);
}

double DiffSubmodularObj::Gain(const Parts& parts, int size) const {
  const GainPair p = Gains(parts, size);
  return p.f - p.g;
}

GainPair DiffSubmodularObj::Gains(const Parts& parts, int size) const {
  return GainsOf(weigh(parts), size);
}

double DiffSubmodularObj::GainF(const Parts& parts, const Parts& old, int) const {
  return fOf(weigh(parts), weigh(old));
}

double DiffSubmodularObj::GainG(const Parts& parts, const Parts& old, int) const {
  return gOf(weigh(parts), weigh(old));
}

double DiffSubmodularObj::Gain(const Parts& parts, const Parts& old, int size) const {
  const GainPair p = Gains(parts, old, size);
  return p.f - p.g;
}

GainPair DiffSubmodularObj::Gains(const Parts& parts, const Parts& old, int) const {
  return GainsOf(weigh(parts), weigh(old));
}

double DiffSubmodularObj::GainF4MM(const Parts& parts, const Parts& old, int size) const {
  return Gains4MM(parts, old, size).f;
}

double DiffSubmodularObj::GainG4MM(const Parts& parts, const Parts& old, int size) const {
  return Gains4MM(parts, old, size).g;
}

GainPair DiffSubmodularObj::Gains4MM(const Parts& parts, const Parts& old, int) const {
  return Gains4MMOf(weigh(parts), weigh(old));
}

double DiffSubmodularObj::GainAt(const IndexSetForDSO& set) const {
  if constexpr (base::kF1) {
    return Gain(set.Exclude, Dataset->Parts, set.size());
  } else {
    return Gain(set.Exclude, set.size());
  }
}

bool DiffSubmodularObj::HasExcludedAll(const IndexSetForDSO& set) const {
  const Parts& all = Dataset->Parts;
  if constexpr (base::kF1) {
    return set.Exclude.Neg->Cardinality() == all.Nex->Cardinality() &&
           set.Exclude.Pos->Cardinality() == all.Pos->Cardinality();
  } else {
    return set.Exclude.Neg->Cardinality() == all.Neg->Cardinality() &&
           set.Exclude.Pox->Cardinality() == all.Pox->Cardinality();
  }
}

// ---- Enumerations.

void DiffSubmodularObj::GainsOnEmptySet(GainCallback fn) const {
  const SumWeights64 all = weigh(Dataset->Parts);
  for (int i = 0; i < GroundSetSize(); ++i) {
    const GainPair p =
        base::kF1 ? Gains4MMOf(weigh(Complements[i]), all) : GainsOf(weigh(Complements[i]), 1);
    fn(i, p.f, p.g);
  }
}

void DiffSubmodularObj::GainsOn(const IndexSetForDSO& set, GainCallback fn) const {
  const base::DenseBitSet mask = set.NewMask();
  const MarginalGains marginal(*this, set.Exclude);
  for (int i = 0; i < GroundSetSize(); ++i) {
    if (mask.Test(i)) continue;
    const GainPair p = marginal.Of(i);
    fn(i, p.f, p.g);
  }
}

void DiffSubmodularObj::GainsToward(const IndexSetForDSO& set, GainCallback fn) const {
  const int k = set.size();
  const SumWeights64 whole = weigh(set.Exclude);
  const GainPair atSet = base::kF1 ? GainPair{} : GainsOf(whole, k);
  const Parts& all = Dataset->Parts;
  // The weights of the other members' part, E(S without i) = all \ rest (F1 edition:
  // C(S without i) = all ∩ rest), are counted without forming it.
  set.IterateRests(GainMembers(), [&](int, int item, const Parts& rest) {
    if constexpr (base::kF1) {
      const GainPair p = Gains4MMOf(whole, weighAnd(all, rest, GainMembers()));
      fn(item, p.f, p.g);
    } else {
      const GainPair without = GainsOf(weighAndNot(all, rest, GainMembers()), k - 1);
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
  std::shared_lock<std::shared_mutex> lock(gradsMutex);
  auto it = gradsCache.find(key);
  return it == gradsCache.end() ? nullptr : it->second;
}

void DiffSubmodularObj::CacheGrads(const std::vector<int>& key,
                                   std::shared_ptr<const DiffSubmodularGrads> grads) const {
  std::unique_lock<std::shared_mutex> lock(gradsMutex);
  gradsCache[key] = std::move(grads);
}

// ---- MarginalGains.

MarginalGains::MarginalGains(const DiffSubmodularObj& obj, const Parts& excl)
    : obj_(obj), excl_(excl) {
  if constexpr (base::kF1) exclWeights_ = obj.weigh(excl);
}

GainPair MarginalGains::Of(int item) const {
  const Parts& c = obj_.Complements[item];
  if constexpr (base::kF1) {
    return obj_.GainsOf(obj_.weighAnd(c, excl_, GainMembers()), exclWeights_);
  } else {
    return obj_.GainsOf(obj_.weighAndNot(c, excl_, GainMembers()), 1);
  }
}

double MarginalGains::FOf(int item) const {
  const Parts& c = obj_.Complements[item];
  if constexpr (base::kF1) {
    return obj_.fOf(obj_.weighAnd(c, excl_, FMembers()), exclWeights_);
  } else {
    return obj_.fOf(obj_.weighAndNot(c, excl_, FMembers()));
  }
}

}  // namespace ruleset
