/*
 * Builds one rule by alternating an exact search over a few promising items with local improvement
 * over all of them. ConstructRule starts from an empty draft and hands it to Refine, which loops
 * over RestrictedSearch, ImproveUntil and SwapItemsLocally until the items settle, the passes run
 * out or time is up. RestrictedSearch picks the items to search with GreedyRatioExtend, solves the
 * smaller problem in ProjectAndSearch and keeps the result only if it beats the current set. Draft
 * rules hold item indices of the dataset, while warm starts and search solutions hold feature ids,
 * so the two are converted at each crossing.
 */
#include "heuristic/construction.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "base/bitset.h"
#include "base/scores.h"
#include "heuristic/add_and_swap.h"
#include "heuristic/improvement.h"
#include "lattice/itemset.h"
#include "objective/incremental_gain.h"

namespace heuristic {

namespace {

constexpr int kRefinePasses = 16;
// How many items the exact search is given; the items of a warm start may come on top of these.
constexpr int kRestrictedWidth = 16;
constexpr int kImproveSteps = 64;
constexpr int kLocalSearchIter = 64;

template <lattice::Edition E>
bool SameItems(const objective::DraftRule<E>& set, const std::vector<int>& items) {
  return lattice::SameItems(set.indices(), items);
}

// The remaining item with the largest ratio of F gain to G gain (the objective's GainRatio)
// on ratioSet: ties go to the smaller G gain, then to the first item met. A NaN
// ratio (0/0: the item changes nothing) is never chosen; −1 when no item qualifies.
template <lattice::Edition E>
int BestRatioItem(const objective::DiffSubmodularObjective<E>& obj,
                  const objective::DraftRule<E>& ratio_set, const base::DenseBitSet& remains) {
  const objective::MarginalGains<E> marginal(obj, ratio_set.exclude());
  int best = -1;
  double best_ratio = 0, best_g = 0;
  for (size_t b = remains.NextSet(0); b < remains.Size(); b = remains.NextSet(b + 1)) {
    const lattice::GainPair p = marginal.Of(static_cast<int>(b));
    const double ratio = E::GainRatio(obj.params(), p.f, p.g);
    // Skipped before the comparison, since a NaN taken as the first best would make each later
    // comparison false and so never be replaced.
    if (std::isnan(ratio)) continue;
    if (best < 0 || ratio > best_ratio || (ratio == best_ratio && p.g < best_g)) {
      best = static_cast<int>(b);
      best_ratio = ratio;
      best_g = p.g;
    }
  }
  return best;
}

// The warm itemsets of the exact search: warms and the itemset of trimmed (unless the
// objective keeps no repeated warm starts and a warm itemset holds the same features).
template <lattice::Edition E>
std::vector<std::vector<int>> WithTrimmed(std::vector<std::vector<int>> warms,
                                          const objective::DraftRule<E>& trimmed) {
  std::vector<int> ids = trimmed.Itemset();
  const bool known = std::any_of(warms.begin(), warms.end(), [&](const std::vector<int>& w) {
    return lattice::SameItems(w, ids);
  });
  if (E::kKeepsRepeatedWarmStarts || !known) warms.push_back(std::move(ids));
  return warms;
}

}  // namespace

// The returned list holds a single itemset, as sorted feature ids. A complexity weight of 0 or
// less is refused before any work is done on the dataset.
template <lattice::Edition E>
absl::StatusOr<std::vector<std::vector<int>>> ConstructRule(
    const HeuristicSettings& settings, const lattice::DatasetPtr<E>& dataset,
    const objective::ObjectiveParams<E>& params, std::vector<std::vector<int>> warms) {
  if (params.beta_complex <= 0) {
    return absl::InvalidArgumentError("BetaComplex should be greater than 0.");
  }
  const objective::DiffSubmodularObjectivePtr<E> obj =
      objective::MakeDiffSubmodularObjective(dataset, params, settings.limits);
  obj->ComputeReusableStats();
  objective::DraftRule<E> set =
      Refine(settings, *obj, objective::MakeDraftRule(*obj, {}), std::move(warms),
             /*parallel=*/true);
  std::vector<int> ids = set.Itemset();
  std::sort(ids.begin(), ids.end());
  return std::vector<std::vector<int>>{std::move(ids)};
}

// Takes the set by value and returns the refined one. Without settings.exact the warm starts go
// unused and a pass consists of the two local steps alone.
template <lattice::Edition E>
objective::DraftRule<E> Refine(const HeuristicSettings& settings,
                               const objective::DiffSubmodularObjective<E>& obj,
                               objective::DraftRule<E> set, std::vector<std::vector<int>> warms,
                               bool parallel) {
  std::vector<int> prev = set.indices();
  // The clock is not asked before the first pass, so even a spent time limit gives one pass of
  // work.
  for (int r = 0; r < kRefinePasses && !(r > 0 && obj.TimeUp()); ++r) {
    const std::vector<int> start = set.indices();
    if (settings.exact) {
      set = RestrictedSearch(settings, obj, set, std::move(warms), parallel, kRestrictedWidth);
      // The warm starts serve the first search only; clearing gives the moved-from vector a known
      // empty state for the next pass.
      warms.clear();
    }
    // Here prev is what the last pass had before its local steps. If those steps led back to it
    // and the search has now kept it too, another round would bring nothing new. This can only end
    // the loop in exact mode, as otherwise the test at the end of the last pass has already caught
    // the case.
    if (r > 0 && SameItems(set, start) && SameItems(set, prev)) break;
    prev = set.indices();
    set = ImproveUntil(obj, std::move(set), kImproveSteps, parallel);
    SwapItemsLocally(obj, set, kLocalSearchIter);
    if (SameItems(set, start)) break;
  }
  return set;
}

// Returns the better of set and the rule found among about width items. The set is passed by
// reference and may be reordered by gain, but its items stay the same.
template <lattice::Edition E>
objective::DraftRule<E> RestrictedSearch(const HeuristicSettings& settings,
                                         const objective::DiffSubmodularObjective<E>& obj,
                                         objective::DraftRule<E>& set,
                                         std::vector<std::vector<int>> warms, bool parallel,
                                         int width) {
  std::vector<int> indices;
  // A set of 20 items with width 16 gives its 16 strongest to the search; the other 4 can come
  // back only through the greedy steps below.
  if (set.size() > width) {
    set.SortItemsetByGain(/*desc=*/true);
    indices.assign(set.indices().begin(), set.indices().begin() + width);
  } else {
    indices = set.indices();
  }
  indices.reserve(width);
  // The binary search below needs this order.
  std::sort(indices.begin(), indices.end());

  const lattice::Dataset<E>& dataset = *obj.dataset();
  // The first warm start can seed the search only if all its items are in the projection, so the
  // absent ones are appended, even past width: 16 items and 3 absent ones make 19. They are
  // gathered apart, because appending during the loop would break the sorted order it searches.
  // The other warm starts are dropped, as their items may not be in the projection.
  if (!warms.empty() && dataset.HasAllFeatures(warms[0])) {
    std::vector<int> extra;
    for (int fid : warms[0]) {
      const int idx = dataset.IndexOf(fid);
      if (!std::binary_search(indices.begin(), indices.end(), idx)) extra.push_back(idx);
    }
    indices.insert(indices.end(), extra.begin(), extra.end());
    warms.resize(1);
  }

  objective::DraftRule<E> extended = objective::MakeDraftRule(obj, std::move(indices));
  // Grows extended in place and returns its best prefix, so it has to run before
  // extended.indices() is read for the projection. The prefix then lies within the projected items
  // and can serve as a warm start.
  const objective::DraftRule<E> trimmed = GreedyRatioExtend(obj, extended, width);
  const std::vector<int> found =
      ProjectAndSearch(settings, obj.dataset(), obj.params(), extended.indices(),
                       WithTrimmed(std::move(warms), trimmed), parallel, obj.limits().max_length);
  objective::DraftRule<E> candidate = objective::MakeDraftRule(obj, found);
  // Works on the full objective, so it may add items that the projection left out.
  AddItemsGreedily(obj, candidate);
  // A tie keeps the old set, which lets Refine see that nothing changed and stop.
  return obj.GainAt(candidate) > obj.GainAt(set) ? candidate : set;
}

// Runs the exact search on the dataset cut down to the given indices and returns the first
// candidate's items, or none when there is no candidate. The solution comes as feature ids, which
// are looked up in the full dataset because positions in the projection differ from its own.
template <lattice::Edition E>
std::vector<int> ProjectAndSearch(const HeuristicSettings& settings,
                                  const lattice::DatasetPtr<E>& dataset,
                                  const objective::ObjectiveParams<E>& params,
                                  std::span<const int> indices,
                                  const std::vector<std::vector<int>>& warms, bool parallel,
                                  int maxsize) {
  const lattice::DatasetPtr<E> proj = dataset->Project(indices);
  auto o = std::make_shared<objective::IncrementalGainObjective<E>>(
      std::make_shared<const objective::ObjectiveParams<E>>(params), maxsize);
  const std::vector<lattice::CandidatePtr<E>> candidates =
      lattice::ExecDFS<E>(settings.search, proj, o, warms, parallel);
  if (candidates.empty()) return {};
  return dataset->FeatureIdsToIndices(candidates.front()->solution);
}

// Appends items to set by best ratio until it has limit items or none qualifies, then returns the
// prefix with the best F − G. The caller's set keeps all the appended items; a set already at
// limit or beyond is only scored and trimmed.
template <lattice::Edition E>
objective::DraftRule<E> GreedyRatioExtend(const objective::DiffSubmodularObjective<E>& obj,
                                          objective::DraftRule<E>& set, int limit) {
  base::DenseBitSet remains(obj.GroundSetSize());
  remains.Complement();
  // evals[p]: F − G of the first p + 1 items of the grown set.
  std::vector<double> evals;
  evals.reserve(std::max(limit, set.size()));
  objective::DraftRule<E> prefix = objective::MakeDraftRule(obj, {});
  // The prefix is scored item by item so that evals has one entry for each length of the set,
  // including the part the caller supplied.
  for (int item : set.indices()) {
    remains.Clear(item);
    prefix.Add(item);
    evals.push_back(obj.GainAt(prefix));
  }

  objective::DraftRule<E> ratio_set = objective::MakeDraftRule(obj, set.indices());
  while (set.size() < limit) {
    // Once nothing can raise F on the ratio set, ratios restart from the empty set while
    // the chosen items still go on being appended to set.
    if (obj.HasExcludedAll(ratio_set)) ratio_set = objective::MakeDraftRule(obj, {});
    const int best = BestRatioItem(obj, ratio_set, remains);
    // Also reached after a restart from the empty set, when each remaining item has a NaN ratio or
    // none remains.
    if (best < 0) break;
    ratio_set.Add(best);
    set.Add(best);
    remains.Clear(best);
    evals.push_back(obj.GainAt(set));
  }

  // Scores of 2, 5 and 4 give a length of 2. The first entry is accepted whatever its value, so a
  // set with items never yields an empty prefix, even when all scores are negative; an empty set
  // gives length 0.
  int best_len = 0;
  for (int p = 0; p < static_cast<int>(evals.size()); ++p) {
    if (best_len == 0 || base::ScoreGreater(evals[p], evals[best_len - 1])) best_len = p + 1;
  }
  return set.Prefix(best_len);
}

#define INSTANTIATE(E)                                                                     \
  template absl::StatusOr<std::vector<std::vector<int>>> ConstructRule(                    \
      const HeuristicSettings& settings, const lattice::DatasetPtr<E>& dataset,            \
      const objective::ObjectiveParams<E>& params, std::vector<std::vector<int>> warms);   \
  template objective::DraftRule<E> Refine(                                                 \
      const HeuristicSettings& settings, const objective::DiffSubmodularObjective<E>& obj, \
      objective::DraftRule<E> set, std::vector<std::vector<int>> warms, bool parallel);    \
  template objective::DraftRule<E> RestrictedSearch(                                       \
      const HeuristicSettings& settings, const objective::DiffSubmodularObjective<E>& obj, \
      objective::DraftRule<E>& set, std::vector<std::vector<int>> warms, bool parallel,    \
      int width);                                                                          \
  template std::vector<int> ProjectAndSearch(                                              \
      const HeuristicSettings& settings, const lattice::DatasetPtr<E>& dataset,            \
      const objective::ObjectiveParams<E>& params, std::span<const int> indices,           \
      const std::vector<std::vector<int>>& warms, bool parallel, int maxsize);             \
  template objective::DraftRule<E> GreedyRatioExtend(                                      \
      const objective::DiffSubmodularObjective<E>& obj, objective::DraftRule<E>& set, int limit);
// The templates are defined here and not in the header, so callers can link only against the
// editions instantiated on this line.
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace heuristic
