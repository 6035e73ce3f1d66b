#include "lattice/search_node.h"

#include <algorithm>
#include <cmath>

#include "lattice/array_trie.h"
#include "lattice/map_trie.h"
#include "lattice/top_k_search.h"

namespace lattice {

namespace {

// The search context's objective; the lattice search only runs lattice objectives.
template <Edition E>
const LatticeMaxObjective<E>& LatticeObjective(const SearchContext<E>& ctx) {
  return dynamic_cast<const LatticeMaxObjective<E>&>(*ctx.obj);
}

// Whether a child with these weight sums can still beat the heap: its support score
// exceeds the bound.
template <Edition E>
bool PassesSupport(const SumWeights64<E>& w, double bound) {
  return E::SupportScore(w.pos, w.pox) > bound;
}

// The weight sums of the child at `position`, whatever the node's representation (trie
// sums widened to float64).
template <Edition E>
SumWeights64<E> ChildWeights(const DatasetEnvironment<E>& env, int position) {
  switch (env.Type()) {
    case 2:
      return env.array_trie->Buckets()[position].weights.To64();
    case 1:
      return env.map_trie->WeightsOfBuckets(position).To64();
    default:
      return env.dataset->feature_weights[position];
  }
}

// The child-score function of the context's objective. Conditioning calls it only while
// it runs, when the context's objective lives.
template <Edition E>
ChildScoreFunc<E> ScoreOf(const SearchContext<E>& ctx) {
  return [&obj = LatticeObjective(ctx)](const SumWeights64<E>& pw, const SumWeights64<E>& cw) {
    return obj.ChildScore(pw, cw);
  };
}

// The child of an array-trie node.
template <Edition E>
DatasetEnvironment<E> ForwardArrayTrie(const DatasetEnvironment<E>& env,
                                       const SearchContext<E>& ctx, ItemAction action,
                                       double pbound, bool reusable) {
  ArrayTrieCondition<E> cond{.suffix = action,
                             .reuse = reusable,
                             .reorder_gap = 8,
                             .pos_supp_bound = pbound,
                             .child_score = ScoreOf(ctx)};
  DatasetEnvironment<E> child{.dataset = env.dataset};
  child.array_trie = env.array_trie->Conditioned(cond);
  return child;
}

// The child of a map-trie node: an array trie as soon as at most 16 of its children are
// left (all of them, or those that pass the support bound), a map trie otherwise.
template <Edition E>
DatasetEnvironment<E> ForwardMapTrie(const DatasetEnvironment<E>& env, ItemAction action,
                                     double pbound, bool reusable) {
  MapTriePtr<E> t = env.map_trie->Conditioned({.suffix = action, .reuse = reusable});
  DatasetEnvironment<E> child{.dataset = env.dataset};
  if (t->NumChild() <= 16) {
    child.array_trie = t->CopyToArrayTrie(/*shallow=*/reusable);
  } else if (t->NumChildAfterPruning(pbound) <= 16) {
    child.array_trie = t->ProjectAsArrayTrie(pbound);
  } else {
    child.map_trie = std::move(t);
  }
  return child;
}

// The positive weight a child needs to pass the support bound, which conditioning takes.
template <Edition E>
double PositiveWeightBound(const Dataset<E>& node, double bound) {
  return E::PositiveWeightFor(bound, node.sum_weights.pox);
}

// The child of a dataset node: conditioned on the one feature at `action`, dropping the
// grandchildren that cannot pass pbound.
template <Edition E>
DatasetEnvironment<E> ForwardDataset(const DatasetEnvironment<E>& env, const SearchContext<E>& ctx,
                                     ItemAction action, double pbound) {
  DatasetCondition<E> cond;
  cond.suffix_indices = {action};
  cond.pos_supp_bound = PositiveWeightBound(*env.dataset, pbound);
  const int depth = static_cast<int>(ctx.state.size()) + 1;  // the child's
  cond.without_children = depth >= LatticeObjective(ctx).MaxDepth();
  cond.lazy_children = depth + 1 == LatticeObjective(ctx).MaxDepth();
  cond.child_score = ScoreOf(ctx);
  return DatasetEnvironment<E>::NewDatasetEnvironment(env.dataset->Conditioned(&cond));
}

// The feature id that the child at `action` adds.
template <Edition E>
int ItemOf(const DatasetEnvironment<E>& env, ItemAction action) {
  switch (env.Type()) {
    case 2:
      return env.array_trie->LookUpItem(action);
    case 1:
      return env.map_trie->LookUpItem(action);
    default:
      return env.dataset->feature_ids[action];
  }
}

}  // namespace

template <Edition E>
DatasetEnvironment<E> DatasetEnvironment<E>::NewDatasetEnvironment(DatasetPtr<E> dataset) {
  DatasetEnvironment<E> env;
  const int n = dataset->NumChild();
  // Lazy children are leaves of the walk: a trie would only repeat their counts.
  const bool trie = !dataset->HasLazyChildren();
  if (trie && n <= 16) {
    env.array_trie = NewArrayTrie(dataset);
  } else if (trie && n <= 32) {
    env.map_trie = NewMapTrie(dataset);
  }
  env.dataset = std::move(dataset);
  return env;
}

template <Edition E>
DatasetPtr<E> DatasetEnvironment<E>::ToDataset() const {
  switch (Type()) {
    case 2:
      return array_trie->ToDataset(0);
    case 1:
      return map_trie->ToDataset(0);
    default:
      return dataset;
  }
}

template <Edition E>
int DatasetEnvironment<E>::NumChild() const {
  switch (Type()) {
    case 2:
      return array_trie->NumChild();
    case 1:
      return map_trie->NumChild();
    default:
      return dataset->NumChild();
  }
}

template <Edition E>
int DatasetEnvironment<E>::Type() const {
  if (array_trie) return 2;
  if (map_trie) return 1;
  return 0;
}

template <Edition E>
ActionStream<E>::ActionStream(DatasetEnvironment<E> env, const SearchContext<E>& ctx, bool shared)
    : env_(std::move(env)), ctx_(ctx), end_(env_.NumChild()), shared_(shared) {
  if constexpr (!E::kBoundedWalk)
    fixed_bound_ = LatticeObjective(ctx_).LookaheadSupportBound(ctx_, 1);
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
    const double bound =
        E::kBoundedWalk ? LatticeObjective(ctx_).LookaheadSupportBound(ctx_, 1) : fixed_bound_;
    if (Feasible(position, bound)) return position;
  }
  return std::nullopt;
}

