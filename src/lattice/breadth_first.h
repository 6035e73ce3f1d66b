// The breadth-first walks of a top-K search (GeneralBreadthFirst: level by level, best
// first, beam). Each wave of the frontier is expanded on threads of the walk's own, joined
// before the next wave.
#pragma once

#include <vector>

#include "lattice/frontier.h"
#include "lattice/search_config.h"
#include "lattice/walker.h"

namespace lattice {

// Breadth-first walks over a frontier expanded in waves of Parallelism nodes at a time. The
// level-by-level and best-first walks cut a node only when it is Outranked, as DFS does, so
// they keep the same candidates, ties included, in any order and on any threads. A beam
// keeps the nodes it meets first among equals, so only one thread gives it a fixed result.
template <Edition E>
class GeneralBreadthFirst : public Walker<E> {
 public:
  bool best_first = false;   // children keep their parent's level: order by priority alone
  int parallelism = 0;       // nodes expanded at once; 0 or less: the number of processors
  bool beam_search = false;  // keep only the beam_width best nodes of a level
  int beam_width = 0;

  void Walk(const SearchContext<E>& ctx) const override;

 private:
  // Expands one frontier node; returns its children worth queueing.
  std::vector<FrontierNodePtr<E>> Visit(const SearchConfig<E>& config,
                                        const FrontierNode<E>& node) const;
  // Pushes a child into the frontier and trims a beam that grew too wide.
  void Enqueue(Frontier<E>& frontier, FrontierNodePtr<E> child) const;
};

template <Edition E>
GeneralBreadthFirst<E> MakeBreadthFirst();
template <Edition E>
GeneralBreadthFirst<E> MakeBestFirst();
template <Edition E>
GeneralBreadthFirst<E> MakeBeamSearch(int width);

}  // namespace lattice
