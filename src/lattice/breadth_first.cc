#include "lattice/breadth_first.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/parallel.h"
#include "lattice/action_stream.h"

namespace lattice {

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

#define INSTANTIATE(E)                                \
  template class GeneralBreadthFirst<E>;              \
  template GeneralBreadthFirst<E> MakeBreadthFirst(); \
  template GeneralBreadthFirst<E> MakeBestFirst();    \
  template GeneralBreadthFirst<E> MakeBeamSearch(int width);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
