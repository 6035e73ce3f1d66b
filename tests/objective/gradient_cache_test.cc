/*
 * Checks that the cache returns the very record stored last under an item list, treats order as
 * part of the key, and serves several threads at once.
 */
#include "objective/gradient_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "objective/gradient_record.h"

namespace objective {
namespace {

TEST(GradientCacheTest, FindsWhatWasStoredUnderTheSameItems) {
  GradientCache cache;
  EXPECT_EQ(cache.Find({}), nullptr);
  auto first = std::make_shared<const DiffSubmodularGrads>();
  cache.Store({1, 3}, first);
  EXPECT_EQ(cache.Find({1, 3}), first);
  EXPECT_EQ(cache.Find({3, 1}), nullptr) << "the key is the items in order";
  EXPECT_EQ(cache.Find({1}), nullptr);
  auto second = std::make_shared<const DiffSubmodularGrads>();
  cache.Store({1, 3}, second);
  EXPECT_EQ(cache.Find({1, 3}), second) << "a later record replaces an earlier one";
}

TEST(GradientCacheTest, ThreadsStoreAndFindAtOnce) {
  GradientCache cache;
  constexpr int kThreads = 4, kKeys = 200;
  {
    // Leaving this block joins the threads, so the final loop reads after the last store.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&cache, t] {
        // Thread t takes keys t, t + 4, t + 8 and so on, so no key is written by two threads.
        for (int k = t; k < kKeys; k += kThreads) {
          cache.Store({k}, std::make_shared<const DiffSubmodularGrads>());
          EXPECT_NE(cache.Find({k}), nullptr);
        }
      });
    }
  }
  for (int k = 0; k < kKeys; ++k) EXPECT_NE(cache.Find({k}), nullptr) << k;
}

}  // namespace
}  // namespace objective
