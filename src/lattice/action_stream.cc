/*
 * Hands out the child positions of a node one call at a time, passing over those whose support
 * score does not exceed the bound. The cursor only moves forward, so a position is tested once. In
 * shared mode the lock covers the whole scan to the next feasible child, not just the cursor step.
 */
#include "lattice/action_stream.h"

#include "lattice/max_objective.h"
#include "lattice/search_context.h"

namespace lattice {

// The child count is read from the member env_, since the parameter has been moved from by then;
// this needs env_ to stay declared before end_. The context is held by reference and must outlive
// the stream.
template <Edition E>
ActionStream<E>::ActionStream(DatasetEnvironment<E> env, const SearchContext<E>& ctx, bool shared)
    : env_(std::move(env)), ctx_(ctx), end_(env_.NumChild()), shared_(shared) {
  if constexpr (!E::kBoundedWalk)
    fixed_bound_ = AsLatticeObjective(*ctx_.obj).LookaheadSupportBound(ctx_, 1);
}

template <Edition E>
std::optional<ItemAction> ActionStream<E>::Next() {
  if (!shared_) return NextUnlocked();
  std::lock_guard<std::mutex> lock(mu_);
  return NextUnlocked();
}

template <Edition E>
std::optional<ItemAction> ActionStream<E>::NextUnlocked() {
  while (next_ < end_) {
    const int position = next_++;
    const double bound = E::kBoundedWalk
                             ? AsLatticeObjective(*ctx_.obj).LookaheadSupportBound(ctx_, 1)
                             : fixed_bound_;
    if (Feasible(position, bound)) return position;
  }
  return std::nullopt;
}

// Whether the child can still beat the heap: its support score exceeds the bound.
template <Edition E>
bool ActionStream<E>::Feasible(int position, double bound) const {
  const SumWeights64<E> w = env_.ChildWeights(position);
  // A child that only equals the bound is dropped.
  return E::SupportScore(w.pos, w.pox) > bound;
}

template <Edition E>
std::unique_ptr<ActionStream<E>> FeasibleActions(const DatasetEnvironment<E>& env,
                                                 const SearchContext<E>& ctx, bool shared) {
  return std::make_unique<ActionStream<E>>(env, ctx, shared);
}

#define INSTANTIATE(E)                                       \
  template class ActionStream<E>;                            \
  template std::unique_ptr<ActionStream<E>> FeasibleActions( \
      const DatasetEnvironment<E>& env, const SearchContext<E>& ctx, bool shared);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
