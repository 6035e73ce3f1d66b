#include "objective/incremental_gain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lattice/search_context.h"

namespace objective {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using lattice::SumWeights64;

// Bounds of the whole gain: the best and the worst gain reachable inside a child. Records that
// share a trie leaf cannot be told apart by any further feature, so a descendant collects
// at best every positive-gain leaf and at worst every negative-gain one.
template <lattice::Edition E, typename ForEachLeaf>
std::pair<double, double> InseparabilityBound(const ObjectiveParams<E>& params,
                                              const ForEachLeaf& for_each_leaf) {
  double psum = 0, nsum = 0;
  for_each_leaf([&](const SumWeights64<E>& leaf) {
    const double v = CombineWeights(params, leaf);
    if (v > 0) {
      psum += v;
    } else {
      nsum += v;
    }
  });
  return {psum, nsum};
}

// Bounds of the whole gain: one child that passed the support test.
template <lattice::Edition E>
void CountChild(const ObjectiveParams<E>& params, const SumWeights64<E>& w, ExtremeStats<E>& x) {
  x.n_child += 1;
  const double g = CombineWeights(params, w);
  x.min_child_weight = std::min(x.min_child_weight, g);
  x.max_child_weight = std::max(x.max_child_weight, g);
}

// Bounds by parts: one child that passed the support test.
template <lattice::Edition E>
void CountChildByParts(const ObjectiveParams<E>& params, const SumWeights64<E>& w,
                       ExtremeStats<E>& x) {
  const double sp = Suppart(w), sb = Subpart(params, w);
  x.n_child += 1;
  x.max_sub = std::max(x.max_sub, sb);
  x.max_pos = std::max(x.max_pos, sp);
  x.min_sub1 = std::min(x.min_sub1, sb);
  x.min_pos1 = std::min(x.min_pos1, sp);
}

// Bounds by parts: the lowest subpart and suppart any descendant of a trie node can reach,
// from its leaves with positives. node holds the node's own sums.
template <lattice::Edition E>
void CollectFromLeaves(const ObjectiveParams<E>& params, const lattice::DatasetEnvironment<E>& env,
                       const SumWeights64<E>& node, ExtremeStats<E>& x) {
  env.ForEachPositiveLeaf([&](const SumWeights64<E>& leaf) {
    // A leaf's own positives and negatives set against the rule set's (the node's Pox and
    // Nex) give a subpart no greater than that of any descendant covering the leaf: no
    // feature separates the leaf's records, and every descendant covers the rule set's.
    SumWeights64<E> t = leaf;
    t.pox = node.pox;
    t.nex = node.nex;
    x.min_sub = std::min(x.min_sub, Subpart(params, t));
    x.min_pos = std::min(x.min_pos, Suppart(t));
  });
}

// The children that pass pbound.
template <lattice::Edition E>
void CollectFromChildren(const ObjectiveParams<E>& params,
                         const lattice::DatasetEnvironment<E>& env, double pbound,
                         ExtremeStats<E>& x) {
  const bool leaves = env.HasLeaves();
  env.ForEachChild([&](const SumWeights64<E>& w, const auto& for_each_leaf) {
    if constexpr (E::kBoundsGainByParts) {
      if (Suppart(w) > pbound) CountChildByParts(params, w, x);
    } else {
      if (!(w.pos > pbound)) return;
      CountChild(params, w, x);
      if (!leaves) return;
      auto [psum, nsum] = InseparabilityBound(params, for_each_leaf);
      x.max_weight = std::max(x.max_weight, psum);
      x.min_weight = std::min(x.min_weight, nsum);
    }
  });
}

// The extreme statistics before any child is seen.
template <lattice::Edition E>
ExtremeStats<E> MakeExtremeStats(const ObjectiveParams<E>& params, const SumWeights64<E>& w,
                                 bool conservative, bool trie) {
  ExtremeStats<E> x;
  if constexpr (E::kBoundsGainByParts) {
    const double cur_pos = Suppart(w), cur_sub = Subpart(params, w);
    x.min_pos1 = cur_pos;
    x.min_sub1 = cur_sub;
    if (trie) {
      x.min_pos = cur_pos;
      x.min_sub = cur_sub;
    }
  } else {
    x.min_child_weight = kInf;
    x.max_child_weight = -kInf;
    x.current_weight = CombineWeights(params, w);
    if (conservative) {
      // The best and the worst any subset of the covered records could score.
      x.min_weight = 0 - w.neg * params.beta_neg - w.pox * params.beta_diverse;
      x.max_weight = w.pos * params.beta_pos;
    } else {
      x.min_weight = kInf;
      x.max_weight = -kInf;
    }
  }
  return x;
}

// Closes the collection when no child passed.
template <lattice::Edition E>
void Check(const ObjectiveParams<E>& params, const SumWeights64<E>& w, ExtremeStats<E>& x) {
  if (x.n_child > 0) return;
  if constexpr (E::kBoundsGainByParts) {
    x.max_pos = Suppart(w);
    x.max_sub = Subpart(params, w);
  } else {
    x.min_weight = x.max_weight = x.min_child_weight = x.max_child_weight = x.current_weight;
  }
}

}  // namespace

template <lattice::Edition E>
IncrementalGainObjective<E>::IncrementalGainObjective(
    std::shared_ptr<const ObjectiveParams<E>> params, int max_depth)
    : params(std::move(params)) {
  constraints.max_depth = max_depth;
}

