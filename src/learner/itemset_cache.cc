#include "learner/itemset_cache.h"

#include <algorithm>
#include <limits>

#include "lattice/current_edition.h"
#include "base/log.h"
#include "base/text.h"

namespace ruleset {

namespace {

std::vector<int> Sorted(std::span<const int> itemset) {
  std::vector<int> sorted(itemset.begin(), itemset.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace

void ItemsetCache::reserve(size_t n) {
  held_.reserve(n);
  order_.reserve(n);
}

void ItemsetCache::Insert(std::span<const int> itemset) {
  std::vector<int> sorted = Sorted(itemset);
  if (held_.insert(sorted).second) order_.push_back(std::move(sorted));
}

bool ItemsetCache::Contains(std::span<const int> itemset) const {
  return held_.contains(Sorted(itemset));
}

void ScanCache(const ItemsetCache& cache, const lattice::Dataset<CurrentEdition>& dataset,
               const CacheScanFunc& f) {
  for (const std::vector<int>& itemset : cache) {
    if (!dataset.ExistFIDs(itemset)) continue;
    f(itemset, dataset.FIDsToIndices(itemset));
  }
}

lattice::DatasetPtr<CurrentEdition> CoverOf(const lattice::Dataset<CurrentEdition>& dataset, std::vector<int> indices) {
  lattice::DatasetCondition<CurrentEdition> cond{.suffix_indices = std::move(indices), .without_children = true};
  return dataset.Conditioned(&cond);
}

std::vector<std::vector<int>> CachedBest(const ItemsetCache& cache,
                                         const lattice::Dataset<CurrentEdition>& dataset,
                                         const ObjParams& params) {
  std::vector<int> best;
  double max = -std::numeric_limits<double>::infinity();
  ScanCache(cache, dataset, [&](const std::vector<int>& itemset, const std::vector<int>& indices) {
    // The empty itemset is cached routinely and would hide every real one; it never wins.
    if (itemset.empty()) return;
    lattice::DatasetPtr<CurrentEdition> child = CoverOf(dataset, indices);
    if (child->parts.pos->IsEmpty()) return;
    double x = params.EvalAt(*child, child->parts, static_cast<double>(itemset.size()));
    if (x > max) {
      max = x;
      best = itemset;
    }
  });
  if (best.empty()) return {};
  base::Logf("---]]]> [BestCached] itemset={}\n", base::BracketedIds(best));
  return {best};
}

}  // namespace ruleset
