#include "lattice/top_k_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "base/parallel.h"

namespace lattice {

SearchClock::time_point DeadlineAfter(std::chrono::nanoseconds limit) {
  const SearchClock::time_point now = SearchClock::now();
  if (limit >= SearchClock::time_point::max() - now) return SearchClock::time_point::max();
  return now + std::chrono::duration_cast<SearchClock::duration>(limit);
}

template <Edition E>
double SearchContext<E>::LowerBound() const {
  return heap->Minimum();
}

template <Edition E>
bool SearchContext<E>::Outranked(double bound) const {
  // The bound as it is: Excludes already lets through a descendant that would only tie the
  // minimum but precedes it in the visiting order. Lowering the bound would prune it, and
  // what the heap keeps would then depend on which thread filled it first.
  return heap->Excludes(bound, key);
}

template <Edition E>
double SearchContext<E>::AdmittingTies(double bound) const {
  if (!std::isfinite(bound) || !heap->MinimumFollows(key)) return bound;
  return bound - 1e-9 * std::max(1.0, std::abs(bound));
}

template <Edition E>
void SearchContext<E>::PushPop(std::string source, double score) const {
  // Most nodes cannot enter the heap; refusing them here spares building a candidate. The
  // heap checks again, since its minimum may rise meanwhile.
  if (heap->Excludes(score, key)) return;
  auto c = std::make_shared<Candidate<E>>();
  c->score = score;
  c->env = env;
  c->state = state;
  c->obj = obj;
  c->solution = state;
  c->source = std::move(source);
  c->key = key;
  heap->PushPop(std::move(c));
}

template <Edition E>
SearchContext<E> SearchContext<E>::Derive(DatasetEnvironment<E> env, ItemsetState state,
                                          ItemAction step) const {
  SearchContext<E> c = *this;
  c.key.push_back(step);
  c.obj = obj->Derive(env, state);
  c.env = std::move(env);
  c.state = std::move(state);
  return c;
}

template <Edition E>
bool SearchContext<E>::TimeUp() const {
  return SearchClock::now() - begin > config->time_limit || config->Interrupted();
}

template <Edition E>
void DFS<E>::Walk(const SearchContext<E>& ctx) const {
  constexpr bool kBounded = E::kBoundedWalk;
  if (ctx.TimeUp()) return;
  MaxObjective<E>& obj = *ctx.obj;
  obj.PrepareStatistics(ctx, false);
  ctx.PushPop("DFS", obj.Eval());
  if (!obj.Extendable(ctx)) return;
  if (kBounded && ctx.Outranked(obj.UpperBound())) return;

  const SearchConfig<E>& config = *ctx.config;
  std::unique_ptr<ActionStream<E>> actions = FeasibleActions(ctx.env, ctx);
  int count = 0;
  while (std::optional<ItemAction> child = actions->Next()) {
    ++count;
    if (config.prune && count > config.pruning_degree) return;
    if (ctx.TimeUp()) return;
    auto [env, state] = Forward(ctx.env, ctx, ctx.state, *child, /*reusable=*/true);
    Walk(ctx.Derive(std::move(env), std::move(state), *child));
  }
}

template <Edition E>
GeneralBreadthFirst<E> MakeBreadthFirst() {
  return GeneralBreadthFirst<E>();
}

template <Edition E>
GeneralBreadthFirst<E> MakeBestFirst() {
  GeneralBreadthFirst<E> w;
  w.best_first = true;
  return w;
}

template <Edition E>
GeneralBreadthFirst<E> MakeBeamSearch(int width) {
  GeneralBreadthFirst<E> w;
  w.beam_search = true;
  w.beam_width = width;
  return w;
}

template <Edition E>
std::vector<FrontierNodePtr<E>> GeneralBreadthFirst<E>::Visit(const SearchConfig<E>& config,
                                                              const FrontierNode<E>& node) const {
  // The heap may have risen to the node's bound since it was queued. A bound that only ties
  // the minimum still lets through a node that precedes it in the visiting order (see
  // Outranked), so what the walk keeps does not depend on which thread raised the heap first.
  if (node.ctx->Outranked(node.ubound)) return {};

  std::vector<FrontierNodePtr<E>> children;
  std::unique_ptr<ActionStream<E>> actions = FeasibleActions(node.env, *node.ctx);
  int count = 0;
  while (std::optional<ItemAction> child = actions->Next()) {
    if (node.ctx->TimeUp()) break;
    ++count;
    if (config.prune && count > config.pruning_degree) break;
    auto [env, state] = Forward(node.env, *node.ctx, node.state, *child, /*reusable=*/false);
    auto c = std::make_unique<SearchContext<E>>(node.ctx->Derive(env, state, *child));
    MaxObjective<E>& obj = *c->obj;
    obj.PrepareStatistics(*c, false);
    if (!obj.Valid()) continue;
    c->PushPop("BFS", obj.Eval());
    if (!obj.Extendable(*c)) continue;
    const double bound = obj.UpperBound();
    if (c->Outranked(bound)) continue;
    const int level = best_first ? node.level : node.level + 1;
    children.push_back(std::make_unique<FrontierNode<E>>(FrontierNode<E>{
        level, -obj.Estimate(), bound, std::move(env), std::move(state), std::move(c)}));
  }
  return children;
}

template <Edition E>
void GeneralBreadthFirst<E>::Enqueue(Frontier<E>& frontier, FrontierNodePtr<E> child) const {
  const int level = child->level;
  frontier.Push(std::move(child));
  if (!beam_search || frontier.size() <= beam_width) return;
  // The level being filled keeps beam_width nodes; while the previous level is still queued
  // the frontier may hold twice that.
  const int least = frontier.Min()->level;
  if (level < least) return;
  const int keep = std::max(0, level == least ? beam_width : 2 * beam_width);
  while (frontier.size() > keep) frontier.PopMax();
}

template <Edition E>
void GeneralBreadthFirst<E>::Walk(const SearchContext<E>& ctx) const {
  const int p = parallelism > 0 ? parallelism : base::LogicalCpus();
  MaxObjective<E>& obj = *ctx.obj;
  obj.PrepareStatistics(ctx, false);
  const double bound = obj.UpperBound();
  const double estimate = obj.Estimate();
  ctx.PushPop("BFS", obj.Eval());
  if (!obj.Extendable(ctx)) return;

  std::unique_ptr<Frontier<E>> frontier;
  if (beam_search) {
    frontier = std::make_unique<BeamFrontier<E>>();
  } else {
    frontier = std::make_unique<QueueFrontier<E>>();
  }
  frontier->Push(std::make_unique<FrontierNode<E>>(FrontierNode<E>{
      0, -estimate, bound, ctx.env, ctx.state, std::make_unique<SearchContext<E>>(ctx)}));

  while (frontier->size() > 0) {
    if (ctx.TimeUp()) return;
    // A wave: up to p nodes of the frontier's best, never mixing levels in beam mode.
    const int size = frontier->size();
    const int level = frontier->Min()->level;
    std::vector<FrontierNodePtr<E>> wave;
    for (int i = 0; i < p && i < size; ++i) {
      wave.push_back(frontier->PopMin());
      if (beam_search && i < size - 1 && frontier->Min()->level != level) break;
    }

    const int n = static_cast<int>(wave.size());
    for (std::vector<FrontierNodePtr<E>>& children :
         base::ParallelMap(n, n, [&](int i) { return Visit(*ctx.config, *wave[i]); })) {
      for (FrontierNodePtr<E>& child : children) Enqueue(*frontier, std::move(child));
    }
  }
}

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
  const SearchClock::time_point deadline = DeadlineAfter(config_.time_limit);
  if (parallelism <= 0) parallelism = base::LogicalCpus();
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
      if (config_.prune && children_taken.fetch_add(1) >= config_.pruning_degree) return;
      std::optional<ItemAction> child = actions->Next();
      if (!child) return;
      auto [e, s] = Forward(env, ctx, state, *child, /*reusable=*/false);
      walker.Walk(ctx.Derive(std::move(e), std::move(s), *child));
      if (beam) return;
    }
  });
  return Candidates();
}

#define INSTANTIATE(E)                                \
  template class SearchContext<E>;                    \
  template class DFS<E>;                              \
  template class GeneralBreadthFirst<E>;              \
  template class TopKSearcher<E>;                     \
  template GeneralBreadthFirst<E> MakeBreadthFirst(); \
  template GeneralBreadthFirst<E> MakeBestFirst();    \
  template GeneralBreadthFirst<E> MakeBeamSearch(int width);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
