#include "lattice/search_node.h"

#include "lattice/max_objective.h"
#include "lattice/search_context.h"

namespace lattice {

template <Edition E>
std::pair<DatasetEnvironment<E>, ItemsetState> Forward(const DatasetEnvironment<E>& env,
                                                       const SearchContext<E>& ctx,
                                                       const ItemsetState& state, ItemAction action,
                                                       bool reusable) {
  const LatticeMaxObjective<E>& obj = AsLatticeObjective(*ctx.obj);
  const int depth = static_cast<int>(ctx.state.size()) + 1;  // the child's
  // Read before stepping: a reusable child may take over the node's storage.
  const int item = env.ItemOf(action);
  // Conditioning calls the child score only while it runs, when the context's objective
  // lives.
  DatasetEnvironment<E> child = env.Child({
      .position = action,
      .pos_supp_bound = obj.LookaheadSupportBound(ctx, 2),
      .reusable = reusable,
      .without_children = depth >= obj.MaxDepth(),
      .lazy_children = depth + 1 == obj.MaxDepth(),
      .child_score = [&obj](const SumWeights64<E>& pw,
                            const SumWeights64<E>& cw) { return obj.ChildScore(pw, cw); },
  });
  // Every node owns its itemset: the parent's list is never appended to.
  ItemsetState next;
  next.reserve(state.size() + 1);
  next.assign(state.begin(), state.end());
  next.push_back(item);
  return {std::move(child), std::move(next)};
}

#define INSTANTIATE(E)                                                                          \
  template std::pair<DatasetEnvironment<E>, ItemsetState> Forward(                              \
      const DatasetEnvironment<E>& env, const SearchContext<E>& ctx, const ItemsetState& state, \
      ItemAction action, bool reusable);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
