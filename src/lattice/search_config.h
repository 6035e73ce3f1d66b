// What one top-K search is configured with (SearchConfig: the objective every node's own
// is derived from, its time limit, K, the pruning degree, the interruption flag) and the clock
// its deadlines are read on.
#pragma once

#include <atomic>
#include <chrono>

#include "lattice/edition.h"
#include "lattice/max_objective.h"

namespace lattice {

using SearchClock = std::chrono::steady_clock;

// Now plus limit, saturated so that a huge limit means no deadline.
SearchClock::time_point DeadlineAfter(std::chrono::nanoseconds limit);

template <Edition E>
struct SearchConfig {
  ObjectivePtr<E> obj;  // the prototype every node's objective is derived from
  std::chrono::nanoseconds time_limit{0};
  int k = 1;  // candidates to keep
  // When set, only the first pruning_degree feasible children of each node are visited.
  bool prune = false;
  int pruning_degree = 0;
  // When set by another thread, the search stops as at its deadline; null: never.
  const std::atomic<bool>* interrupt = nullptr;

  bool Interrupted() const {
    return interrupt != nullptr && interrupt->load(std::memory_order_relaxed);
  }
};

}  // namespace lattice
