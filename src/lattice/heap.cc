/*
 * Supplies the orderings and removal steps behind the search's collections and instantiates their
 * templates for each edition. Candidates enter the shared heap through PushPop, and Sorted copies
 * the kept ones out for ranking. Frontier nodes enter by Push and leave by the pops, which hand
 * ownership to the caller. Both frontier orders rank NaN priorities the same way, but only the
 * tree's order goes on to break ties by itemset.
 */
#include "lattice/heap.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/log.h"
#include "base/scores.h"
#include "base/text.h"
#include "lattice/itemset.h"
#include "lattice/top_k_search.h"

namespace lattice {

namespace {

// Ascending priorities (smaller is better) with NaN, the worst, after every number.
bool PriorityBefore(double a, double b) {
  // Two NaNs tie, since neither comes before the other; the heap and the tree need this for a
  // consistent order.
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}

}  // namespace

template <Edition E>
void BoundedMinHeap<E>::PushPop(CandidatePtr<E> item) {
  // Offer gets its own copy of the pointer, so item can still be logged afterwards.
  if (!this->Offer(item)) return;
  base::Logf("{} [{}] Found itemset with higher score {:.4f}: {}\n", E::kHeapMarker, item->source,
             item->score, base::BracketedIds(item->state));
}

template <Edition E>
std::vector<CandidatePtr<E>> BoundedMinHeap<E>::Sorted() const {
  std::vector<CandidatePtr<E>> out;
  {
    // Only pointers are copied under the lock, so sorting does not hold up offers from other
    // threads.
    std::shared_lock lock(this->mu_);
    out.assign(this->heap_.Items().begin(), this->heap_.Items().end());
  }
  // NaN scores last, as everywhere scores are sorted.
  std::sort(out.begin(), out.end(), [](const CandidatePtr<E>& a, const CandidatePtr<E>& b) {
    if (base::ScoreGreater(a->score, b->score)) return true;
    if (base::ScoreGreater(b->score, a->score)) return false;
    return a->key < b->key;
  });
  return out;
}

template <Edition E>
bool LevelPriorityBelow<E>::operator()(const FrontierNodePtr<E>& x,
                                       const FrontierNodePtr<E>& y) const {
  if (x->level != y->level) return x->level < y->level;
  return PriorityBefore(x->priority, y->priority);
}

template <Edition E>
bool ByLevelPriority(const FrontierNode<E>& x, const FrontierNode<E>& y) {
  if (x.level != y.level) return x.level < y.level;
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
  // Set elements are const; the pointer can be moved out only through an extracted node handle.
  return std::move(tree.extract(std::prev(tree.end())).value());
}

template <Edition E>
FrontierNodePtr<E> BeamFrontier<E>::PopMin() {
  return std::move(tree.extract(tree.begin()).value());
}

template <Edition E>
void BeamFrontier<E>::Push(FrontierNodePtr<E> node) {
  auto it = tree.find(node);
  // The erase returns the successor, which then serves as the insertion hint. Without the erase,
  // the set would keep the old node and drop the new one.
  if (it != tree.end()) it = tree.erase(it);  // an equal node is replaced
  tree.insert(it, std::move(node));
}

#define INSTANTIATE(E)                   \
  template class BoundedMinHeap<E>;      \
  template struct LevelPriorityBelow<E>; \
  template class QueueFrontier<E>;       \
  template class BeamFrontier<E>;        \
  template bool ByLevelPriority(const FrontierNode<E>& x, const FrontierNode<E>& y);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
