// Heuristic rule construction: one good itemset built on the difference-of-submodular
// objective without walking the whole lattice. Alternates gradient improvement of the
// current itemset with, when settings.exact is set, an exact search over a small pool of
// at most 16 items ordered by a greedy cost-benefit ratio, until the itemset stops changing.
#pragma once

#include <absl/status/statusor.h>

#include <span>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "lattice/search_executors.h"
#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"
#include "objective/params.h"

namespace heuristic {

// What one construction may use.
struct HeuristicSettings {
  objective::HeuristicLimits limits;  // of the objectives it builds
  bool exact = false;                 // alternate with restricted exact searches
  lattice::SearchSettings search;     // how those searches run
};

// A list holding exactly one itemset: the feature ids of the built rule, ascending.
// warms are itemsets (feature ids) to seed the first exact search with.
// An InvalidArgument error when params.beta_complex <= 0: the construction needs a positive
// price on every feature.
template <lattice::Edition E>
absl::StatusOr<std::vector<std::vector<int>>> ConstructRule(
    const HeuristicSettings& settings, const lattice::DatasetPtr<E>& dataset,
    const objective::ObjectiveParams<E>& params, std::vector<std::vector<int>> warms);

// Alternates, for at most 16 passes, a restricted exact search (only with settings.exact;
// warms seed the first one only) with improvement (ImproveUntil, 64 steps) and SwapItemsLocally,
// until a pass leaves the items unchanged.
template <lattice::Edition E>
objective::DraftRule<E> Refine(const HeuristicSettings& settings,
                               const objective::DiffSubmodularObjective<E>& obj,
                               objective::DraftRule<E> set, std::vector<std::vector<int>> warms,
                               bool parallel);

// An exact search over a pool of at most `width` items of set (its largest gains toward the
// set; set is reordered by gain in place when it is larger), plus the items of warms[0] when
// all its features are in the dataset, extended by GreedyRatioExtend to `width` items. The
// found itemset, completed by AddItemsGreedily, is returned when its gain is strictly larger than
// set's; otherwise a copy of set (in its new order).
template <lattice::Edition E>
objective::DraftRule<E> RestrictedSearch(const HeuristicSettings& settings,
                                         const objective::DiffSubmodularObjective<E>& obj,
                                         objective::DraftRule<E>& set,
                                         std::vector<std::vector<int>> warms, bool parallel,
                                         int width);

// The items (of dataset) of the best itemset a depth-first top-1 search finds on the
// dataset projected on `indices`, with itemsets up to maxsize long; empty when the search
// finds no candidate at all.
template <lattice::Edition E>
std::vector<int> ProjectAndSearch(const HeuristicSettings& settings,
                                  const lattice::DatasetPtr<E>& dataset,
                                  const objective::ObjectiveParams<E>& params,
                                  std::span<const int> indices,
                                  const std::vector<std::vector<int>>& warms, bool parallel,
                                  int maxsize);

// Grows set in place to `limit` items, each time by the remaining item with the largest
// ratio of F gain to G gain (the objective's GainRatio) on a ratio set that starts as
// set and restarts empty whenever it can raise F no further. Ties go to the smaller G gain,
// then to the smaller item; an undefined (NaN) ratio is never chosen, and the extension
// ends early when no item has a defined ratio. Returns a new set of the best-valued prefix
// of the grown set (the first of equal values; empty when set stays empty).
template <lattice::Edition E>
objective::DraftRule<E> GreedyRatioExtend(const objective::DiffSubmodularObjective<E>& obj,
                                          objective::DraftRule<E>& set, int limit);

}  // namespace heuristic
