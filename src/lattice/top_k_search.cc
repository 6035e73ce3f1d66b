/*
 * Sets up the root context, scores warm starts and runs a walker over the whole lattice or over
 * one root child at a time. The contexts made here point at the searcher's own heap and
 * configuration, so the searcher must stay in place until its walks end. Visit keys settle equal
 * scores, which keeps the result independent of thread timing.
 */
#include "lattice/top_k_search.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "base/parallel.h"
#include "lattice/action_stream.h"
#include "lattice/breadth_first.h"

namespace lattice {

template <Edition E>
TopKSearcher<E>::TopKSearcher(SearchConfig<E> c) : heap_(c.k), config_(std::move(c)) {}

template <Edition E>
SearchContext<E> TopKSearcher<E>::MakeContext(const DatasetEnvironment<E>& env,
                                              const ItemsetState& state,
                                              SearchClock::time_point deadline, int parallelism) {
  return SearchContext<E>{.env = env,
                          .state = state,
                          .obj = config_.obj->Derive(env, state),
                          .heap = &heap_,
                          .begin = SearchClock::now(),
                          .config = &config_,
                          .deadline = deadline,
                          .parallelism = parallelism,
                          .key = {1}};
}

template <Edition E>
void TopKSearcher<E>::Warm(const DatasetEnvironment<E>& env, const ItemsetState& state) {
  SearchContext<E> ctx = MakeContext(env, state, SearchClock::time_point::max(), 1);
  // The leading 0 puts warm starts ahead of the root's {1} and its descendants, so a warm start
  // wins a tie: the first is {0, 0}, the second {0, 1}. The counter is a plain int, so warming
  // must happen before workers start.
  ctx.key = {0, warm_starts_++};
  MaxObjective<E>& obj = *ctx.obj;
  obj.PrepareStatistics(ctx, /*minimal=*/true);
  if (obj.Valid()) ctx.PushPop("Warm", obj.Eval());
}

template <Edition E>
std::vector<CandidatePtr<E>> TopKSearcher<E>::Search(const DatasetEnvironment<E>& env,
                                                     const ItemsetState& state,
                                                     const Walker<E>& walker) {
  const SearchContext<E> ctx = MakeContext(env, state, DeadlineAfter(config_.time_limit), 1);
  walker.Walk(ctx);
  return Candidates();
}

template <Edition E>
std::vector<CandidatePtr<E>> TopKSearcher<E>::ParallelSearch(const DatasetEnvironment<E>& env,
                                                             const ItemsetState& state,
                                                             const Walker<E>& walker,
                                                             int parallelism) {
  // Taken before the root is warmed, so that scoring counts against the deadline, while the
  // context's begin is set afterwards.
  const SearchClock::time_point deadline = DeadlineAfter(config_.time_limit);
  if (parallelism <= 0) parallelism = base::LogicalCpus();
  // The workers walk the children alone, so the root has to be offered here.
  Warm(env, state);
  const SearchContext<E> ctx = MakeContext(env, state, deadline, parallelism);
  std::unique_ptr<ActionStream<E>> actions = FeasibleActions(env, ctx, /*shared=*/true);

  // A beam walker walks exactly one root child per worker.
  const auto* bfs = dynamic_cast<const GeneralBreadthFirst<E>*>(&walker);
  const bool beam = bfs != nullptr && bfs->beam_search;
  const int workers = beam ? std::min(parallelism, bfs->beam_width) : parallelism;
  // The root obeys the pruning degree as every other node does. A child is counted before it
  // is taken, so the children walked are the first ones of the stream whatever the threads.
  std::atomic<int> children_taken{0};
  base::ParallelFor(workers, workers, [&](int) {
    while (SearchClock::now() < ctx.deadline && !config_.Interrupted()) {
      // fetch_add returns the count before adding: with a pruning degree of 2, the draws 0 and 1
      // go on and the draw 2 ends its worker.
      if (config_.prune && children_taken.fetch_add(1) >= config_.pruning_degree) return;
      std::optional<ItemAction> child = actions->Next();
      if (!child) return;
      // Other workers step from the same root environment at the same time, so no child may take
      // over its storage.
      auto [e, s] = Forward(env, ctx, state, *child, /*reusable=*/false);
      walker.Walk(ctx.Derive(std::move(e), std::move(s), *child));
      if (beam) return;
    }
  });
  return Candidates();
}

#define INSTANTIATE(E) template class TopKSearcher<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
