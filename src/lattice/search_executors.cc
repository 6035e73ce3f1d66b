/*
 * Turns a SearchSettings into a searcher, a walker and a run over a dataset. Warm starts enter the
 * searcher's heap before the walk begins, so in a one-slot heap the best of them already sets the
 * score that walked nodes must beat. The walk then starts at the empty itemset, in the caller's
 * thread or over the root's children in parallel.
 */
#include "lattice/search_executors.h"

#include <algorithm>
#include <utility>

#include "lattice/breadth_first.h"
#include "lattice/depth_first.h"

namespace lattice {

namespace {

template <Edition E>
std::vector<CandidatePtr<E>> WarmAndSearch(const SearchSettings& settings,
                                           const DatasetPtr<E>& dataset, ObjectivePtr<E> obj,
                                           const WarmStarts& warms, const Walker<E>& walker,
                                           bool parallel) {
  // k stays at its default of 1, so one accepted warm start is enough to fill the heap and give it
  // a finite minimum to prune with.
  std::unique_ptr<TopKSearcher<E>> searcher = MakeSearcher(settings, std::move(obj));
  Warm(*searcher, dataset, warms);
  return ExecSearch(settings, dataset, *searcher, walker, parallel);
}

}  // namespace

template <Edition E>
std::unique_ptr<Walker<E>> MakeWalker(const SearchSettings& settings) {
  // The breadth-first kinds share one type set up by different makers, so they leave the switch
  // and get their thread count in one place below; depth-first is a separate type and returns
  // directly.
  GeneralBreadthFirst<E> walker;
  switch (settings.walk) {
    case Walk::kDepthFirst:
      return std::make_unique<DFS<E>>();
    case Walk::kBreadthFirst:
      walker = MakeBreadthFirst<E>();
      break;
    case Walk::kBestFirst:
      walker = MakeBestFirst<E>();
      break;
    case Walk::kBeam:
      walker = MakeBeamSearch<E>(settings.beam_width);
      break;
  }
  walker.parallelism = 1;
  return std::make_unique<GeneralBreadthFirst<E>>(std::move(walker));
}

template <Edition E>
std::unique_ptr<TopKSearcher<E>> MakeSearcher(const SearchSettings& settings, ObjectivePtr<E> obj,
                                              int k) {
  SearchConfig<E> config;
  config.obj = std::move(obj);
  config.time_limit = settings.time_limit;
  config.k = k;
  config.prune = settings.pruned;
  config.pruning_degree = settings.pruning_degree;
  // The pointer is passed on, not the flag's value, so the flag must outlive the searcher and can
  // be raised while a search runs.
  config.interrupt = settings.interrupt;
  return std::make_unique<TopKSearcher<E>>(std::move(config));
}

template <Edition E>
void Warm(TopKSearcher<E>& searcher, const DatasetPtr<E>& dataset, const WarmStarts& starts) {
  for (const ItemsetState& start : starts) {
    if (!dataset->HasAllFeatures(start)) continue;
    DatasetCondition<E> cond;
    cond.suffix_indices = dataset->FeatureIdsToIndices(start);
    // Just the indices are sorted; the start itself is passed on as given, so its candidate lists
    // the feature ids in their original order.
    std::sort(cond.suffix_indices.begin(), cond.suffix_indices.end());
    cond.without_children = true;
    // The node is only scored, never expanded, so a plain dataset environment serves.
    searcher.Warm(DatasetEnvironment<E>::Of(dataset->Conditioned(&cond)), start);
  }
}

template <Edition E>
std::vector<CandidatePtr<E>> ExecSearch(const SearchSettings& settings,
                                        const DatasetPtr<E>& dataset, TopKSearcher<E>& searcher,
                                        const Walker<E>& walker, bool parallel) {
  const DatasetEnvironment<E> env = DatasetEnvironment<E>::Cheapest(dataset);
  if (!parallel || settings.walk == Walk::kBeam) return searcher.Search(env, {}, walker);
  // Workers beyond the number of root children would find nothing to take: 8 threads over 3
  // children become 3. A setting of 0 stays 0, which ParallelSearch reads as the number of logical
  // processors.
  return searcher.ParallelSearch(env, {}, walker, std::min(settings.parallelism, env.NumChild()));
}

template <Edition E>
std::vector<CandidatePtr<E>> ExecDFS(const SearchSettings& settings, const DatasetPtr<E>& dataset,
                                     ObjectivePtr<E> obj, const WarmStarts& warms, bool parallel) {
  return WarmAndSearch(settings, dataset, std::move(obj), warms, DFS<E>(), parallel);
}

// The template bodies live in this source file, so a new public template needs its own entry here
// to link from elsewhere. WarmAndSearch needs none, since ExecDFS instantiates it.
#define INSTANTIATE(E)                                                                             \
  template std::unique_ptr<Walker<E>> MakeWalker(const SearchSettings& settings);                  \
  template std::unique_ptr<TopKSearcher<E>> MakeSearcher(const SearchSettings& settings,           \
                                                         ObjectivePtr<E> obj, int k);              \
  template void Warm(TopKSearcher<E>& searcher, const DatasetPtr<E>& dataset,                      \
                     const WarmStarts& starts);                                                    \
  template std::vector<CandidatePtr<E>> ExecSearch(                                                \
      const SearchSettings& settings, const DatasetPtr<E>& dataset, TopKSearcher<E>& searcher,     \
      const Walker<E>& walker, bool parallel);                                                     \
  template std::vector<CandidatePtr<E>> ExecDFS(const SearchSettings& settings,                    \
                                                const DatasetPtr<E>& dataset, ObjectivePtr<E> obj, \
                                                const WarmStarts& warms, bool parallel);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
