// The ordered collections of the lattice search:
//  - BoundedMinHeap, the top-K heap shared by every thread of one search; its smallest kept
//    score is the pruning threshold of the whole search;
//  - the frontier of the breadth-first walkers behind the Frontier interface: QueueFrontier (a
//    binary heap by level and priority) and BeamFrontier (an ordered tree that can also drop
//    its worst node, for beam search).
//
// The top-K heap is thread-safe. The frontier queues are used by one thread only
// (the walker's own) and take no lock.
#pragma once

#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <span>
#include <utility>
#include <vector>

#include "lattice/candidate.h"

namespace lattice {

// A binary min-heap over a list with the usual protocol: a push appends and sifts up; a pop
// swaps the root with the last entry, sifts down and removes the last entry. Entries that
// are equal under `Less` come out in no defined order.
template <typename T, typename Less>
class BinaryHeap {
 public:
  void Push(T item) {
    items_.push_back(std::move(item));
    SiftUp(items_.size() - 1);
  }
  // REQUIRES: not empty.
  T Pop() {
    const size_t last = items_.size() - 1;
    std::swap(items_[0], items_[last]);
    SiftDown(0, last);
    T item = std::move(items_.back());
    items_.pop_back();
    return item;
  }
  // REQUIRES: not empty.
  const T& Top() const { return items_.front(); }
  int size() const { return static_cast<int>(items_.size()); }
  // The entries in heap order.
  std::span<const T> Items() const { return items_; }

 private:
  void SiftUp(size_t j) {
    while (j > 0) {
      const size_t parent = (j - 1) / 2;
      if (!less_(items_[j], items_[parent])) break;
      std::swap(items_[j], items_[parent]);
      j = parent;
    }
  }
  void SiftDown(size_t i, size_t n) {
    for (;;) {
      size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && less_(items_[child + 1], items_[child])) ++child;
      if (!less_(items_[child], items_[i])) break;
      std::swap(items_[i], items_[child]);
      i = child;
    }
  }

  std::vector<T> items_;
  [[no_unique_address]] Less less_;
};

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

// One node of a breadth-first frontier.
template <Edition E>
struct FrontierNode {
  int level = 0;        // depth class; smaller levels are expanded first
  double priority = 0;  // the negated Estimate(): smaller is better
  double ubound = 0;    // the node's UpperBound() when it was queued
  DatasetEnvironment<E> env;
  ItemsetState state;
  std::unique_ptr<SearchContext<E>> ctx;
};
// A frontier owns its nodes; a walker takes them out to expand them.
template <Edition E>
using FrontierNodePtr = std::unique_ptr<FrontierNode<E>>;

// Level first, then priority; nodes equal in both have no further order.
template <Edition E>
struct LevelPriorityBelow {
  bool operator()(const FrontierNodePtr<E>& x, const FrontierNodePtr<E>& y) const;
};
template <Edition E>
using FrontierHeap = BinaryHeap<FrontierNodePtr<E>, LevelPriorityBelow<E>>;

// The order of BeamFrontier: level, then priority, then the printed itemsets as byte strings
// ([12] before [3]). Nodes equal in all three are the same node for the tree.
template <Edition E>
bool ByLevelPriority(const FrontierNode<E>& x, const FrontierNode<E>& y);

// The frontier of a breadth-first walk.
template <Edition E>
class Frontier {
 public:
  virtual ~Frontier() = default;
  virtual int size() const = 0;
  // REQUIRES: not empty (also for the two pops).
  virtual const FrontierNodePtr<E>& Min() const = 0;
  virtual FrontierNodePtr<E> PopMax() = 0;
  virtual FrontierNodePtr<E> PopMin() = 0;
  virtual void Push(FrontierNodePtr<E> node) = 0;
};

// The frontier of level-by-level and best-first walks. It cannot drop its worst node:
// PopMax is a broken invariant: it aborts with "Should not be called.".
template <Edition E>
class QueueFrontier : public Frontier<E> {
 public:
  int size() const override { return heap.size(); }
  const FrontierNodePtr<E>& Min() const override { return heap.Top(); }
  FrontierNodePtr<E> PopMax() override;
  FrontierNodePtr<E> PopMin() override { return heap.Pop(); }
  void Push(FrontierNodePtr<E> node) override { heap.Push(std::move(node)); }

  FrontierHeap<E> heap;
};

// The frontier of beam search: an ordered tree by ByLevelPriority; a pushed node equal to a
// kept one replaces it.
template <Edition E>
class BeamFrontier : public Frontier<E> {
 public:
  int size() const override { return static_cast<int>(tree.size()); }
  const FrontierNodePtr<E>& Min() const override { return *tree.begin(); }
  FrontierNodePtr<E> PopMax() override;
  FrontierNodePtr<E> PopMin() override;
  void Push(FrontierNodePtr<E> node) override;

  struct Order {
    bool operator()(const FrontierNodePtr<E>& x, const FrontierNodePtr<E>& y) const {
      return ByLevelPriority(*x, *y);
    }
  };
  std::set<FrontierNodePtr<E>, Order> tree;
};

}  // namespace lattice
