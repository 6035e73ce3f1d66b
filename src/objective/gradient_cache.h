// GradientCache: the gradient records of the heuristic's improvement steps, kept per index
// set (its items in order) so that a set met again is not differentiated again. One lives
// in every DiffSubmodularObjective; the records are computed by the heuristic.
//
// Thread-safe: lookups and insertions take the cache's own lock, which no computation holds.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <memory>
#include <shared_mutex>
#include <vector>

#include "objective/gradient_record.h"

namespace objective {

class GradientCache {
 public:
  GradientCache();
  GradientCache(const GradientCache&) = delete;
  GradientCache& operator=(const GradientCache&) = delete;

  // The record cached under key, or null. Takes the lock shared and releases it before
  // returning, so callers compute a missing record without holding it.
  std::shared_ptr<const DiffSubmodularGrads> Find(const std::vector<int>& key) const;
  // Stores a record under key (exclusive lock); a later equal record replaces an earlier one.
  void Store(const std::vector<int>& key, std::shared_ptr<const DiffSubmodularGrads> grads);

 private:
  // Guards records_. Lookups hold it shared, insertions exclusively.
  mutable std::shared_mutex mu_;
  absl::flat_hash_map<std::vector<int>, std::shared_ptr<const DiffSubmodularGrads>> records_;
};

}  // namespace objective
