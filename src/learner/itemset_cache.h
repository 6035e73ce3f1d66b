// The itemset cache: every itemset a rule search starts from or settles on without proof
// is remembered, so that later searches on other conditioned datasets can start from the
// best of them and post refinement can re-select rules from all of them.
//
// The cache lives in the learner (SubmodularLearner::itemsetCache). It is written only by
// the learner's thread while no other thread reads it; any number of threads may scan it
// while nobody writes.
#pragma once

#include <absl/container/flat_hash_set.h>

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "objective/params.h"

namespace learner {

// Itemsets, each held once with its ids ascending, in the order they were first added. The
// order is part of the learner's result: ties between cached itemsets go to the earlier.
class ItemsetCache {
 public:
  using value_type = std::vector<int>;
  using const_iterator = std::vector<std::vector<int>>::const_iterator;

  void reserve(size_t n);
  // Adds the itemset (sorted; the caller's list is unchanged) unless it is there already.
  void Insert(std::span<const int> itemset);
  // Whether the itemset, sorted, is held.
  bool Contains(std::span<const int> itemset) const;

  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const_iterator begin() const { return order_.begin(); }
  const_iterator end() const { return order_.end(); }

 private:
  absl::flat_hash_set<std::vector<int>> held_;
  std::vector<std::vector<int>> order_;
};

// f(itemset, indices) for every cached itemset whose ids are all candidate features of
// the dataset; indices are the dataset indices of the ids, in the order of the ids.
using CacheScanFunc =
    std::function<void(const std::vector<int>& itemset, const std::vector<int>& indices)>;
template <lattice::Edition E>
void ScanCache(const ItemsetCache& cache, const lattice::Dataset<E>& dataset,
               const CacheScanFunc& f);

// The best cached non-empty itemset that covers a positive record of the dataset, scored by
// its gain there (the earliest of equal gains); an empty list when there is none.
template <lattice::Edition E>
std::vector<std::vector<int>> CachedBest(const ItemsetCache& cache,
                                         const lattice::Dataset<E>& dataset,
                                         const objective::ObjectiveParams<E>& params);

// The records of the dataset that carry every feature at `indices` (no children).
template <lattice::Edition E>
lattice::DatasetPtr<E> CoverOf(const lattice::Dataset<E>& dataset, std::vector<int> indices);

}  // namespace learner
