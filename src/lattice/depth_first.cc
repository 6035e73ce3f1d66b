/*
 * Scores a node, offers it to the search's results, then recurses into its children until time,
 * bound or pruning degree ends the branch.
 */
#include "lattice/depth_first.h"

#include <memory>
#include <optional>
#include <utility>

#include "lattice/action_stream.h"

namespace lattice {

template <Edition E>
void DFS<E>::Walk(const SearchContext<E>& ctx) const {
  constexpr bool kBounded = E::kBoundedWalk;
  if (ctx.TimeUp()) return;
  MaxObjective<E>& obj = *ctx.obj;
  obj.PrepareStatistics(ctx, false);
  ctx.PushPop("DFS", obj.Eval());
  if (!obj.Extendable(ctx)) return;
  // The node itself was already offered above, so this cut drops only its descendants.
  if (kBounded && ctx.Outranked(obj.UpperBound())) return;

  const SearchConfig<E>& config = *ctx.config;
  std::unique_ptr<ActionStream<E>> actions = FeasibleActions(ctx.env, ctx);
  int count = 0;
  while (std::optional<ItemAction> child = actions->Next()) {
    ++count;
    // With pruning_degree 3, the fourth child fetched ends the loop unbuilt.
    if (config.prune && count > config.pruning_degree) return;
    if (ctx.TimeUp()) return;
    // The child may overwrite this node's trie storage at and below its position.
    auto [env, state] = Forward(ctx.env, ctx, ctx.state, *child, /*reusable=*/true);
    Walk(ctx.Derive(std::move(env), std::move(state), *child));
  }
}

#define INSTANTIATE(E) template class DFS<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
