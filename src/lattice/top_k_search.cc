#include "lattice/top_k_search.h"

#include <algorithm>
#include <utility>

#include "base/edition.h"
#include "base/parallel.h"

namespace lattice {

namespace {

// Now plus limit, saturated so that a huge limit means no deadline.
SearchClock::time_point DeadlineAfter(std::chrono::nanoseconds limit) {
  const SearchClock::time_point now = SearchClock::now();
  if (limit >= SearchClock::time_point::max() - now) return SearchClock::time_point::max();
  return now + std::chrono::duration_cast<SearchClock::duration>(limit);
}

}  // namespace

double SearchContext::LowerBound() const { return heap->Minimum(); }

void SearchContext::PushPop(std::string source, double score) const {
  // Most nodes cannot enter the heap; refusing them here spares building a candidate. The
  // heap checks again, since its minimum may rise meanwhile.
  if (heap->Minimum() >= score) return;
  auto c = std::make_shared<Candidate>();
  c->score = score;
  c->env = env;
  c->state = state;
  c->obj = obj;
  c->solution = state;
  c->source = std::move(source);
  heap->PushPop(std::move(c));
}

SearchContext SearchContext::Derive(DatasetEnvironment env, ItemsetState state) const {
  SearchContext c = *this;
  c.obj = obj->Derive(env, state);
  c.env = std::move(env);
  c.state = std::move(state);
  return c;
}

bool SearchContext::TimeUp() const { return SearchClock::now() - begin > config->time_limit; }

void DFS::Walk(const SearchContext& ctx) const {
  // The F1 edition walks the lattice below to the end: no time checks, no bound prune.
  constexpr bool kBounded = !base::kF1;
  if (kBounded && ctx.TimeUp()) return;
  MaxObjective& obj = *ctx.obj;
  obj.PrepareStatistics(ctx, false);
  ctx.PushPop("DFS", obj.Eval());
  if (!obj.Extendable(ctx)) return;
  if (kBounded && obj.UpperBound() <= ctx.LowerBound()) return;

  const SearchConfig& config = *ctx.config;
  std::unique_ptr<ActionStream> actions = FeasibleActions(ctx.env, ctx);
  int count = 0;
  while (std::optional<ItemAction> child = actions->Next()) {
    ++count;
    if (config.prune && count > config.pruning_degree) return;
    if (kBounded && ctx.TimeUp()) return;
    auto [env, state] = Forward(ctx.env, ctx, ctx.state, *child, /*reusable=*/true);
    Walk(ctx.Derive(std::move(env), std::move(state)));
  }
}

GeneralBFS NewBFS() { return GeneralBFS(); }

GeneralBFS NewBestFirst() {
  GeneralBFS w;
  w.best_first = true;
  return w;
}

GeneralBFS NewBeamSearch(int width) {
  GeneralBFS w;
  w.beam_search = true;
  w.beam_width = width;
  return w;
}

std::vector<FrontierNodePtr> GeneralBFS::Visit(const SearchConfig& config, const FrontierNode& node) const {
  // The heap may have risen to the node's bound since it was queued.
  if (node.ubound <= node.ctx->LowerBound()) return {};

  std::vector<FrontierNodePtr> children;
  std::unique_ptr<ActionStream> actions = FeasibleActions(node.env, *node.ctx);
  int count = 0;
  while (std::optional<ItemAction> child = actions->Next()) {
    if (node.ctx->TimeUp()) break;
    ++count;
    if (config.prune && count > config.pruning_degree) break;
    auto [env, state] = Forward(node.env, *node.ctx, node.state, *child, /*reusable=*/false);
    auto c = std::make_shared<SearchContext>(node.ctx->Derive(env, state));
    MaxObjective& obj = *c->obj;
    obj.PrepareStatistics(*c, false);
    if (!obj.Valid()) continue;
    c->PushPop("BFS", obj.Eval());
    if (!obj.Extendable(*c)) continue;
    const double bound = obj.UpperBound();
    if (bound <= c->LowerBound()) continue;
    const int level = best_first ? node.level : node.level + 1;
    children.push_back(std::make_shared<FrontierNode>(
        FrontierNode{level, -obj.Estimate(), bound, std::move(env), std::move(state), std::move(c)}));
  }
  return children;
}

void GeneralBFS::Enqueue(Frontier& frontier, FrontierNodePtr child) const {
  const int level = child->level;
  frontier.Push(std::move(child));
  if (!beam_search || frontier.size() <= beam_width) return;
  // The level being filled keeps BeamWidth nodes; while the previous level is still queued
  // the frontier may hold twice that.
  const int least = frontier.Min()->level;
  if (level < least) return;
  const int keep = std::max(0, level == least ? beam_width : 2 * beam_width);
  while (frontier.size() > keep) frontier.PopMax();
}

void GeneralBFS::Walk(const SearchContext& ctx) const {
  const int p = parallelism > 0 ? parallelism : base::LogicalCpus();
  MaxObjective& obj = *ctx.obj;
  obj.PrepareStatistics(ctx, false);
  const double bound = obj.UpperBound();
  const double estimate = obj.Estimate();
  ctx.PushPop("BFS", obj.Eval());
  if (!obj.Extendable(ctx)) return;

  std::unique_ptr<Frontier> frontier;
  if (beam_search) {
    frontier = std::make_unique<BeamFrontier>();
  } else {
    frontier = std::make_unique<QueueFrontier>();
  }
  frontier->Push(std::make_shared<FrontierNode>(
      FrontierNode{0, -estimate, bound, ctx.env, ctx.state, std::make_shared<SearchContext>(ctx)}));

  while (frontier->size() > 0) {
    if (ctx.TimeUp()) return;
    // A wave: up to p nodes of the frontier's best, never mixing levels in beam mode.
    const int size = frontier->size();
    const int level = frontier->Min()->level;
    std::vector<FrontierNodePtr> wave;
    for (int i = 0; i < p && i < size; ++i) {
      wave.push_back(frontier->PopMin());
      if (beam_search && i < size - 1 && frontier->Min()->level != level) break;
    }

    const int n = static_cast<int>(wave.size());
    for (std::vector<FrontierNodePtr>& children :
         base::ParallelMap(n, n, [&](int i) { return Visit(*ctx.config, *wave[i]); })) {
      for (FrontierNodePtr& child : children) Enqueue(*frontier, std::move(child));
    }
  }
}

TopKSearcher::TopKSearcher(SearchConfig c) : heap(NewBoundedMinHeap(c.k)), config(std::move(c)) {}

TopKSearcher NewTopKSearcher(SearchConfig config) { return TopKSearcher(std::move(config)); }

SearchContext TopKSearcher::NewContext(const DatasetEnvironment& env, const ItemsetState& state,
                                       SearchClock::time_point deadline, int parallelism) {
  return SearchContext{.env = env,
                       .state = state,
                       .obj = config.obj->Derive(env, state),
                       .heap = &heap,
                       .begin = SearchClock::now(),
                       .config = &config,
                       .deadline = deadline,
                       .parallelism = parallelism};
}

void TopKSearcher::Warm(const DatasetEnvironment& env, const ItemsetState& state) {
  const SearchContext ctx = NewContext(env, state, SearchClock::time_point::max(), 1);
  MaxObjective& obj = *ctx.obj;
  obj.PrepareStatistics(ctx, /*minimal=*/true);
  if (obj.Valid()) ctx.PushPop("Warm", obj.Eval());
}

std::vector<CandidatePtr> TopKSearcher::Search(const DatasetEnvironment& env,
                                               const ItemsetState& state, const Walker& walker) {
  const SearchContext ctx = NewContext(env, state, DeadlineAfter(config.time_limit), 1);
  walker.Walk(ctx);
  return Candidates();
}

std::vector<CandidatePtr> TopKSearcher::ParallelSearch(const DatasetEnvironment& env,
                                                       const ItemsetState& state,
                                                       const Walker& walker, int parallelism) {
  const SearchClock::time_point deadline = DeadlineAfter(config.time_limit);
  if (parallelism <= 0) parallelism = base::LogicalCpus();
  Warm(env, state);
  const SearchContext ctx = NewContext(env, state, deadline, parallelism);
  std::unique_ptr<ActionStream> actions = FeasibleActions(env, ctx, /*shared=*/true);

  // A beam walker walks exactly one root child per worker.
  const auto* bfs = dynamic_cast<const GeneralBFS*>(&walker);
  const bool beam = bfs != nullptr && bfs->beam_search;
  const int workers = beam ? std::min(parallelism, bfs->beam_width) : parallelism;
  base::ParallelFor(workers, workers, [&](int) {
    while (SearchClock::now() < ctx.deadline) {
      std::optional<ItemAction> child = actions->Next();
      if (!child) return;
      auto [e, s] = Forward(env, ctx, state, *child, /*reusable=*/false);
      walker.Walk(ctx.Derive(std::move(e), std::move(s)));
      if (beam) return;
    }
  });
  return Candidates();
}

}  // namespace lattice
