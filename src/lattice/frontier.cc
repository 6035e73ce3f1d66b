/*
 * Puts a walk's nodes in order, best at the front: the lower level first, then the lower priority.
 * The heap leaves ties open, while the beam's tree settles them by printed itemset, so there a tie
 * in all three means equal nodes.
 */
#include "lattice/frontier.h"

#include <cmath>
#include <iterator>

#include "base/log.h"
#include "lattice/itemset.h"
#include "lattice/search_context.h"

namespace lattice {

namespace {

// Ascending priorities (smaller is better) with NaN, the worst, after every number.
bool PriorityBefore(double a, double b) {
  // False for two NaNs as well, so they tie and the order stays strict, as heap and tree need.
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}

}  // namespace

template <Edition E>
bool LevelPriorityBelow<E>::operator()(const FrontierNodePtr<E>& x,
                                       const FrontierNodePtr<E>& y) const {
  if (x->level != y->level) return x->level < y->level;
  return PriorityBefore(x->priority, y->priority);
}

template <Edition E>
bool ByLevelPriority(const FrontierNode<E>& x, const FrontierNode<E>& y) {
  if (x.level != y.level) return x.level < y.level;
  // Asked in both directions because NaN != NaN holds: two NaN priorities must fall through to the
  // itemsets.
  if (PriorityBefore(x.priority, y.priority)) return true;
  if (PriorityBefore(y.priority, x.priority)) return false;
  return PrintedBefore(x.state, y.state);
}

template <Edition E>
FrontierNodePtr<E> QueueFrontier<E>::PopMax() {
  base::InvariantBroken("Should not be called.");
}

template <Edition E>
FrontierNodePtr<E> BeamFrontier<E>::PopMax() {
  // Set elements are const, so the owning pointer can only be moved out of an extracted tree node.
  return std::move(tree_.extract(std::prev(tree_.end())).value());
}

template <Edition E>
FrontierNodePtr<E> BeamFrontier<E>::PopMin() {
  return std::move(tree_.extract(tree_.begin()).value());
}

template <Edition E>
void BeamFrontier<E>::Push(FrontierNodePtr<E> node) {
  auto it = tree_.find(node);
  // Without the erase, insert would keep the old node and drop the new one.
  if (it != tree_.end()) it = tree_.erase(it);  // an equal node is replaced
  tree_.insert(it, std::move(node));
}

#define INSTANTIATE(E)                   \
  template struct LevelPriorityBelow<E>; \
  template class QueueFrontier<E>;       \
  template class BeamFrontier<E>;        \
  template bool ByLevelPriority(const FrontierNode<E>& x, const FrontierNode<E>& y);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
