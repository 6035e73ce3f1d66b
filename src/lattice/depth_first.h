// The depth-first walk of a top-K search (DFS). It runs in the caller's thread and stops at
// the search's time limit (F1 edition: it runs to the end).
#pragma once

#include "lattice/walker.h"

namespace lattice {

// Depth-first: children in ascending position, each subtree finished before the next
// sibling, so a trie child may reuse its parent's storage.
template <Edition E>
class DFS : public Walker<E> {
 public:
  void Walk(const SearchContext<E>& ctx) const override;
};

}  // namespace lattice
