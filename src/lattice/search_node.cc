#include "lattice/search_node.h"

#include <algorithm>
#include <cmath>

#include "base/edition.h"
#include "lattice/array_trie.h"
#include "lattice/map_trie.h"
#include "lattice/top_k_search.h"

namespace lattice {

namespace {

// The search context's objective; the lattice search only runs lattice objectives.
const LatticeMaxObjective& LatticeObjective(const SearchContext& ctx) {
  return dynamic_cast<const LatticeMaxObjective&>(*ctx.obj);
}

// Whether a child with these weight sums can still beat the heap. Coverage edition: its
// positive weight exceeds the bound. F1 edition: its log ratio of newly to already covered
// positives (floored at 0.1) exceeds the bound.
bool PassesSupport(const SumWeights64& w, double bound) {
  if constexpr (base::kF1) {
    return bound < std::log(std::max(w.pos, 0.1)) - std::log(std::max(w.pox, 0.1));
  } else {
    return w.pos > bound;
  }
}

// The weight sums of the child at `position`, whatever the node's representation (trie
// sums widened to float64).
SumWeights64 ChildWeights(const DatasetEnvironment& env, int position) {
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
ChildScoreFunc ScoreOf(const SearchContext& ctx) {
  return [&obj = LatticeObjective(ctx)](const SumWeights64& pw, const SumWeights64& cw) {
    return obj.ChildScore(pw, cw);
  };
}

// The child of an array-trie node.
DatasetEnvironment ForwardArrayTrie(const DatasetEnvironment& env, const SearchContext& ctx,
                                    ItemAction action, double pbound, bool reusable) {
  ArrayTrieCondition cond{.suffix = action,
                          .reuse = reusable,
                          .reorder_gap = 8,
                          .pos_supp_bound = pbound,
                          .child_score = ScoreOf(ctx)};
  DatasetEnvironment child{.dataset = env.dataset};
  child.array_trie = env.array_trie->Conditioned(cond);
  return child;
}

// The child of a map-trie node: an array trie as soon as at most 16 of its children are
// left (all of them, or those that pass the support bound), a map trie otherwise.
DatasetEnvironment ForwardMapTrie(const DatasetEnvironment& env, ItemAction action,
                                  double pbound, bool reusable) {
  MapTriePtr t = env.map_trie->Conditioned({.suffix = action, .reuse = reusable});
  DatasetEnvironment child{.dataset = env.dataset};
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
// F1 edition: the bound is on ln(max(Pos, 0.1)) - ln(max(Pox, 0.1)), and every node of a
// search has the same Pox (the rule set's positives), so a child passes (up to rounding)
// exactly when its Pos exceeds exp(bound) * max(Pox, 0.1), which is at least 0.1 as the
// bound is never negative.
double PositiveWeightBound(const Dataset& node, double bound) {
  if constexpr (base::kF1) return std::exp(bound) * std::max(node.sum_weights.pox, 0.1);
  return bound;
}

// The child of a dataset node: conditioned on the one feature at `action`, dropping the
// grandchildren that cannot pass pbound.
DatasetEnvironment ForwardDataset(const DatasetEnvironment& env, const SearchContext& ctx,
                                  ItemAction action, double pbound) {
  DatasetCondition cond;
  cond.suffix_indices = {action};
  cond.pos_supp_bound = PositiveWeightBound(*env.dataset, pbound);
  cond.child_score = ScoreOf(ctx);
  return DatasetEnvironment::NewDatasetEnvironment(env.dataset->Conditioned(&cond));
}

// The feature id that the child at `action` adds.
int ItemOf(const DatasetEnvironment& env, ItemAction action) {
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

DatasetEnvironment DatasetEnvironment::NewDatasetEnvironment(DatasetPtr dataset) {
  DatasetEnvironment env;
  const int n = dataset->NumChild();
  if (n <= 16) {
    env.array_trie = NewArrayTrie(dataset);
  } else if (n <= 32) {
    env.map_trie = NewMapTrie(dataset);
  }
  env.dataset = std::move(dataset);
  return env;
}

DatasetPtr DatasetEnvironment::ToDataset() const {
  switch (Type()) {
    case 2:
      return array_trie->ToDataset(0);
    case 1:
      return map_trie->ToDataset(0);
    default:
      return dataset;
  }
}

int DatasetEnvironment::NumChild() const {
  switch (Type()) {
    case 2:
      return array_trie->NumChild();
    case 1:
      return map_trie->NumChild();
    default:
      return dataset->NumChild();
  }
}

int DatasetEnvironment::Type() const {
  if (array_trie) return 2;
  if (map_trie) return 1;
  return 0;
}

ActionStream::ActionStream(DatasetEnvironment env, const SearchContext& ctx, bool shared)
    : env_(std::move(env)), ctx_(ctx), end_(env_.NumChild()), shared_(shared) {
  // The F1 edition reads the bound once, before the first position.
  if constexpr (base::kF1) fixed_bound_ = LatticeObjective(ctx_).LookaheadSupportBound(ctx_, 1);
}

std::optional<ItemAction> ActionStream::Next() {
  if (!shared_) return NextUnlocked();
  std::lock_guard<std::mutex> lock(mu_);
  return NextUnlocked();
}

std::optional<ItemAction> ActionStream::NextUnlocked() {
  while (next_ < end_) {
    const int position = next_++;
    // The coverage edition re-reads the bound at every position: it only rises while the
    // search runs, so a late read prunes at least as much.
    const double bound =
        base::kF1 ? fixed_bound_ : LatticeObjective(ctx_).LookaheadSupportBound(ctx_, 1);
    if (Feasible(position, bound)) return position;
  }
  return std::nullopt;
}

bool ActionStream::Feasible(int position, double bound) const {
  return PassesSupport(ChildWeights(env_, position), bound);
}

std::unique_ptr<ActionStream> FeasibleActions(const DatasetEnvironment& env,
                                              const SearchContext& ctx, bool shared) {
  return std::make_unique<ActionStream>(env, ctx, shared);
}

std::pair<DatasetEnvironment, ItemsetState> Forward(const DatasetEnvironment& env,
                                                    const SearchContext& ctx,
                                                    const ItemsetState& state, ItemAction action,
                                                    bool reusable) {
  const double pbound = LatticeObjective(ctx).LookaheadSupportBound(ctx, 2);
  const int item = ItemOf(env, action);
  DatasetEnvironment child;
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

}  // namespace lattice
