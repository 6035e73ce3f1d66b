#include "objective/incremental_gain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lattice/array_trie.h"
#include "lattice/map_trie.h"
#include "lattice/top_k_search.h"

namespace ruleset {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using lattice::SumWeights32;
using lattice::SumWeights64;

// The node's own weight sums, whatever its representation.
SumWeights64 SumsOf(const lattice::DatasetEnvironment& env) {
  switch (env.Type()) {
    case 2:
      return env.ArrayTrie->SumWeights.To64();
    case 1:
      return env.MapTrie->SumWeights.To64();
    default:
      return env.Dataset->SumWeights;
  }
}

// Coverage edition: the best and the worst gain reachable inside a bucket. Records that
// share a trie node cannot be told apart by any further feature, so a descendant collects
// at best every positive-gain group and at worst every negative-gain one.
template <typename Storage, typename Keys>
std::pair<double, double> InseparabilityBound(const ObjParams& params, const Keys& records,
                                              const Storage& storage) {
  double psum = 0, nsum = 0;
  for (auto key : records) {
    const double v = params.CombineWeights(storage.WeightsOf(key));
    if (v > 0) {
      psum += v;
    } else {
      nsum += v;
    }
  }
  return {psum, nsum};
}

// Coverage edition: one child that passed the support test.
void CountChild(const ObjParams& params, const SumWeights64& w, ExtremeStats& x) {
  x.nChild += 1;
  const double g = params.CombineWeights(w);
  x.minChildWeight = std::min(x.minChildWeight, g);
  x.maxChildWeight = std::max(x.maxChildWeight, g);
}

// F1 edition: one child that passed the support test.
void CountChildF1(const ObjParams& params, const SumWeights64& w, ExtremeStats& x) {
  const double sp = suppart(w), sb = subpart(params, w);
  x.nChild += 1;
  x.maxSub = std::max(x.maxSub, sb);
  x.maxPos = std::max(x.maxPos, sp);
  x.minSub1 = std::min(x.minSub1, sb);
  x.minPos1 = std::min(x.minPos1, sp);
}

// Visits the buckets of one trie storage that pass pbound. F1 edition: node holds the
// node's own sums.
template <typename Storage>
void CollectFromStorage(const ObjParams& params, const Storage& storage, double pbound,
                        const SumWeights64& node, ExtremeStats& x) {
  if constexpr (base::kF1) {
    for (auto key : storage.PosLeaves()) {
      // A leaf's own positives and negatives set against the rule set's (the node's Pox and
      // Nex) give a subpart no greater than that of any descendant covering the leaf: no
      // feature separates the leaf's records, and every descendant covers the rule set's.
      SumWeights64 t = storage.WeightsOf(key).To64();
      t.Pox = node.Pox;
      t.Nex = node.Nex;
      x.minSub = std::min(x.minSub, subpart(params, t));
      x.minPos = std::min(x.minPos, suppart(t));
    }
  }
  for (const auto& bucket : storage.Buckets()) {
    const SumWeights64 w = bucket.Weights.To64();
    if constexpr (base::kF1) {
      if (suppart(w) > pbound) CountChildF1(params, w, x);
    } else {
      if (!(w.Pos > pbound)) continue;
      CountChild(params, w, x);
      auto [psum, nsum] = InseparabilityBound(params, bucket.Records, storage);
      x.maxWeight = std::max(x.maxWeight, psum);
      x.minWeight = std::min(x.minWeight, nsum);
    }
  }
}

// The extreme statistics before any child is seen.
std::shared_ptr<ExtremeStats> NewExtremeStats(const ObjParams& params, const SumWeights64& w,
                                              bool conservative, bool trie) {
  auto x = std::make_shared<ExtremeStats>();
  if constexpr (base::kF1) {
    const double curPos = suppart(w), curSub = subpart(params, w);
    x->minPos1 = curPos;
    x->minSub1 = curSub;
    if (trie) {
      x->minPos = curPos;
      x->minSub = curSub;
    }
  } else {
    x->minChildWeight = kInf;
    x->maxChildWeight = -kInf;
    x->currentWeight = params.CombineWeights(w);
    if (conservative) {
      // The best and the worst any subset of the covered records could score.
      x->minWeight = 0 - w.Neg * params.BetaNeg - w.Pox * params.BetaDiverse;
      x->maxWeight = w.Pos * params.BetaPos;
    } else {
      x->minWeight = kInf;
      x->maxWeight = -kInf;
    }
  }
  return x;
}

// Closes the collection when no child passed.
void check(const ObjParams& params, const SumWeights64& w, ExtremeStats& x) {
  if (x.nChild > 0) return;
  if constexpr (base::kF1) {
    x.maxPos = suppart(w);
    x.maxSub = subpart(params, w);
  } else {
    x.minWeight = x.maxWeight = x.minChildWeight = x.maxChildWeight = x.currentWeight;
  }
}

// The order of a node's children, higher first: new positives per unit of what they cost.
double ChildScoreOf(const ObjParams& p, const SumWeights64& pw, const SumWeights64& cw) {
  if constexpr (base::kF1) {
    return cw.Pos / (cw.Neg + (pw.Pos + cw.Pos));
  } else {
    return cw.Pos / (pw.Pos * p.BetaPos + cw.Neg * p.BetaNeg + cw.Pox * p.BetaDiverse);
  }
}

}  // namespace

double suppart(const SumWeights64& w) {
  return std::log(std::max(w.Pos, 0.1)) - std::log(std::max(w.Pox, 0.1));
}

double subpart(const ObjParams& params, const SumWeights64& w) {
  return std::log(w.Neg + w.Pos + params.DataPos) - std::log(w.Nex + w.Pox + params.DataPos);
}