template <Edition E>
bool ActionStream<E>::Feasible(int position, double bound) const {
  return PassesSupport(ChildWeights(env_, position), bound);
}

template <Edition E>
std::unique_ptr<ActionStream<E>> FeasibleActions(const DatasetEnvironment<E>& env,
                                                 const SearchContext<E>& ctx, bool shared) {
  return std::make_unique<ActionStream<E>>(env, ctx, shared);
}

template <Edition E>
std::pair<DatasetEnvironment<E>, ItemsetState> Forward(const DatasetEnvironment<E>& env,
                                                       const SearchContext<E>& ctx,
                                                       const ItemsetState& state, ItemAction action,
                                                       bool reusable) {
  const double pbound = LatticeObjective(ctx).LookaheadSupportBound(ctx, 2);
  const int item = ItemOf(env, action);
  DatasetEnvironment<E> child;
  switch (env.Type()) {
    case 2:
      child = ForwardArrayTrie(env, ctx, action, pbound, reusable);
      break;
    case 1:
      child = ForwardMapTrie(env, action, pbound, reusable);
      break;
    default:
      child = ForwardDataset(env, ctx, action, pbound);
  }
  // Every node owns its itemset: the parent's list is never appended to.
  ItemsetState next;
  next.reserve(state.size() + 1);
  next.assign(state.begin(), state.end());
  next.push_back(item);
  return {std::move(child), std::move(next)};
}

#define INSTANTIATE(E)                                                                          \
  template struct DatasetEnvironment<E>;                                                        \
  template class ActionStream<E>;                                                               \
  template std::unique_ptr<ActionStream<E>> FeasibleActions(                                    \
      const DatasetEnvironment<E>& env, const SearchContext<E>& ctx, bool shared);              \
  template std::pair<DatasetEnvironment<E>, ItemsetState> Forward(                              \
      const DatasetEnvironment<E>& env, const SearchContext<E>& ctx, const ItemsetState& state, \
      ItemAction action, bool reusable);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
