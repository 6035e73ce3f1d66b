/*
 * Checks the ordering of scores, the sorting of scored indices built on it, and list copying with
 * an append. ScoreLess must be a strict weak order even with NaN present, because std::sort has
 * undefined behaviour otherwise. The first test proves that on a small set of special values, and
 * the later ones sort real lists both ways and check that scores and indices stay together.
 */
#include "base/scores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace base {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Pulls the scores out in list order. Comparing the result with == suits lists without NaN, since
// NaN never equals itself.
std::vector<double> ScoresOf(const ScoredIndices& s) {
  std::vector<double> out;
  for (const ScoredIdx& e : s) out.push_back(e.score);
  return out;
}

TEST(ScoreOrderTest, IsAStrictWeakOrderWithNaNBelowEveryNumber) {
  const double values[] = {kNaN, -kInf, -1.5, -0.0, 0.0, 2.0, kInf};
  for (double a : values) {
    EXPECT_FALSE(ScoreLess(a, a)) << a;  // irreflexive, NaN included
    for (double b : values) {
      EXPECT_FALSE(ScoreLess(a, b) && ScoreLess(b, a)) << a << " " << b;  // asymmetric
      // Greater must be the exact mirror of less, so that the descending order has the same
      // properties.
      EXPECT_EQ(ScoreGreater(a, b), ScoreLess(b, a));
      for (double c : values) {
        // transitive
        if (ScoreLess(a, b) && ScoreLess(b, c)) {
          EXPECT_TRUE(ScoreLess(a, c));
        }
      }
    }
  }
  EXPECT_TRUE(ScoreLess(kNaN, -kInf));
  EXPECT_FALSE(ScoreLess(kNaN, kNaN));
  EXPECT_FALSE(ScoreLess(-0.0, 0.0));  // the two zeros are equivalent
  EXPECT_TRUE(ScoreGreater(-kInf, kNaN));
}

TEST(ScoredIndicesTest, SortAndSortDescOrderByScore) {
  ScoredIndices s{{0, 3}, {1, -1}, {2, 7.5}, {3, 0}};
  Sort(s);
  EXPECT_EQ(ScoresOf(s), (std::vector<double>{-1, 0, 3, 7.5}));
  EXPECT_EQ(s.front().idx, 1);  // indices travel with their scores
  SortDesc(s);
  EXPECT_EQ(ScoresOf(s), (std::vector<double>{7.5, 3, 0, -1}));
  EXPECT_EQ(s.front().idx, 2);
}

TEST(ScoredIndicesTest, SortsManyEntriesWithNaNScores) {
  // With a plain `<` a few hundred entries with NaNs among them are enough for std::sort's
  // unguarded insertion step to run past the range.
  ScoredIndices s;
  for (int i = 0; i < 400; ++i) {
    // Every seventh entry, from 0 to 399, is NaN: 58 in total. The others lie between -50 and 50,
    // for example i = 3 gives 111 % 101 - 50 = -40, and with 101 possible values for 342 entries
    // there are many ties.
    double score = (i % 7 == 0) ? kNaN : static_cast<double>((i * 37) % 101) - 50;
    s.push_back({i, score});
  }
  const size_t num_na_n =
      std::count_if(s.begin(), s.end(), [](auto& e) { return std::isnan(e.score); });
  auto numbers = [](const ScoredIndices& v) {
    std::vector<double> out;
    for (const ScoredIdx& e : v) {
      if (!std::isnan(e.score)) out.push_back(e.score);
    }
    return out;
  };

  Sort(s);
  ASSERT_EQ(s.size(), 400u);
  // NaN ranks lowest, so the NaNs fill the front. They are filtered out before std::is_sorted,
  // whose plain < cannot order them.
  for (size_t k = 0; k < num_na_n; ++k) EXPECT_TRUE(std::isnan(s[k].score)) << k;
  std::vector<double> ascending = numbers(s);
  EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));

  SortDesc(s);
  ASSERT_EQ(s.size(), 400u);
  for (size_t k = s.size() - num_na_n; k < s.size(); ++k) EXPECT_TRUE(std::isnan(s[k].score)) << k;
  std::vector<double> descending = numbers(s);
  // Ascending when read from the back means descending from the front.
  EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));

  std::vector<int> idx;
  for (const ScoredIdx& e : s) idx.push_back(e.idx);
  std::sort(idx.begin(), idx.end());
  for (int i = 0; i < 400; ++i) ASSERT_EQ(idx[i], i);  // nothing lost or duplicated
}

TEST(CopyAppendTest, NewListWithExactCapacity) {
  const std::vector<int> prefix{1, 2};
  const std::vector<int> none;
  std::vector<int> copy = CopyAppend(prefix, none);
  EXPECT_EQ(copy, prefix);
  copy[0] = 99;
  EXPECT_EQ(prefix, (std::vector<int>{1, 2}));  // the input is not shared

  std::vector<int> both = CopyAppend(prefix, std::vector<int>{5, 6, 7});
  EXPECT_EQ(both, (std::vector<int>{1, 2, 5, 6, 7}));
  // 2 + 3 elements with no spare room.
  EXPECT_EQ(both.capacity(), 5u);
  EXPECT_TRUE(CopyAppend(none, none).empty());
}

}  // namespace
}  // namespace base
