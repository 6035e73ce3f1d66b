/*
 * Checks the order in which frontiers hand out search nodes: lower level first, then smaller
 * priority, with the printed itemset as the last tie-break of the comparison. The Node helper
 * builds nodes that differ in just these three keys. The tests probe the comparison itself, then
 * two containers filled out of order and drained. BeamFrontier pops at both ends and keeps one
 * node per key, while QueueFrontier pops from the front alone.
 */
#include "lattice/frontier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editions.h"
#include "lattice/search_context.h"

namespace lattice {
namespace {

using ::testing::ElementsAre;

template <Edition E>
FrontierNodePtr<E> Node(int level, double priority, ItemsetState state = {}) {
  auto n = std::make_unique<FrontierNode<E>>();
  n->level = level;
  n->priority = priority;
  n->state = std::move(state);
  return n;
}

template <typename E>
class ByLevelPriorityTest : public ::testing::Test {};
TYPED_TEST_SUITE(ByLevelPriorityTest, Editions, EditionNames);

TYPED_TEST(ByLevelPriorityTest, Order) {
  using E = TypeParam;
  struct Case {
    FrontierNodePtr<E> x, y;
    bool before;
    const char* why;
  };
  // Mirrored rows check that the order is strict: when x precedes y, y must not precede x. The
  // text "12" precedes "3" because '1' sorts below '3'. A plain < on priorities would make NaN tie
  // with every number, which is no consistent order for sorting.
  const Case cases[] = {
      {Node<E>(1, 9), Node<E>(2, -9), true, "lower level first whatever the priority"},
      {Node<E>(2, -9), Node<E>(1, 9), false, "higher level after"},
      {Node<E>(1, -5), Node<E>(1, -3), true, "smaller priority first within a level"},
      {Node<E>(1, -3), Node<E>(1, -5), false, "larger priority after"},
      {Node<E>(1, 0, {12}), Node<E>(1, 0, {3}), true, "[12] before [3]: byte order of the text"},
      {Node<E>(1, 0, {3}), Node<E>(1, 0, {12}), false, "[3] after [12]"},
      {Node<E>(1, 0, {3, 17}), Node<E>(1, 0, {3, 4}), true, "[3 17] before [3 4]"},
      {Node<E>(1, 0, {3}), Node<E>(1, 0, {3}), false, "equal nodes are not ordered"},
      {Node<E>(1, std::nan("")), Node<E>(1, 5), false, "a NaN priority ranks last"},
      {Node<E>(1, 5), Node<E>(1, std::nan("")), true, "a number before a NaN priority"},
  };
  for (const Case& c : cases) EXPECT_EQ(ByLevelPriority(*c.x, *c.y), c.before) << c.why;
}

template <typename E>
class BeamDequeTest : public ::testing::Test {};
TYPED_TEST_SUITE(BeamDequeTest, Editions, EditionNames);

TYPED_TEST(BeamDequeTest, OrderAndReplace) {
  using E = TypeParam;
  BeamFrontier<E> d;
  d.Push(Node<E>(2, -1, {1}));
  d.Push(Node<E>(1, -3, {2}));
  d.Push(Node<E>(1, -5, {3}));
  FrontierNodePtr<E> replacement = Node<E>(1, -3, {2});
  // Taken before the move, so that the last PopMin can tell by address which of two equal nodes
  // stayed.
  const FrontierNode<E>* kept = replacement.get();
  d.Push(std::move(replacement));  // equal in level, priority and itemset: replaces
  EXPECT_EQ(d.size(), 3);
  EXPECT_EQ(d.Min()->state, ItemsetState{3});
  EXPECT_EQ(d.PopMax()->state, ItemsetState{1});
  EXPECT_EQ(d.PopMin()->state, ItemsetState{3});
  EXPECT_EQ(d.PopMin().get(), kept);
  EXPECT_EQ(d.size(), 0);
}

template <typename E>
class BfsQueueTest : public ::testing::Test {};
TYPED_TEST_SUITE(BfsQueueTest, Editions, EditionNames);

TYPED_TEST(BfsQueueTest, PopsByLevelThenPriority) {
  using E = TypeParam;
  QueueFrontier<E> q;
  // The first element fixes the type for the braced ones, so its priority must be written as a
  // double.
  for (auto [level, priority] : {std::pair{2, -9.0}, {0, 4.0}, {1, 2.0}, {1, -1.0}, {0, 3.0}}) {
    q.Push(Node<E>(level, priority));
  }
  std::vector<std::pair<int, double>> order;
  while (q.size() > 0) {
    FrontierNodePtr<E> n = q.PopMin();
    order.emplace_back(n->level, n->priority);
  }
  EXPECT_THAT(order, ElementsAre(std::pair{0, 3.0}, std::pair{0, 4.0}, std::pair{1, -1.0},
                                 std::pair{1, 2.0}, std::pair{2, -9.0}));
}

template <typename E>
class BfsQueueDeathTest : public ::testing::Test {};
TYPED_TEST_SUITE(BfsQueueDeathTest, Editions, EditionNames);

TYPED_TEST(BfsQueueDeathTest, PopMaxIsAProgrammingError) {
  using E = TypeParam;
  QueueFrontier<E> q;
  // The queue holds a node, so the abort cannot come from popping an empty queue.
  q.Push(Node<E>(0, 0));
  EXPECT_EXIT(q.PopMax(), ::testing::KilledBySignal(SIGABRT), "Should not be called.");
}

}  // namespace
}  // namespace lattice
