/*
 * A hash map behind a reader-writer lock, whose shared pointers keep a record alive for its
 * readers after Store replaces it.
 */
#include "objective/gradient_cache.h"

#include <mutex>
#include <utility>

namespace objective {

// A construction meets a handful of draft rules.
GradientCache::GradientCache() { records_.reserve(16); }

std::shared_ptr<const DiffSubmodularGrads> GradientCache::Find(const std::vector<int>& key) const {
  std::shared_lock<std::shared_mutex> lock(mu_);
  auto it = records_.find(key);
  // The pointer is copied under the lock, as an insertion may rehash and invalidate the iterator.
  return it == records_.end() ? nullptr : it->second;
}

void GradientCache::Store(const std::vector<int>& key,
                          std::shared_ptr<const DiffSubmodularGrads> grads) {
  std::unique_lock<std::shared_mutex> lock(mu_);
  records_[key] = std::move(grads);
}

}  // namespace objective
