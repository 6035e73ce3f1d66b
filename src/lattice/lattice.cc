#include "lattice/lattice.h"

#include <algorithm>
#include <cmath>

#include "base/edition.h"
#include "lattice/search.h"

namespace lattice {

namespace {

// The search context's objective; the lattice search only runs lattice objectives.
const LatticeMaxObjective& LatticeObjective(const SearchContext& ctx) {
  return dynamic_cast<const LatticeMaxObjective&>(*ctx.Obj);
}

// Whether a child with these weight sums can still beat the heap. Coverage edition: its
// positive weight exceeds the bound. F1 edition: its log ratio of newly to already covered
// positives (floored at 0.1) exceeds the bound.
bool PassesSupport(const SumWeights64& w, double bound) {
  if constexpr (base::kF1) {
    return bound < std::log(std::max(w.Pos, 0.1)) - std::log(std::max(w.Pox, 0.1));
  } else {
    return w.Pos > bound;
  }
}

// The weight sums of the child at `position` of a dataset node.
const SumWeights64& DatasetChildWeights(const Dataset& d, int position) {
  return d.FeatureWeights[position];
}

// The child of a dataset node: conditioned on the one feature at `action`, dropping the
// grandchildren that cannot carry pbound.
std::pair<DatasetEnvironment, int> ForwardDataset(const DatasetEnvironment& env,
                                                  const SearchContext& ctx, ItemAction action,
                                                  double pbound) {
  DatasetCondition cond;
  cond.SuffixIndices = {action};
  cond.PosSuppBound = pbound;
  // Conditioning calls the score only while it runs, when the context's objective lives.
  cond.ChildScore = [&obj = LatticeObjective(ctx)](const SumWeights64& pw, const SumWeights64& cw) {
    return obj.ChildScore(pw, cw);
  };
  DatasetPtr child = env.Dataset->Conditioned(&cond);
  return {DatasetEnvironment::NewDatasetEnvironment(std::move(child)),
          env.Dataset->FeatureIDs[action]};
}

}  // namespace

DatasetEnvironment DatasetEnvironment::NewDatasetEnvironment(DatasetPtr dataset) {
  DatasetEnvironment env;
  env.Dataset = std::move(dataset);
  return env;
}

DatasetPtr DatasetEnvironment::ToDataset() const { return Dataset; }

int DatasetEnvironment::NumChild() const { return Dataset->NumChild(); }

int DatasetEnvironment::Type() const {
  if (ArrayTrie) return 2;
  if (MapTrie) return 1;
  return 0;
}

ActionStream::ActionStream(DatasetEnvironment env, const SearchContext& ctx, bool shared)
    : env_(std::move(env)), ctx_(ctx), end_(env_.NumChild()), shared_(shared) {
  // The F1 edition reads the bound once, before the first position.
  if constexpr (base::kF1) fixedBound_ = LatticeObjective(ctx_).LookaheadSupportBound(ctx_, 1);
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
        base::kF1 ? fixedBound_ : LatticeObjective(ctx_).LookaheadSupportBound(ctx_, 1);
    if (Feasible(position, bound)) return position;
  }
  return std::nullopt;
}

bool ActionStream::Feasible(int position, double bound) const {
  return PassesSupport(DatasetChildWeights(*env_.Dataset, position), bound);
}

std::unique_ptr<ActionStream> FeasibleActions(const DatasetEnvironment& env,
                                              const SearchContext& ctx, bool shared) {
  return std::make_unique<ActionStream>(env, ctx, shared);
}

std::pair<DatasetEnvironment, ItemsetState> Forward(const DatasetEnvironment& env,
                                                    const SearchContext& ctx,
                                                    const ItemsetState& state, ItemAction action,
                                                    bool /*reusable*/) {
  const double pbound = LatticeObjective(ctx).LookaheadSupportBound(ctx, 2);
  auto [child, item] = ForwardDataset(env, ctx, action, pbound);
  // Every node owns its itemset: the parent's list is never appended to.
  ItemsetState next;
  next.reserve(state.size() + 1);
  next.assign(state.begin(), state.end());
  next.push_back(item);
  return {std::move(child), std::move(next)};
}

}  // namespace lattice
