// The top-K searcher: finds the K itemsets of highest objective score below a node of the
// itemset lattice by branch and bound. Every visited node is offered to one shared top-K
// heap, and a node is not expanded when its objective's upper bound is not greater than the
// heap's minimum. The walk order is pluggable (Walker): depth-first (DFS, depth_first.h) or
// the breadth-first family (GeneralBreadthFirst, breadth_first.h: level by level, best first,
// beam).
//
// Threads: Search walks in the caller's thread; ParallelSearch hands the root's children to
// worker threads; a breadth-first walk expands each wave of its frontier on threads of its
// own. Every thread is joined before the call that started it returns, and results merge
// only through the heap.
//
// Time limits: walks stop once the time since the root context was made exceeds the
// configured limit (F1 edition: the depth-first walk runs to the end); a parallel search
// stops handing out root children at its deadline. A stopped search returns the best found.
#pragma once

#include <vector>

#include "lattice/candidate.h"
#include "lattice/dataset_environment.h"
#include "lattice/search_config.h"
#include "lattice/search_context.h"
#include "lattice/search_node.h"
#include "lattice/top_k_heap.h"
#include "lattice/walker.h"

namespace lattice {

// Owns the top-K heap of one search. Made per search, optionally warmed, searched once.
template <Edition E>
class TopKSearcher {
 public:
  explicit TopKSearcher(SearchConfig<E> config);

  // The root context; begin is now.
  SearchContext<E> MakeContext(const DatasetEnvironment<E>& env, const ItemsetState& state,
                               SearchClock::time_point deadline, int parallelism);
  // Offers the node itself, scored with minimal statistics, as "Warm".
  void Warm(const DatasetEnvironment<E>& env, const ItemsetState& state);
  // Walks in the caller's thread. Returns the candidates, best first.
  std::vector<CandidatePtr<E>> Search(const DatasetEnvironment<E>& env, const ItemsetState& state,
                                      const Walker<E>& walker);
  // Warms the root, then walks its feasible children on worker threads (parallelism <= 0:
  // the number of processors). A beam walker gets one root child per worker and at most
  // beam_width workers. Returns the candidates, best first.
  std::vector<CandidatePtr<E>> ParallelSearch(const DatasetEnvironment<E>& env,
                                              const ItemsetState& state, const Walker<E>& walker,
                                              int parallelism);
  // The kept candidates, best first.
  std::vector<CandidatePtr<E>> Candidates() const { return heap_.Sorted(); }

 private:
  BoundedMinHeap<E> heap_;
  SearchConfig<E> config_;
  int warm_starts_ = 0;  // offered so far, numbering their visit keys
};

}  // namespace lattice
