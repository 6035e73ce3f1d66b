/*
 * Remembers itemsets in sorted form and picks from them a starting point for a search on a given
 * dataset. A hash set decides whether an itemset is new, while scans follow a vector in insertion
 * order, so results never depend on hash order. CachedBest scans the itemsets the dataset can
 * express, conditions the dataset on each through CoverOf and keeps the one of highest gain.
 */
#include "learner/itemset_cache.h"

#include <algorithm>
#include <limits>

#include "base/log.h"
#include "base/text.h"
#include "lattice/itemset.h"

namespace learner {

void ItemsetCache::reserve(size_t n) {
  held_.reserve(n);
  order_.reserve(n);
}

void ItemsetCache::Insert(std::span<const int> itemset) {
  std::vector<int> sorted = lattice::SortedItems(itemset);
  // The set takes a copy, so sorted is still intact when it is moved into the list. Adding {7, 3}
  // and then {3, 7} leaves one entry, {3, 7}, at the place of the first.
  if (held_.insert(sorted).second) order_.push_back(std::move(sorted));
}

bool ItemsetCache::Contains(std::span<const int> itemset) const {
  return held_.contains(lattice::SortedItems(itemset));
}

template <lattice::Edition E>
void ScanCache(const ItemsetCache& cache, const lattice::Dataset<E>& dataset,
               const CacheScanFunc& f) {
  for (const std::vector<int>& itemset : cache) {
    // Checked first, so that only ids present in this dataset are translated to indices.
    if (!dataset.HasAllFeatures(itemset)) continue;
    f(itemset, dataset.FeatureIdsToIndices(itemset));
  }
}

template <lattice::Edition E>
lattice::DatasetPtr<E> CoverOf(const lattice::Dataset<E>& dataset, std::vector<int> indices) {
  lattice::DatasetCondition<E> cond{.suffix_indices = std::move(indices), .without_children = true};
  return dataset.Conditioned(&cond);
}

template <lattice::Edition E>
std::vector<std::vector<int>> CachedBest(const ItemsetCache& cache,
                                         const lattice::Dataset<E>& dataset,
                                         const objective::ObjectiveParams<E>& params) {
  std::vector<int> best;
  double max = -std::numeric_limits<double>::infinity();
  ScanCache(cache, dataset, [&](const std::vector<int>& itemset, const std::vector<int>& indices) {
    // The empty itemset is cached routinely and would hide every real one; it never wins.
    if (itemset.empty()) return;
    lattice::DatasetPtr<E> child = CoverOf(dataset, indices);
    if (child->parts().pos->IsEmpty()) return;
    double x = params.EvalAt(*child, child->parts(), static_cast<double>(itemset.size()));
    // Strictly greater keeps the earlier of equals: gains 0.4, 0.7, 0.7 select the second itemset.
    // As max starts at minus infinity, an itemset with a negative gain can still be returned.
    if (x > max) {
      max = x;
      best = itemset;
    }
  });
  if (best.empty()) return {};
  base::Logf("---]]]> [BestCached] itemset={}\n", base::BracketedIds(best));
  return {best};
}

#define INSTANTIATE(E)                                                                            \
  template void ScanCache(const ItemsetCache& cache, const lattice::Dataset<E>& dataset,          \
                          const CacheScanFunc& f);                                                \
  template std::vector<std::vector<int>> CachedBest(const ItemsetCache& cache,                    \
                                                    const lattice::Dataset<E>& dataset,           \
                                                    const objective::ObjectiveParams<E>& params); \
  template lattice::DatasetPtr<E> CoverOf(const lattice::Dataset<E>& dataset,                     \
                                          std::vector<int> indices);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace learner
