// The top-K searcher: finds the K itemsets of highest objective score below a node of the
// itemset lattice by branch and bound. Every visited node is offered to one shared top-K
// heap, and a node is not expanded when its objective's upper bound is not greater than the
// heap's minimum. The walk order is pluggable (Walker): depth-first (DFS) or the
// breadth-first family (GeneralBreadthFirst: level by level, best first, beam).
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

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lattice/action_stream.h"
#include "lattice/candidate.h"
#include "lattice/dataset_environment.h"
#include "lattice/heap.h"
#include "lattice/max_objective.h"
#include "lattice/search_node.h"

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

template <Edition E>
class Walker {
 public:
  virtual ~Walker() = default;
  // Explores the lattice below the context's node, offering candidates to its heap.
  virtual void Walk(const SearchContext<E>& ctx) const = 0;
};

// Depth-first: children in ascending position, each subtree finished before the next
// sibling, so a trie child may reuse its parent's storage.
template <Edition E>
class DFS : public Walker<E> {
 public:
  void Walk(const SearchContext<E>& ctx) const override;
};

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