template <lattice::Edition E>
std::shared_ptr<lattice::MaxObjective<E>> IncrementalGainObjective<E>::Derive(
    const lattice::DatasetEnvironment<E>& env, const lattice::ItemsetState& state) const {
  auto obj = std::make_shared<IncrementalGainObjective<E>>(params, constraints.max_depth);
  obj->env = env;
  obj->state = state;
  return obj;
}

template <lattice::Edition E>
void IncrementalGainObjective<E>::FillMinimalStats(const SumWeights64<E>& w) {
  stats.complexity = static_cast<double>(state.size());
  stats.newly_hit_pos = w.pos;
  stats.newly_hit_neg = w.neg;
  stats.recur_hit_pos = w.pox;
  if constexpr (E::kBoundsGainByParts) stats.recur_hit_neg = w.nex;
}

template <lattice::Edition E>
void IncrementalGainObjective<E>::PrepareStatistics(const lattice::SearchContext<E>& ctx,
                                                    bool minimal) {
  if (minimal) {
    FillMinimalStats(env.Sums());
    return;
  }
  const double pbound = LookaheadSupportBound(ctx, 1);
  FillStats(env.Sums(), CollectStats(pbound));
}

template <lattice::Edition E>
ExtremeStats<E> IncrementalGainObjective<E>::CollectStats(double pbound) const {
  const ObjectiveParams<E>& p = *params;
  const SumWeights64<E> w = env.Sums();
  // A dataset node starts from what any subset of its records could score; a trie node
  // bounds its descendants by its leaves instead.
  const bool leaves = env.HasLeaves();
  auto x = MakeExtremeStats(p, w, /*conservative=*/!leaves, /*trie=*/leaves);
  if constexpr (E::kBoundsGainByParts) CollectFromLeaves(p, env, w, x);
  CollectFromChildren(p, env, pbound, x);
  Check(p, w, x);
  return x;
}

template <lattice::Edition E>
void IncrementalGainObjective<E>::FillStats(const SumWeights64<E>& w, const ExtremeStats<E>& x) {
  const ObjectiveParams<E>& p = *params;
  FillMinimalStats(w);
  const double len = static_cast<double>(state.size());
  const bool last_level =
      constraints.max_depth == static_cast<int>(state.size()) + 1 || x.n_child <= 1;
  if constexpr (E::kBoundsGainByParts) {
    stats.upper_bound = p.beta_pos * x.max_pos;
    stats.sub_part_lb = last_level ? x.min_sub1 : x.min_sub;
    stats.lower_bound = p.beta_pos * (last_level ? x.min_pos1 : x.min_pos) - x.max_sub;
  } else {
    const double ub = last_level ? x.max_child_weight : x.max_weight;
    const double lb = last_level ? x.min_child_weight : x.min_weight;
    stats.upper_bound = ub - (len + 1) * p.beta_complex;
    stats.lower_bound = lb - constraints.max_depth * p.beta_complex;
  }
  stats.x_stats = x;
}

template <lattice::Edition E>
double IncrementalGainObjective<E>::Eval() const {
  const RuleStatistics<E>& s = stats;
  double recur_hit_neg = 0;  // the coverage gain does not read it
  if constexpr (E::kBoundsGainByParts) recur_hit_neg = s.recur_hit_neg;
  return params->RuleGain(s.newly_hit_pos, s.newly_hit_neg, s.recur_hit_pos, recur_hit_neg,
                          s.complexity);
}

template <lattice::Edition E>
bool IncrementalGainObjective<E>::Extendable(const lattice::SearchContext<E>&) const {
  return static_cast<int>(state.size()) < constraints.max_depth && stats.x_stats &&
         stats.x_stats->n_child > 0;
}

template <lattice::Edition E>
double IncrementalGainObjective<E>::ChildScore(const SumWeights64<E>& pw,
                                               const SumWeights64<E>& cw) const {
  return params->ChildScore(pw, cw);
}

template <lattice::Edition E>
lattice::ChildScoreFunc<E> IncrementalGainObjective<E>::ChildScoreFunc() const {
  return [params = params](const SumWeights64<E>& pw, const SumWeights64<E>& cw) {
    return params->ChildScore(pw, cw);
  };
}

template <lattice::Edition E>
double IncrementalGainObjective<E>::LookaheadSupportBound(const lattice::SearchContext<E>& ctx,
                                                          int step) const {
  const ObjectiveParams<E>& p = *params;
  // A scaled-down beta_pos of 0 or below means no child can score above 0: nothing is
  // worth visiting, and dividing by it would give a meaningless bound.
  if (p.beta_pos <= 0) return kInf;
  const double m = std::max(ctx.LowerBound(), 0.0);
  double bound;
  if constexpr (E::kBoundsGainByParts) {
    bound = std::max((m + stats.sub_part_lb) / p.beta_pos, 0.0);
  } else {
    const double len = static_cast<double>(state.size());
    bound = std::max(((step + len) * p.beta_complex + m) / p.beta_pos, 0.0);
  }
  // Children that only tie the heap's minimum still count when they could displace it.
  return ctx.AdmittingTies(bound);
}

#define INSTANTIATE(E) template class IncrementalGainObjective<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace objective
