// SearchContext: the context of one node of a top-K search, what the node's walk reads
// (its representation, its itemset, its own objective) beside what the whole search shares
// (the heap, the configuration, the clock).
#pragma once

#include <string>

#include "lattice/dataset_environment.h"
#include "lattice/max_objective.h"
#include "lattice/search_config.h"
#include "lattice/search_node.h"
#include "lattice/top_k_heap.h"

namespace lattice {

// The context of one search node: the node, its own objective and what the whole search
// shares. Made for the root by TopKSearcher::MakeContext and for every other node by Derive.
// Read-only once made (the objective it points to is prepared by the visiting thread).
template <Edition E>
class SearchContext {
 public:
  DatasetEnvironment<E> env;
  ItemsetState state;
  ObjectivePtr<E> obj;                      // derived for this node
  BoundedMinHeap<E>* heap = nullptr;        // the searcher's, shared
  SearchClock::time_point begin;            // when the root context was made
  const SearchConfig<E>* config = nullptr;  // the searcher's
  SearchClock::time_point deadline;         // watched by the parallel search's workers
  int parallelism = 1;
  VisitKey key;  // this node's

  // The heap's minimum: minus infinity while the heap is not full.
  double LowerBound() const;
  // True when neither this node nor any descendant can enter the heap with scores up to
  // bound.
  bool Outranked(double bound) const;
  // The support bound that children (or grandchildren) of this node must beat: bound, or a
  // shade below it when the heap's minimum comes after this node in the visiting order, so
  // that a descendant tying the minimum is still visited and takes its place, as it would
  // have in a one-thread walk. Letting more through never changes the result, only the work.
  double AdmittingTies(double bound) const;
  // Offers this node with the given score.
  void PushPop(std::string source, double score) const;
  // The context of the child reached by step, with an objective derived for it.
  SearchContext<E> Derive(DatasetEnvironment<E> env, ItemsetState state, ItemAction step) const;
  // True once the time since begin exceeds the configured limit or the search was
  // interrupted.
  bool TimeUp() const;
};

}  // namespace lattice
