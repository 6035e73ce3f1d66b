#include "base/random.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

namespace base {
namespace {

std::vector<double> Draws(Random& random, int n) {
  std::vector<double> out;
  for (int k = 0; k < n; ++k) out.push_back(random.Real());
  return out;
}

TEST(RandomTest, TheSameSeedRepeatsTheDraws) {
  Random first(7);
  Random again(7);
  EXPECT_EQ(Draws(again, 5), Draws(first, 5));
  EXPECT_EQ(again.Permutation(20), first.Permutation(20));
  EXPECT_EQ(again.Int(1000), first.Int(1000));
  Random other(8);
  EXPECT_NE(Draws(other, 5), Draws(first, 5));
}

// Two generators never share state: draws from one leave the other's sequence alone, which
// is what lets concurrent learnings each repeat their own draws.
TEST(RandomTest, GeneratorsAreIndependent) {
  Random alone(3);
  const std::vector<double> expected = Draws(alone, 10);
  Random a(3);
  Random b(3);
  std::vector<double> got;
  for (int k = 0; k < 10; ++k) {
    got.push_back(a.Real());
    b.Real();
    b.Int(5);
  }
  EXPECT_EQ(got, expected);
}

// A loop's tasks each draw from their own split generator: the same seed splits alike,
// and the split generators draw differently from each other.
TEST(RandomTest, SplitGivesRepeatableDistinctGenerators) {
  Random a(11);
  Random b(11);
  std::vector<Random> from_a = a.Split(4);
  std::vector<Random> from_b = b.Split(4);
  ASSERT_EQ(from_a.size(), 4u);
  std::set<std::vector<double>> distinct;
  for (int t = 0; t < 4; ++t) {
    const std::vector<double> draws = Draws(from_a[t], 3);
    EXPECT_EQ(Draws(from_b[t], 3), draws) << t;
    distinct.insert(draws);
  }
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_EQ(a.Real(), b.Real());  // the parents moved on alike
  EXPECT_TRUE(Random(1).Split(0).empty());
}

TEST(RandomTest, TaskSeedsDifferByTaskAndBySeed) {
  std::set<uint64_t> seeds;
  for (uint64_t seed : {0, 1, 2}) {
    for (uint64_t task = 0; task < 50; ++task) seeds.insert(TaskSeed(seed, task));
  }
  EXPECT_EQ(seeds.size(), 150u);
  EXPECT_EQ(TaskSeed(5, 9), TaskSeed(5, 9));
}

TEST(RandomTest, PermutationHoldsEveryPositionOnce) {
  Random random;
  for (int n : {0, 1, 2, 50}) {
    std::vector<int> perm = random.Permutation(n);
    std::vector<int> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    std::sort(perm.begin(), perm.end());
    EXPECT_EQ(perm, expected) << n;
  }
}

TEST(RandomTest, PermutationsAreNotAllTheIdentity) {
  // A run of 20 identity permutations of 10 elements would mean no shuffling at all.
  Random random;
  std::vector<int> identity(10);
  std::iota(identity.begin(), identity.end(), 0);
  bool shuffled = false;
  for (int k = 0; k < 20 && !shuffled; ++k) shuffled = random.Permutation(10) != identity;
  EXPECT_TRUE(shuffled);
}

TEST(RandomTest, DrawsStayInRangeAndReachBothEnds) {
  Random random;
  std::vector<int> seen(5, 0);
  for (int k = 0; k < 2000; ++k) {
    int v = random.Int(5);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 5);
    ++seen[v];
    double r = random.Real();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
  EXPECT_THAT(seen, ::testing::Each(::testing::Gt(0)));
  EXPECT_EQ(random.Int(1), 0);
}

}  // namespace
}  // namespace base
