// The top-K heap shared by every thread of one search (BoundedMinHeap): it keeps the K
// best-ranked candidates offered, and its smallest kept score is the pruning threshold of the
// whole search.
//
// Thread-safe: readers of the minimum share the lock, offers that can change the heap take
// it alone.
#pragma once

#include <limits>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "lattice/binary_heap.h"
#include "lattice/candidate.h"

namespace lattice {

// Orders candidate pointers by RanksBelow.
template <Edition E>
struct CandidateBelow {
  bool operator()(const CandidatePtr<E>& a, const CandidatePtr<E>& b) const {
    return RanksBelow(*a, *b);
  }
};

// Keeps the N best-ranked candidates among those offered (score, then visit key), so the
// kept set does not depend on the order of the offers. Thread-safe: readers of the minimum
// share the lock, offers that can change the heap take it alone.
template <Edition E>
class BoundedHeap {
 public:
  // n below 1 is taken as 1: an empty bounded heap has no minimum to prune with.
  explicit BoundedHeap(int n) : n(n < 1 ? 1 : n) {}
  BoundedHeap(const BoundedHeap&) = delete;
  BoundedHeap& operator=(const BoundedHeap&) = delete;

  // Minus infinity while fewer than N entries are kept, else the smallest kept score.
  double Minimum() const {
    std::shared_lock lock(mu_);
    if (heap_.size() < n) return -std::numeric_limits<double>::infinity();
    return heap_.Top()->score;
  }

  // True when a candidate of the given score and key would not be kept, nor would any
  // candidate of no higher score and a larger key (a node's descendants, by its bound).
  bool Excludes(double score, const VisitKey& key) const {
    std::shared_lock lock(mu_);
    return heap_.size() >= n && !RanksBelow(heap_.Top()->score, heap_.Top()->key, score, key);
  }

  // True when the heap is full and its minimum comes after key in the visiting order: a
  // candidate visited at key that only ties the minimum's score would still displace it.
  bool MinimumFollows(const VisitKey& key) const {
    std::shared_lock lock(mu_);
    return heap_.size() >= n && heap_.Top()->key > key;
  }

  const int n;

 protected:
  // Offers an item; true when it was kept. The heap may change between the first look and
  // the write lock, so the comparison is repeated under it.
  bool Offer(CandidatePtr<E> item) {
    if (Excludes(item->score, item->key)) return false;
    std::unique_lock lock(mu_);
    if (heap_.size() < n) {
      heap_.Push(std::move(item));
      return true;
    }
    if (RanksBelow(*heap_.Top(), *item)) {
      heap_.Pop();
      heap_.Push(std::move(item));
      return true;
    }
    return false;
  }

  mutable std::shared_mutex mu_;  // guards heap_
  BinaryHeap<CandidatePtr<E>, CandidateBelow<E>> heap_;
};

// The top-K heap of one search. Every accepted candidate is logged.
template <Edition E>
class BoundedMinHeap : public BoundedHeap<E> {
 public:
  using BoundedHeap<E>::BoundedHeap;

  // Offers the candidate; logs it when kept (after the lock is released).
  void PushPop(CandidatePtr<E> item);
  // The kept candidates, best first (equal scores by visit key). The heap itself is left in
  // heap order, so a search may go on with it afterwards whatever N is.
  std::vector<CandidatePtr<E>> Sorted() const;
};

}  // namespace lattice
