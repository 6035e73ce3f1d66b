// Walker: the order in which a top-K search visits the lattice below a node, the one thing
// that varies between walks (depth_first.h, breadth_first.h).
#pragma once

#include "lattice/edition.h"
#include "lattice/search_context.h"

namespace lattice {

template <Edition E>
class Walker {
 public:
  virtual ~Walker() = default;
  // Explores the lattice below the context's node, offering candidates to its heap.
  virtual void Walk(const SearchContext<E>& ctx) const = 0;
};

}  // namespace lattice
