// The search executors: how the learner drives the lattice search. A searcher and a walker
// are made from the learner's settings, the searcher's one-slot heap is warmed with known
// itemsets, and the exact search (depth-first by default, or the walker WalkerType names)
// or a beam search runs over a dataset. Every search of the learner looks for the single
// best itemset.
//
// Run on the caller's thread; parallel searches and breadth-first walks join their threads
// before returning.
#pragma once

#include <memory>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "lattice/search_node.h"
#include "lattice/top_k_search.h"
#include "learner/settings.h"

namespace ruleset {

// Itemsets (feature ids) to seed a search with.
using WarmStarts = std::vector<lattice::ItemsetState>;

// The walker WalkerType names: 1 breadth-first, 2 best-first, 3 beam search of the
// learner's BeamWidth; 0 and every other value depth-first.
std::unique_ptr<lattice::Walker> NewWalker(const SubmodularLearner& learner);

// A one-slot searcher for obj under the learner's time limit and pruning settings.
std::unique_ptr<lattice::TopKSearcher> NewSearcher(const SubmodularLearner& learner,
                                                   lattice::ObjectivePtr obj);

// Scores each warm start whose features are all candidates of dataset and offers it to the
// searcher; the others are skipped.
void Warm(lattice::TopKSearcher& searcher, const lattice::DatasetPtr& dataset,
          const WarmStarts& starts);

// Searches below dataset's root with walker; in parallel over the root's children when
// asked. Returns the candidates, best first.
std::vector<lattice::CandidatePtr> ExecSearch(const SubmodularLearner& learner,
                                              const lattice::DatasetPtr& dataset,
                                              lattice::TopKSearcher& searcher,
                                              const lattice::Walker& walker, bool parallel);

// A warmed depth-first top-1 search.
std::vector<lattice::CandidatePtr> ExecDFS(const SubmodularLearner& learner,
                                           const lattice::DatasetPtr& dataset,
                                           lattice::ObjectivePtr obj, const WarmStarts& warms,
                                           bool parallel);

// A warmed beam top-1 search of the given width. It always walks from the caller's thread:
// the beam walker spreads its own work over the learner's Parallelism threads, so the
// parallel flag is not used.
std::vector<lattice::CandidatePtr> ExecBeamSearch(const SubmodularLearner& learner,
                                                  const lattice::DatasetPtr& dataset,
                                                  lattice::ObjectivePtr obj, int width,
                                                  const WarmStarts& warms, bool parallel);

}  // namespace ruleset
