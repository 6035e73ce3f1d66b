#include "lattice/search_executors.h"

#include <algorithm>
#include <utility>

namespace lattice {

namespace {

std::vector<CandidatePtr> WarmAndSearch(const SearchSettings& settings,
                                                 const DatasetPtr& dataset,
                                                 ObjectivePtr obj, const WarmStarts& warms,
                                                 const Walker& walker, bool parallel) {
  std::unique_ptr<TopKSearcher> searcher = NewSearcher(settings, std::move(obj));
  Warm(*searcher, dataset, warms);
  return ExecSearch(settings, dataset, *searcher, walker, parallel);
}

}  // namespace

std::unique_ptr<Walker> NewWalker(const SearchSettings& settings) {
  switch (settings.walker_type) {
    case 1:
      return std::make_unique<GeneralBFS>(NewBFS());
    case 2:
      return std::make_unique<GeneralBFS>(NewBestFirst());
    case 3:
      return std::make_unique<GeneralBFS>(NewBeamSearch(settings.beam_width));
    default:
      return std::make_unique<DFS>();
  }
}

std::unique_ptr<TopKSearcher> NewSearcher(const SearchSettings& settings,
                                                   ObjectivePtr obj) {
  SearchConfig config;
  config.obj = std::move(obj);
  config.time_limit = settings.time_limit;
  config.k = 1;
  config.prune = settings.pruned;
  config.pruning_degree = settings.pruning_degree;
  return std::make_unique<TopKSearcher>(std::move(config));
}

void Warm(TopKSearcher& searcher, const DatasetPtr& dataset,
          const WarmStarts& starts) {
  for (const ItemsetState& start : starts) {
    if (!dataset->ExistFIDs(start)) continue;
    DatasetCondition cond;
    cond.suffix_indices = dataset->FIDsToIndices(start);
    std::sort(cond.suffix_indices.begin(), cond.suffix_indices.end());
    cond.without_children = true;
    // The node is only scored, never expanded, so a plain dataset environment serves.
    DatasetEnvironment env;
    env.dataset = dataset->Conditioned(&cond);
    searcher.Warm(env, start);
  }
}

std::vector<CandidatePtr> ExecSearch(const SearchSettings& settings,
                                              const DatasetPtr& dataset,
                                              TopKSearcher& searcher,
                                              const Walker& walker, bool parallel) {
  const DatasetEnvironment env =
      DatasetEnvironment::NewDatasetEnvironment(dataset);
  if (!parallel) return searcher.Search(env, {}, walker);
  return searcher.ParallelSearch(env, {}, walker, std::min(settings.parallelism, env.NumChild()));
}

std::vector<CandidatePtr> ExecDFS(const SearchSettings& settings,
                                           const DatasetPtr& dataset,
                                           ObjectivePtr obj, const WarmStarts& warms,
                                           bool parallel) {
  return WarmAndSearch(settings, dataset, std::move(obj), warms, DFS(), parallel);
}

std::vector<CandidatePtr> ExecBeamSearch(const SearchSettings& settings,
                                                  const DatasetPtr& dataset,
                                                  ObjectivePtr obj, int width,
                                                  const WarmStarts& warms, bool /*parallel*/) {
  GeneralBFS walker = NewBeamSearch(width);
  walker.parallelism = settings.parallelism;
  return WarmAndSearch(settings, dataset, std::move(obj), warms, walker, /*parallel=*/false);
}

}  // namespace lattice
