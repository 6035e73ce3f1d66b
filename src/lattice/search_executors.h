// The search executors: how the learner and the heuristic drive the lattice search. A
// searcher and a walker are made from SearchSettings, the searcher's one-slot heap is
// warmed with known itemsets, and the exact search (depth-first by default, or the walker
// walker_type names) or a beam search runs over a dataset. Every such search looks for the
// single best itemset.
//
// Run on the caller's thread; parallel searches and breadth-first walks join their threads
// before returning.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "lattice/search_node.h"
#include "lattice/top_k_search.h"

namespace lattice {

// How the searches of one learner run.
struct SearchSettings {
  int walker_type = 0;  // 0 depth-first, 1 breadth-first, 2 best-first, 3 beam
  int beam_width = 0;
  std::chrono::nanoseconds time_limit{0};  // 0: no limit
  bool pruned = false;                     // prune by PruningDegree (see SearchConfig)
  int pruning_degree = 0;
  int parallelism = 1;  // threads of parallel searches and of the beam walker
  const std::atomic<bool>* interrupt = nullptr;  // see SearchConfig
};

// Itemsets (feature ids) to seed a search with.
using WarmStarts = std::vector<ItemsetState>;

// The walker walker_type names: 1 breadth-first, 2 best-first, 3 beam search of
// beam_width; 0 and every other value depth-first.
template <Edition E>
std::unique_ptr<Walker<E>> NewWalker(const SearchSettings& settings);

// A one-slot searcher for obj under the time limit and pruning settings.
template <Edition E>
std::unique_ptr<TopKSearcher<E>> NewSearcher(const SearchSettings& settings, ObjectivePtr<E> obj);

// Scores each warm start whose features are all candidates of dataset and offers it to the
// searcher; the others are skipped.
template <Edition E>
void Warm(TopKSearcher<E>& searcher, const DatasetPtr<E>& dataset, const WarmStarts& starts);

// Searches below dataset's root with walker; in parallel over the root's children when
// asked. Returns the candidates, best first.
template <Edition E>
std::vector<CandidatePtr<E>> ExecSearch(const SearchSettings& settings,
                                        const DatasetPtr<E>& dataset, TopKSearcher<E>& searcher,
                                        const Walker<E>& walker, bool parallel);

// A warmed depth-first top-1 search.
template <Edition E>
std::vector<CandidatePtr<E>> ExecDFS(const SearchSettings& settings, const DatasetPtr<E>& dataset,
                                     ObjectivePtr<E> obj, const WarmStarts& warms, bool parallel);

// A warmed beam top-1 search of the given width. It walks from the caller's thread: the
// beam walker spreads its own work over the settings' parallelism threads.
template <Edition E>
std::vector<CandidatePtr<E>> ExecBeamSearch(const SearchSettings& settings,
                                            const DatasetPtr<E>& dataset, ObjectivePtr<E> obj,
                                            int width, const WarmStarts& warms);

}  // namespace lattice
