// The feasible children of a node: child positions in ascending order whose positive
// support beats the objective's lookahead bound, which is re-read at every position (it can
// only rise, so this prunes at least as much as reading it once). A pull stream: the
// consumer takes positions with Next() and gives up early by not asking for more. When
// shared by several threads (the parallel search's workers), every position goes to
// exactly one of them.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "lattice/dataset_environment.h"
#include "lattice/edition.h"
#include "lattice/search_node.h"

namespace lattice {

template <Edition E>
class SearchContext;

template <Edition E>
class ActionStream {
 public:
  ActionStream(DatasetEnvironment<E> env, const SearchContext<E>& ctx, bool shared);
  // The next feasible position, or nothing once the children are exhausted.
  std::optional<ItemAction> Next();

 private:
  std::optional<ItemAction> NextUnlocked();
  bool Feasible(int position, double bound) const;

  DatasetEnvironment<E> env_;
  const SearchContext<E>& ctx_;
  int next_ = 0;
  int end_ = 0;
  double fixed_bound_ = 0;  // F1 edition: the bound read once at the start
  const bool shared_;
  std::mutex mu_;  // guards next_ when shared_
};

// The stream of feasible children of the context's node.
template <Edition E>
std::unique_ptr<ActionStream<E>> FeasibleActions(const DatasetEnvironment<E>& env,
                                                 const SearchContext<E>& ctx, bool shared = false);

}  // namespace lattice
