/*
 * Checks seeding, permutations, ranges and threaded use of the random draws. SeedRandom sets the
 * state behind RandomReal, RandomPermutation and RandomInt, so a repeatable run must seed and then
 * make the same calls in the same order. The tests after the first do not seed: they check
 * properties that hold for any seed, or that fail by chance too rarely to matter.
 */
#include "base/random.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

namespace base {
namespace {

std::vector<double> Draws(int n) {
  std::vector<double> out;
  for (int k = 0; k < n; ++k) out.push_back(RandomReal());
  return out;
}

TEST(RandomTest, SeedingRepeatsTheDraws) {
  SeedRandom(7);
  std::vector<double> first = Draws(5);
  std::vector<int> first_perm = RandomPermutation(20);
  int first_int = RandomInt(1000);
  SeedRandom(7);
  EXPECT_EQ(Draws(5), first);
  EXPECT_EQ(RandomPermutation(20), first_perm);
  EXPECT_EQ(RandomInt(1000), first_int);
}

TEST(RandomTest, PermutationHoldsEveryPositionOnce) {
  // Sorting a permutation must give back 0 to n-1, so a repeated or missing position shows as a
  // mismatch. For n = 0 both lists are empty.
  for (int n : {0, 1, 2, 50}) {
    std::vector<int> perm = RandomPermutation(n);
    std::vector<int> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    std::sort(perm.begin(), perm.end());
    EXPECT_EQ(perm, expected) << n;
  }
}

TEST(RandomTest, PermutationsAreNotAllTheIdentity) {
  // A run of 20 identity permutations of 10 elements would mean no shuffling at all.
  std::vector<int> identity(10);
  std::iota(identity.begin(), identity.end(), 0);
  bool shuffled = false;
  for (int k = 0; k < 20 && !shuffled; ++k) shuffled = RandomPermutation(10) != identity;
  EXPECT_TRUE(shuffled);
}

TEST(RandomTest, DrawsStayInRangeAndReachBothEnds) {
  std::vector<int> seen(5, 0);
  // With 2000 draws over 5 values, the chance of missing one is about 5 * 0.8^2000, near 1e-193.
  for (int k = 0; k < 2000; ++k) {
    int v = RandomInt(5);
    // These stop the test at once, because v indexes seen below.
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 5);
    ++seen[v];
    double r = RandomReal();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
  EXPECT_THAT(seen, ::testing::Each(::testing::Gt(0)));
  EXPECT_EQ(RandomInt(1), 0);
}

TEST(RandomTest, ConcurrentDrawsAreSafe) {
  // Draws from several threads at once must neither race nor leave the range.
  std::vector<std::thread> threads;
  // Thread t writes just bad[t], so the counters need no lock, and they are read after the joins.
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&bad, t] {
      for (int k = 0; k < 5000; ++k) {
        int v = RandomInt(3);
        if (v < 0 || v >= 3) ++bad[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_THAT(bad, ::testing::Each(0));
}

}  // namespace
}  // namespace base
