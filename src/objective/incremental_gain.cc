#include "objective/incremental_gain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lattice/current_edition.h"
#include "lattice/array_trie.h"
#include "lattice/map_trie.h"
#include "lattice/top_k_search.h"

namespace ruleset {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using lattice::SumWeights32;
using lattice::SumWeights64;

// The node's own weight sums, whatever its representation.
SumWeights64<CurrentEdition> SumsOf(const lattice::DatasetEnvironment<CurrentEdition>& env) {
  switch (env.Type()) {
    case 2:
      return env.array_trie->sum_weights.To64();
    case 1:
      return env.map_trie->sum_weights.To64();
    default:
      return env.dataset->sum_weights;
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
void CountChild(const ObjParams& params, const SumWeights64<CurrentEdition>& w, ExtremeStats& x) {
  x.n_child += 1;
  const double g = params.CombineWeights(w);
  x.min_child_weight = std::min(x.min_child_weight, g);
  x.max_child_weight = std::max(x.max_child_weight, g);
}

// F1 edition: one child that passed the support test.
void CountChildF1(const ObjParams& params, const SumWeights64<CurrentEdition>& w, ExtremeStats& x) {
  const double sp = Suppart(w), sb = Subpart(params, w);
  x.n_child += 1;
  x.max_sub = std::max(x.max_sub, sb);
  x.max_pos = std::max(x.max_pos, sp);
  x.min_sub1 = std::min(x.min_sub1, sb);
  x.min_pos1 = std::min(x.min_pos1, sp);
}

// Visits the buckets of one trie storage that pass pbound. F1 edition: node holds the
// node's own sums.
template <typename Storage>
void CollectFromStorage(const ObjParams& params, const Storage& storage, double pbound,
                        const SumWeights64<CurrentEdition>& node, ExtremeStats& x) {
  if constexpr (base::kF1) {
    for (auto key : storage.PosLeaves()) {
      // A leaf's own positives and negatives set against the rule set's (the node's Pox and
      // Nex) give a subpart no greater than that of any descendant covering the leaf: no
      // feature separates the leaf's records, and every descendant covers the rule set's.
      SumWeights64<CurrentEdition> t = storage.WeightsOf(key).To64();
      t.pox = node.pox;
      t.nex = node.nex;
      x.min_sub = std::min(x.min_sub, Subpart(params, t));
      x.min_pos = std::min(x.min_pos, Suppart(t));
    }
  }
  for (const auto& bucket : storage.Buckets()) {
    const SumWeights64<CurrentEdition> w = bucket.weights.To64();
    if constexpr (base::kF1) {
      if (Suppart(w) > pbound) CountChildF1(params, w, x);
    } else {
      if (!(w.pos > pbound)) continue;
      CountChild(params, w, x);
      auto [psum, nsum] = InseparabilityBound(params, bucket.records, storage);
      x.max_weight = std::max(x.max_weight, psum);
      x.min_weight = std::min(x.min_weight, nsum);
    }
  }
}

// The extreme statistics before any child is seen.
std::shared_ptr<ExtremeStats> NewExtremeStats(const ObjParams& params, const SumWeights64<CurrentEdition>& w,
                                              bool conservative, bool trie) {
  auto x = std::make_shared<ExtremeStats>();
  if constexpr (base::kF1) {
    const double curPos = Suppart(w), curSub = Subpart(params, w);
    x->min_pos1 = curPos;
    x->min_sub1 = curSub;
    if (trie) {
      x->min_pos = curPos;
      x->min_sub = curSub;
    }
  } else {
    x->min_child_weight = kInf;
    x->max_child_weight = -kInf;
    x->current_weight = params.CombineWeights(w);
    if (conservative) {
      // The best and the worst any subset of the covered records could score.
      x->min_weight = 0 - w.neg * params.beta_neg - w.pox * params.beta_diverse;
      x->max_weight = w.pos * params.beta_pos;
    } else {
      x->min_weight = kInf;
      x->max_weight = -kInf;
    }
  }
  return x;
}

// Closes the collection when no child passed.
void Check(const ObjParams& params, const SumWeights64<CurrentEdition>& w, ExtremeStats& x) {
  if (x.n_child > 0) return;
  if constexpr (base::kF1) {
    x.max_pos = Suppart(w);
    x.max_sub = Subpart(params, w);
  } else {
    x.min_weight = x.max_weight = x.min_child_weight = x.max_child_weight = x.current_weight;
  }
}

// The order of a node's children, higher first: new positives per unit of what they cost.
double ChildScoreOf(const ObjParams& p, const SumWeights64<CurrentEdition>& pw, const SumWeights64<CurrentEdition>& cw) {
  if constexpr (base::kF1) {
    return cw.pos / (cw.neg + (pw.pos + cw.pos));
  } else {
    return cw.pos / (pw.pos * p.beta_pos + cw.neg * p.beta_neg + cw.pox * p.beta_diverse);
  }
}

}  // namespace

double Suppart(const SumWeights64<CurrentEdition>& w) {
  return std::log(std::max(w.pos, 0.1)) - std::log(std::max(w.pox, 0.1));
}

double Subpart(const ObjParams& params, const SumWeights64<CurrentEdition>& w) {
  return std::log(w.neg + w.pos + params.data_pos) - std::log(w.nex + w.pox + params.data_pos);
}

IncrementalGainObjective::IncrementalGainObjective(std::shared_ptr<const ObjParams> params,
                                                   int maxDepth)
    : params(std::move(params)) {
  constraints.max_depth = maxDepth;
}

std::shared_ptr<lattice::MaxObjective<CurrentEdition>> IncrementalGainObjective::Derive(
    const lattice::DatasetEnvironment<CurrentEdition>& env, const lattice::ItemsetState& state) const {
  auto obj = std::make_shared<IncrementalGainObjective>(params, constraints.max_depth);
  obj->env = env;
  obj->state = state;
  return obj;
}

void IncrementalGainObjective::FillMinimalStats(const SumWeights64<CurrentEdition>& w) {
  stats.complexity = static_cast<double>(state.size());
  stats.newly_hit_pos = w.pos;
  stats.newly_hit_neg = w.neg;
  stats.recur_hit_pos = w.pox;
  if constexpr (base::kF1) stats.recur_hit_neg = w.nex;
}

void IncrementalGainObjective::PrepareStatistics(const lattice::SearchContext<CurrentEdition>& ctx, bool minimal) {
  if (minimal) {
    FillMinimalStats(SumsOf(env));
    return;
  }
  const double pbound = LookaheadSupportBound(ctx, 1);
  FillStats(SumsOf(env), CollectStats(pbound));
}

std::shared_ptr<ExtremeStats> IncrementalGainObjective::CollectStats(double pbound) const {
  const ObjParams& p = *params;
  const SumWeights64<CurrentEdition> w = SumsOf(env);
  const int type = env.Type();
  auto x = NewExtremeStats(p, w, /*conservative=*/type == 0, /*trie=*/type != 0);
  if (type == 2) {
    CollectFromStorage(p, static_cast<const lattice::ArrayTrieStorage<CurrentEdition>&>(*env.array_trie), pbound, w,
                       *x);
  } else if (type == 1) {
    CollectFromStorage(p, env.map_trie->s16, pbound, w, *x);
    CollectFromStorage(p, env.map_trie->s64, pbound, w, *x);
  } else {
    for (const SumWeights64<CurrentEdition>& fw : env.dataset->feature_weights) {
      if constexpr (base::kF1) {
        if (Suppart(fw) > pbound) CountChildF1(p, fw, *x);
      } else {
        if (fw.pos > pbound) CountChild(p, fw, *x);
      }
    }
  }
  Check(p, w, *x);
  return x;
}

void IncrementalGainObjective::FillStats(const SumWeights64<CurrentEdition>& w, std::shared_ptr<ExtremeStats> x) {
  const ObjParams& p = *params;
  FillMinimalStats(w);
  const double len = static_cast<double>(state.size());
  const bool lastLevel = constraints.max_depth == static_cast<int>(state.size()) + 1 || x->n_child <= 1;
  if constexpr (base::kF1) {
    stats.upper_bound = p.beta_pos * x->max_pos;
    stats.sub_part_lb = lastLevel ? x->min_sub1 : x->min_sub;
    stats.lower_bound = p.beta_pos * (lastLevel ? x->min_pos1 : x->min_pos) - x->max_sub;
  } else {
    const double ub = lastLevel ? x->max_child_weight : x->max_weight;
    const double lb = lastLevel ? x->min_child_weight : x->min_weight;
    stats.upper_bound = ub - (len + 1) * p.beta_complex;
    stats.lower_bound = lb - constraints.max_depth * p.beta_complex;
  }
  stats.x_stats = std::move(x);
}

double IncrementalGainObjective::Eval() const {
  const ObjParams& p = *params;
  const RuleStatistics& s = stats;
  if constexpr (base::kF1) {
    return p.beta_pos * (std::log(std::max(s.newly_hit_pos, 0.1)) -
                        std::log(std::max(s.recur_hit_pos, 0.1))) -
           (std::log(s.newly_hit_neg + s.newly_hit_pos + p.data_pos) -
            std::log(s.recur_hit_neg + s.recur_hit_pos + p.data_pos));
  } else {
    return s.newly_hit_pos * p.beta_pos - s.newly_hit_neg * p.beta_neg - s.recur_hit_pos * p.beta_diverse -
           s.complexity * p.beta_complex;
  }
}

bool IncrementalGainObjective::Extendable(const lattice::SearchContext<CurrentEdition>&) const {
  return static_cast<int>(state.size()) < constraints.max_depth && stats.x_stats &&
         stats.x_stats->n_child > 0;
}

double IncrementalGainObjective::ChildScore(const SumWeights64<CurrentEdition>& pw, const SumWeights64<CurrentEdition>& cw) const {
  return ChildScoreOf(*params, pw, cw);
}

lattice::ChildScoreFunc<CurrentEdition> IncrementalGainObjective::ChildScoreFunc() const {
  return [params = params](const SumWeights64<CurrentEdition>& pw, const SumWeights64<CurrentEdition>& cw) {
    return ChildScoreOf(*params, pw, cw);
  };
}

double IncrementalGainObjective::LookaheadSupportBound(const lattice::SearchContext<CurrentEdition>& ctx,
                                                       int step) const {
  const ObjParams& p = *params;
  // A scaled-down BetaPos of 0 or below means no child can score above 0: nothing is
  // worth visiting, and dividing by it would give a meaningless bound.
  if (p.beta_pos <= 0) return kInf;
  const double m = std::max(ctx.LowerBound(), 0.0);
  if constexpr (base::kF1) {
    return std::max((m + stats.sub_part_lb) / p.beta_pos, 0.0);
  } else {
    const double len = static_cast<double>(state.size());
    return std::max(((step + len) * p.beta_complex + m + stats.sub_part_lb) / p.beta_pos, 0.0);
  }
}

}  // namespace ruleset
