#include "base/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace base {
namespace {

TEST(BoundedQueueTest, FirstInFirstOutThroughASmallQueue) {
  // 1000 items through room for 2 make the producer wait on a full queue many times.
  BoundedQueue<int> q(2);
  std::thread producer([&] {
    for (int k = 0; k < 1000; ++k) ASSERT_TRUE(q.Push(k));
    q.Close();
  });
  std::vector<int> got;
  while (std::optional<int> v = q.Pop()) got.push_back(*v);
  producer.join();
  ASSERT_EQ(got.size(), 1000u);
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(got[k], k);
}

TEST(BoundedQueueTest, ClosedQueueRefusesPushesAndDrainsWhatIsLeft) {
  BoundedQueue<int> q(4);
  EXPECT_TRUE(q.Push(1));
  EXPECT_TRUE(q.Push(2));
  q.Close();
  EXPECT_FALSE(q.Push(3));
  EXPECT_EQ(q.Pop(), 1);
  EXPECT_EQ(q.Pop(), 2);
  EXPECT_EQ(q.Pop(), std::nullopt);
  EXPECT_EQ(q.Pop(), std::nullopt);  // stays at the end
}

TEST(BoundedQueueTest, CloseWakesAPushWaitingOnAFullQueue) {
  // Capacity 0 is treated as 1, so the second Push waits until Close refuses it.
  BoundedQueue<int> q(0);
  ASSERT_TRUE(q.Push(1));
  std::atomic<bool> pushed{true};
  std::thread blocked([&] { pushed = q.Push(2); });
  q.Close();
  blocked.join();
  EXPECT_FALSE(pushed);
  EXPECT_EQ(q.Pop(), 1);
  EXPECT_EQ(q.Pop(), std::nullopt);
}

TEST(BoundedQueueTest, CloseWakesEveryWaitingConsumer) {
  BoundedQueue<int> q(1);
  std::atomic<int> ended{0};
  std::vector<std::thread> consumers;
  for (int k = 0; k < 3; ++k) {
    consumers.emplace_back([&] {
      if (!q.Pop().has_value()) ++ended;
    });
  }
  q.Close();
  for (std::thread& t : consumers) t.join();
  EXPECT_EQ(ended, 3);
}

TEST(WaitGroupTest, WaitReturnsAfterEveryDone) {
  WaitGroup wg;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  wg.Add(4);
  for (int k = 0; k < 4; ++k) {
    workers.emplace_back([&] {
      ++finished;
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(finished, 4);
  for (std::thread& t : workers) t.join();

  WaitGroup idle;
  idle.Wait();  // nothing outstanding: returns at once
}

}  // namespace
}  // namespace base
