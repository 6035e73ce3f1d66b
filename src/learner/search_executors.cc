/*
 * Builds and runs top-1 searches with a selectable way of walking the lattice. ExecDFS and
 * ExecBeamSearch pick a walker and share one path: create the searcher from the learner's
 * settings, warm it, then search from the dataset's root. Callers can also combine NewWalker,
 * NewSearcher, Warm and ExecSearch themselves, in which case Warm must come before ExecSearch for
 * the starts to help.
 */
#include "learner/search_executors.h"

#include <algorithm>
#include <utility>

namespace ruleset {

namespace {

// The searcher lives only for this call and takes over obj. The walker is merely borrowed, so a
// temporary such as the one in ExecDFS lasts long enough.
std::vector<lattice::CandidatePtr> WarmAndSearch(const SubmodularLearner& learner,
                                                 const lattice::DatasetPtr& dataset,
                                                 lattice::ObjectivePtr obj, const WarmStarts& warms,
                                                 const lattice::Walker& walker, bool parallel) {
  std::unique_ptr<lattice::TopKSearcher> searcher = NewSearcher(learner, std::move(obj));
  Warm(*searcher, dataset, warms);
  return ExecSearch(learner, dataset, *searcher, walker, parallel);
}

}  // namespace

// Any value other than 1, 2 or 3 falls back to depth-first search without an error. BeamWidth
// matters only for type 3.
std::unique_ptr<lattice::Walker> NewWalker(const SubmodularLearner& learner) {
  switch (learner.WalkerType) {
    case 1:
      return std::make_unique<lattice::GeneralBFS>(lattice::NewBFS());
    case 2:
      return std::make_unique<lattice::GeneralBFS>(lattice::NewBestFirst());
    case 3:
      return std::make_unique<lattice::GeneralBFS>(lattice::NewBeamSearch(learner.BeamWidth));
    default:
      return std::make_unique<lattice::DFS>();
  }
}

std::unique_ptr<lattice::TopKSearcher> NewSearcher(const SubmodularLearner& learner,
                                                   lattice::ObjectivePtr obj) {
  lattice::SearchConfig config;
  config.Obj = std::move(obj);
  config.TimeLimit = learner.TimeLimit;
  // One slot keeps just the best candidate, so the warm starts and the search compete for the same
  // place.
  config.K = 1;
  config.Prune = learner.PrunedSearch;
  config.PruningDegree = learner.PruningDegree;
  return std::make_unique<lattice::TopKSearcher>(std::move(config));
}

void Warm(lattice::TopKSearcher& searcher, const lattice::DatasetPtr& dataset,
          const WarmStarts& starts) {
  for (const lattice::ItemsetState& start : starts) {
    // A start that does not fit this dataset is skipped before its ids are turned into indices;
    // the remaining starts are still used.
    if (!dataset->ExistFIDs(start)) continue;
    lattice::DatasetCondition cond;
    cond.SuffixIndices = dataset->FIDsToIndices(start);
    // The indices come from ids in the start's own order, so they may be unsorted: 5, 1 becomes 1,
    // 5. Only the condition is sorted; the searcher still receives start unchanged, as feature
    // ids.
    std::sort(cond.SuffixIndices.begin(), cond.SuffixIndices.end());
    cond.WithoutChildren = true;
    // The node is only scored, never expanded, so a plain dataset environment serves.
    lattice::DatasetEnvironment env;
    env.Dataset = dataset->Conditioned(&cond);
    searcher.Warm(env, start);
  }
}

std::vector<lattice::CandidatePtr> ExecSearch(const SubmodularLearner& learner,
                                              const lattice::DatasetPtr& dataset,
                                              lattice::TopKSearcher& searcher,
                                              const lattice::Walker& walker, bool parallel) {
  const lattice::DatasetEnvironment env =
      lattice::DatasetEnvironment::NewDatasetEnvironment(dataset);
  if (!parallel) return searcher.Search(env, {}, walker);
  // Caps the thread count at the number of root children: a Parallelism of 8 with 3 children asks
  // for 3.
  return searcher.ParallelSearch(env, {}, walker, std::min(learner.Parallelism, env.NumChild()));
}

std::vector<lattice::CandidatePtr> ExecDFS(const SubmodularLearner& learner,
                                           const lattice::DatasetPtr& dataset,
                                           lattice::ObjectivePtr obj, const WarmStarts& warms,
                                           bool parallel) {
  return WarmAndSearch(learner, dataset, std::move(obj), warms, lattice::DFS(), parallel);
}

// The width comes from the argument, not from learner.BeamWidth. The parallel flag has no effect:
// the thread count goes to the walker, and the searcher itself is run through its serial entry
// point.
std::vector<lattice::CandidatePtr> ExecBeamSearch(const SubmodularLearner& learner,
                                                  const lattice::DatasetPtr& dataset,
                                                  lattice::ObjectivePtr obj, int width,
                                                  const WarmStarts& warms, bool /*parallel*/) {
  lattice::GeneralBFS walker = lattice::NewBeamSearch(width);
  walker.Parallelism = learner.Parallelism;
  return WarmAndSearch(learner, dataset, std::move(obj), warms, walker, /*parallel=*/false);
}

}  // namespace ruleset
