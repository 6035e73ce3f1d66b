/*
 * Produces the gradient record of a draft rule. GradientsAt looks in the objective's cache first;
 * on a miss, GradientOrderings writes the supergradients into a new record and returns the item
 * orderings, and a walk along each ordering then yields one F and one G subgradient. The orderings
 * have to be complete before the walks, because a subgradient is tight at S only if the members of
 * S form a prefix of its ordering. The record goes to the cache last, once its lists are all
 * filled.
 */
#include "heuristic/modular_bounds.h"

#include <array>
#include <utility>

#include "base/parallel.h"
#include "base/scores.h"

namespace heuristic {

namespace {

using lattice::Parts;

constexpr int kNumOrderings = 4;

// Sorts each scored list ascending (NaN-safely) and appends its items to the ordering of
// the same number; leaves the lists empty.
void AppendSorted(std::array<base::ScoredIndices, kNumOrderings>& scored,
                  std::vector<Ordering>& perms) {
  for (int m = 0; m < kNumOrderings; ++m) {
    base::Sort(scored[m]);
    for (const base::ScoredIdx& s : scored[m]) perms[m].push_back(s.idx);
    // The same lists are filled again for the second group of items, so without this the members
    // of S would be appended twice.
    scored[m].clear();
  }
}

// The ordering scores of an item with gains (f, g): ratio, net gain, F gain, G gain.
void AppendScores(std::array<base::ScoredIndices, kNumOrderings>& scored, int item, double f,
                  double g) {
  // Gains are negated so that an ascending sort puts the largest first; the G score keeps its sign
  // so that cheap items lead. Gains (6, 2) give −3, −4, −6 and 2.
  scored[0].push_back({item, -(f / g)});
  scored[1].push_back({item, -(f - g)});
  scored[2].push_back({item, -f});
  scored[3].push_back({item, g});
}

// The F and G subgradients along one ordering: each item's marginal gains on the items
// before it.
template <lattice::Edition E>
void SubgradientsAlong(const objective::DiffSubmodularObjective<E>& obj, const Ordering& order,
                       std::vector<double>& sub_f, std::vector<double>& sub_g) {
  // The results are indexed by item, not by position in the ordering.
  sub_f.assign(obj.GroundSetSize(), 0);
  sub_g.assign(obj.GroundSetSize(), 0);
  objective::MarginalGains<E> marginal(obj, Parts<E>::MakeEmptyParts());
  for (int i : order) {
    // The gain is read before the item is included, so the values telescope: over any prefix they
    // sum to the gain of that prefix on the empty set. If F is 5 on {a} and 7 on {a, b}, the order
    // a, b gives 5 and 2.
    const lattice::GainPair p = marginal.Of(i);
    sub_f[i] = p.f;
    sub_g[i] = p.g;
    marginal.Include(i);
  }
}

}  // namespace

template <lattice::Edition E>
std::shared_ptr<const objective::DiffSubmodularGrads> GradientsAt(
    const objective::DiffSubmodularObjective<E>& obj, const objective::DraftRule<E>& set,
    bool parallel) {
  // Sorting makes the key independent of the order in which items were added to the set.
  const std::vector<int> key = set.SortedIndices();
  if (auto cached = obj.CachedGrads(key)) return cached;
  auto grads = std::make_shared<objective::DiffSubmodularGrads>();
  const std::vector<Ordering> perms = GradientOrderings(obj, set, *grads);
  SubGradients subs = parallel ? ParallelSubgradients(obj, perms) : Subgradients(obj, perms);
  grads->f.subs = std::move(subs.f);
  grads->g.subs = std::move(subs.g);
  obj.CacheGrads(key, grads);
  return grads;
}

template <lattice::Edition E>
std::vector<Ordering> GradientOrderings(const objective::DiffSubmodularObjective<E>& obj,
                                        const objective::DraftRule<E>& set,
                                        objective::DiffSubmodularGrads& grads) {
  const int n = obj.GroundSetSize();
  const int k = set.size();
  objective::SubmodularGrads& F = grads.f;
  objective::SubmodularGrads& G = grads.g;
  F.sup1.assign(n, 0);
  F.sup2.assign(n, 0);
  G.sup1.assign(n, 0);
  G.sup2.assign(n, 0);

  std::vector<Ordering> perms(kNumOrderings);
  for (Ordering& perm : perms) perm.reserve(n);
  std::array<base::ScoredIndices, kNumOrderings> scored;
  for (auto& s : scored) s.reserve(k);
  // For members, the first supergradient takes the gain toward S and the second the gain toward
  // the universe. The pass over the other items below uses the gain alone and the gain on S
  // instead.
  obj.GainsToward(set, [&](int i, double f, double g) {
    AppendScores(scored, i, f, g);
    F.sup1[i] = f;
    F.sup2[i] = obj.ListedGainTowardUniverse(i).f;
    G.sup1[i] = g;
    G.sup2[i] = obj.ListedGainTowardUniverse(i).g;
  });
  // Flushing before the second pass is what puts the members ahead of the other items, whatever
  // their scores.
  AppendSorted(scored, perms);
  for (auto& s : scored) s.reserve(n - k);
  obj.GainsOn(set, [&](int i, double f, double g) {
    AppendScores(scored, i, f, g);
    F.sup1[i] = obj.ListedGainAlone(i).f;
    F.sup2[i] = f;
    G.sup1[i] = obj.ListedGainAlone(i).g;
    G.sup2[i] = g;
  });
  AppendSorted(scored, perms);
  return perms;
}

template <lattice::Edition E>
SubGradients Subgradients(const objective::DiffSubmodularObjective<E>& obj,
                          std::span<const Ordering> perms) {
  SubGradients subs;
  subs.f.resize(perms.size());
  subs.g.resize(perms.size());
  for (size_t m = 0; m < perms.size(); ++m) SubgradientsAlong(obj, perms[m], subs.f[m], subs.g[m]);
  return subs;
}

template <lattice::Edition E>
SubGradients ParallelSubgradients(const objective::DiffSubmodularObjective<E>& obj,
                                  std::span<const Ordering> perms) {
  SubGradients subs;
  // The outer vectors get their final size before the threads start, so each task writes only to
  // its own slot m and nothing is reallocated under another thread.
  subs.f.resize(perms.size());
  subs.g.resize(perms.size());
  base::ParallelFor(static_cast<int>(perms.size()), obj.limits().parallelism,
                    [&](int m) { SubgradientsAlong(obj, perms[m], subs.f[m], subs.g[m]); });
  return subs;
}

// The template bodies live in this .cc file, so other files can link only against the
// instantiations listed here; a changed signature must be changed here too.
#define INSTANTIATE(E)                                                                         \
  template std::shared_ptr<const objective::DiffSubmodularGrads> GradientsAt(                  \
      const objective::DiffSubmodularObjective<E>& obj, const objective::DraftRule<E>& set,    \
      bool parallel);                                                                          \
  template std::vector<Ordering> GradientOrderings(                                            \
      const objective::DiffSubmodularObjective<E>& obj, const objective::DraftRule<E>& set,    \
      objective::DiffSubmodularGrads& grads);                                                  \
  template SubGradients Subgradients(const objective::DiffSubmodularObjective<E>& obj,         \
                                     std::span<const Ordering> perms);                         \
  template SubGradients ParallelSubgradients(const objective::DiffSubmodularObjective<E>& obj, \
                                             std::span<const Ordering> perms);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace heuristic
