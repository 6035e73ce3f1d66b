// The search executors: how the learner and the heuristic drive the lattice search. A
// searcher and a walker are made from SearchSettings, the searcher's one-slot heap is
// warmed with known itemsets, and the search runs over a dataset with the walker that
// settings.walk names (depth-first by default; the heuristic's exact steps always walk
// depth-first). Every such search looks for the single best itemset.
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

// The order the exact search walks the lattice in (-walk). The exact walks find the same
// itemset, ties included, and differ in memory and in what they reach before a time limit;
// beam search keeps only the beam_width most promising nodes of each level and may miss the
// best itemset.
enum class Walk { kDepthFirst, kBreadthFirst, kBestFirst, kBeam };

// How the searches of one learner run.
struct SearchSettings {
  Walk walk = Walk::kDepthFirst;
  int beam_width = 0;
  std::chrono::nanoseconds time_limit{0};  // 0: no limit
  bool pruned = false;                     // prune by pruning_degree (see SearchConfig)
  int pruning_degree = 0;
  int parallelism = 1;  // threads of parallel searches and of the beam walker
  const std::atomic<bool>* interrupt = nullptr;  // see SearchConfig
};

// Itemsets (feature ids) to seed a search with.
using WarmStarts = std::vector<ItemsetState>;

// The walker of settings.walk (a beam of beam_width). A breadth-first or best-first walker
// expands one node at a time: ExecSearch spreads the root's children over threads instead.
// The beam walker runs on one thread: which nodes it keeps depends on the order it meets
// them, and one thread meets them in the same order every run.
template <Edition E>
std::unique_ptr<Walker<E>> MakeWalker(const SearchSettings& settings);

// A searcher for obj under the time limit and pruning settings that keeps the k best
// candidates (one, for the learner's own searches).
template <Edition E>
std::unique_ptr<TopKSearcher<E>> MakeSearcher(const SearchSettings& settings, ObjectivePtr<E> obj,
                                              int k = 1);

// Scores each warm start whose features are all candidates of dataset and offers it to the
// searcher; the others are skipped.
template <Edition E>
void Warm(TopKSearcher<E>& searcher, const DatasetPtr<E>& dataset, const WarmStarts& starts);

// Searches below dataset's root with walker; in parallel over the root's children when
// asked, unless settings.walk is a beam, which walks from the root in the caller's thread.
// Returns the candidates, best first.
template <Edition E>
std::vector<CandidatePtr<E>> ExecSearch(const SearchSettings& settings,
                                        const DatasetPtr<E>& dataset, TopKSearcher<E>& searcher,
                                        const Walker<E>& walker, bool parallel);

// A warmed depth-first top-1 search.
template <Edition E>
std::vector<CandidatePtr<E>> ExecDFS(const SearchSettings& settings, const DatasetPtr<E>& dataset,
                                     ObjectivePtr<E> obj, const WarmStarts& warms, bool parallel);

}  // namespace lattice