IncrementalGainObjective::IncrementalGainObjective(std::shared_ptr<const ObjParams> params,
                                                   int maxDepth)
    : Params(std::move(params)) {
  Constraints.MaxDepth = maxDepth;
}

std::shared_ptr<lattice::MaxObjective> IncrementalGainObjective::Derive(
    const lattice::DatasetEnvironment& env, const lattice::ItemsetState& state) const {
  auto obj = std::make_shared<IncrementalGainObjective>(Params, Constraints.MaxDepth);
  obj->Env = env;
  obj->State = state;
  return obj;
}

void IncrementalGainObjective::FillMinimalStats(const SumWeights64& w) {
  Stats.Complexity = static_cast<double>(State.size());
  Stats.NewlyHitPos = w.Pos;
  Stats.NewlyHitNeg = w.Neg;
  Stats.RecurHitPos = w.Pox;
  if constexpr (base::kF1) Stats.RecurHitNeg = w.Nex;
}

void IncrementalGainObjective::PrepareStatistics(const lattice::SearchContext& ctx, bool minimal) {
  if (minimal) {
    FillMinimalStats(SumsOf(Env));
    return;
  }
  const double pbound = LookaheadSupportBound(ctx, 1);
  FillStats(SumsOf(Env), CollectStats(pbound));
}

std::shared_ptr<ExtremeStats> IncrementalGainObjective::CollectStats(double pbound) const {
  const ObjParams& p = *Params;
  const SumWeights64 w = SumsOf(Env);
  const int type = Env.Type();
  auto x = NewExtremeStats(p, w, /*conservative=*/type == 0, /*trie=*/type != 0);
  if (type == 2) {
    CollectFromStorage(p, static_cast<const lattice::ArrayTrieStorage&>(*Env.ArrayTrie), pbound, w,
                       *x);
  } else if (type == 1) {
    CollectFromStorage(p, Env.MapTrie->S16, pbound, w, *x);
    CollectFromStorage(p, Env.MapTrie->S64, pbound, w, *x);
  } else {
    for (const SumWeights64& fw : Env.Dataset->FeatureWeights) {
      if constexpr (base::kF1) {
        if (suppart(fw) > pbound) CountChildF1(p, fw, *x);
      } else {
        if (fw.Pos > pbound) CountChild(p, fw, *x);
      }
    }
  }
  check(p, w, *x);
  return x;
}

void IncrementalGainObjective::FillStats(const SumWeights64& w, std::shared_ptr<ExtremeStats> x) {
  const ObjParams& p = *Params;
  FillMinimalStats(w);
  const double len = static_cast<double>(State.size());
  const bool lastLevel = Constraints.MaxDepth == static_cast<int>(State.size()) + 1 || x->nChild <= 1;
  if constexpr (base::kF1) {
    Stats.UpperBound = p.BetaPos * x->maxPos;
    Stats.SubPartLB = lastLevel ? x->minSub1 : x->minSub;
    Stats.LowerBound = p.BetaPos * (lastLevel ? x->minPos1 : x->minPos) - x->maxSub;
  } else {
    const double ub = lastLevel ? x->maxChildWeight : x->maxWeight;
    const double lb = lastLevel ? x->minChildWeight : x->minWeight;
    Stats.UpperBound = ub - (len + 1) * p.BetaComplex;
    Stats.LowerBound = lb - Constraints.MaxDepth * p.BetaComplex;
  }
  Stats.xStats = std::move(x);
}

double IncrementalGainObjective::Eval() const {
  const ObjParams& p = *Params;
  const RuleStatistics& s = Stats;
  if constexpr (base::kF1) {
    return p.BetaPos * (std::log(std::max(s.NewlyHitPos, 0.1)) -
                        std::log(std::max(s.RecurHitPos, 0.1))) -
           (std::log(s.NewlyHitNeg + s.NewlyHitPos + p.DataPos) -
            std::log(s.RecurHitNeg + s.RecurHitPos + p.DataPos));
  } else {
    return s.NewlyHitPos * p.BetaPos - s.NewlyHitNeg * p.BetaNeg - s.RecurHitPos * p.BetaDiverse -
           s.Complexity * p.BetaComplex;
  }
}

bool IncrementalGainObjective::Extendable(const lattice::SearchContext&) const {
  return static_cast<int>(State.size()) < Constraints.MaxDepth && Stats.xStats &&
         Stats.xStats->nChild > 0;
}

double IncrementalGainObjective::ChildScore(const SumWeights64& pw, const SumWeights64& cw) const {
  return ChildScoreOf(*Params, pw, cw);
}

lattice::ChildScoreFunc IncrementalGainObjective::ChildScoreFunc() const {
  return [params = Params](const SumWeights64& pw, const SumWeights64& cw) {
    return ChildScoreOf(*params, pw, cw);
  };
}

double IncrementalGainObjective::LookaheadSupportBound(const lattice::SearchContext& ctx,
                                                       int step) const {
  const ObjParams& p = *Params;
  // A scaled-down BetaPos of 0 or below means no child can score above 0: nothing is
  // worth visiting, and dividing by it would give a meaningless bound.
  if (p.BetaPos <= 0) return kInf;
  const double m = std::max(ctx.LowerBound(), 0.0);
  if constexpr (base::kF1) {
    return std::max((m + Stats.SubPartLB) / p.BetaPos, 0.0);
  } else {
    const double len = static_cast<double>(State.size());
    return std::max(((step + len) * p.BetaComplex + m + Stats.SubPartLB) / p.BetaPos, 0.0);
  }
}

}  // namespace ruleset
