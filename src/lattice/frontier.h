// The frontier of the breadth-first walkers behind the Frontier interface: QueueFrontier (a
// binary heap by level and priority) and BeamFrontier (an ordered tree that can also drop
// its worst node, for beam search).
//
// Used by one thread only (the walker's own); takes no lock.
#pragma once

#include <memory>
#include <set>
#include <utility>

#include "lattice/binary_heap.h"
#include "lattice/dataset_environment.h"
#include "lattice/search_node.h"

namespace lattice {

template <Edition E>
class SearchContext;  // search_context.h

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
  int size() const override { return heap_.size(); }
  const FrontierNodePtr<E>& Min() const override { return heap_.Top(); }
  FrontierNodePtr<E> PopMax() override;
  FrontierNodePtr<E> PopMin() override { return heap_.Pop(); }
  void Push(FrontierNodePtr<E> node) override { heap_.Push(std::move(node)); }

 private:
  FrontierHeap<E> heap_;
};

// The frontier of beam search: an ordered tree by ByLevelPriority; a pushed node equal to a
// kept one replaces it.
template <Edition E>
class BeamFrontier : public Frontier<E> {
 public:
  int size() const override { return static_cast<int>(tree_.size()); }
  const FrontierNodePtr<E>& Min() const override { return *tree_.begin(); }
  FrontierNodePtr<E> PopMax() override;
  FrontierNodePtr<E> PopMin() override;
  void Push(FrontierNodePtr<E> node) override;

 private:
  struct Order {
    bool operator()(const FrontierNodePtr<E>& x, const FrontierNodePtr<E>& y) const {
      return ByLevelPriority(*x, *y);
    }
  };
  std::set<FrontierNodePtr<E>, Order> tree_;
};

}  // namespace lattice
