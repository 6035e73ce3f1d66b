/*
 * Feeds hand-made candidates to a BoundedMinHeap and checks which ones it keeps, what Minimum and
 * Sorted then report, and what reaches stderr. Cand builds a candidate, Offer pushes a list in
 * order while capturing the log, and Scores reduces the sorted result to numbers. The typed tests
 * run once per edition. The concurrent test calls PushPop from its own threads and so captures
 * stderr around all of them.
 */
#include "lattice/top_k_heap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editions.h"

namespace lattice {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// What Minimum reports while slots are free; every finite score lies above it.
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();
template <Edition E>
const std::string kMarker(E::kHeapMarker);

// Uses the itemset as both state and solution and leaves the visit key at its default, so a test
// about tie order has to set the key itself.
template <Edition E>
CandidatePtr<E> Cand(double score, ItemsetState state = {}, std::string source = "DFS") {
  auto c = std::make_shared<Candidate<E>>();
  c->score = score;
  c->state = state;
  c->solution = state;
  c->source = std::move(source);
  return c;
}

template <Edition E>
std::vector<double> Scores(const std::vector<CandidatePtr<E>>& cs) {
  std::vector<double> out;
  for (const CandidatePtr<E>& c : cs) out.push_back(c->score);
  return out;
}

// Offers the candidates in order and returns what the log received.
template <Edition E>
std::string Offer(BoundedMinHeap<E>& heap, const std::vector<CandidatePtr<E>>& cs) {
  // gtest allows one stderr capture at a time, so each one is closed here before the next Offer
  // can start.
  testing::internal::CaptureStderr();
  for (const CandidatePtr<E>& c : cs) heap.PushPop(c);
  return testing::internal::GetCapturedStderr();
}

template <typename E>
class BoundedMinHeapTest : public ::testing::Test {};
TYPED_TEST_SUITE(BoundedMinHeapTest, Editions, EditionNames);

TYPED_TEST(BoundedMinHeapTest, OneSlotKeepsFirstThenStrictlyHigher) {
  using E = TypeParam;
  BoundedMinHeap<E> heap(1);
  CandidatePtr<E> first = Cand<E>(2, {1});
  // Each candidate has its own itemset, so the log shows which offers were accepted.
  std::string log = Offer(heap, {first, Cand<E>(2, {2}), Cand<E>(1, {3})});
  // Equal and lower scores neither replace the kept candidate nor log.
  ASSERT_EQ(heap.Sorted().size(), 1u);
  // Compares pointers: the very object offered first must survive, not one that merely scores the
  // same.
  EXPECT_EQ(heap.Sorted()[0], first);
  EXPECT_EQ(heap.Minimum(), 2);
  EXPECT_THAT(log, HasSubstr("[1]"));
  EXPECT_THAT(log, Not(HasSubstr("[2]")));
  EXPECT_THAT(log, Not(HasSubstr("[3]")));

  // The minimum is still 2, so 1.23456 is refused and its rounded form 1.2346 must not appear,
  // while 2.5 replaces the kept candidate.
  log = Offer(heap, {Cand<E>(1.23456, {3, 17}, "BFS"), Cand<E>(2.5, {3, 17})});
  EXPECT_EQ(heap.Sorted()[0]->score, 2.5);
  EXPECT_THAT(log, Not(HasSubstr("1.2346")));
  EXPECT_THAT(log,
              HasSubstr(kMarker<E> + " [DFS] Found itemset with higher score 2.5000: [3 17]\n"));
}

TYPED_TEST(BoundedMinHeapTest, LogLineFormat) {
  using E = TypeParam;
  BoundedMinHeap<E> heap(1);
  const std::string log = Offer(heap, {Cand<E>(1.23456, {3, 17, 4}, "Warm")});
  // Date and time prefix, then the marker line with four decimals (rounded).
  EXPECT_THAT(log, ::testing::MatchesRegex(
                       "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " + kMarker<E> +
                       " \\[Warm\\] Found itemset with higher score 1\\.2346: \\[3 17 4\\]\n"));
}

TYPED_TEST(BoundedMinHeapTest, NotFullAcceptsEverythingAndHasNoMinimum) {
  using E = TypeParam;
  BoundedMinHeap<E> heap(3);
  EXPECT_EQ(heap.Minimum(), kMinusInf);
  const std::string log = Offer(heap, {Cand<E>(5, {1}), Cand<E>(-7, {2})});
  EXPECT_EQ(heap.Minimum(), kMinusInf);
  EXPECT_THAT(log, HasSubstr("[1]"));
  EXPECT_THAT(log, HasSubstr("[2]"));
  // The third offer fills the heap with 5, -7 and 3, and only now does Minimum become a real
  // score.
  Offer(heap, {Cand<E>(3, {3})});
  EXPECT_EQ(heap.Minimum(), -7);
}

TYPED_TEST(BoundedMinHeapTest, FullHeapRefusesScoreEqualToMinimum) {
  using E = TypeParam;
  BoundedMinHeap<E> heap(2);
  Offer(heap, {Cand<E>(4), Cand<E>(6)});
  const std::string log = Offer(heap, {Cand<E>(4, {9})});
  EXPECT_THAT(log, Not(HasSubstr("[9]")));
  EXPECT_THAT(Scores(heap.Sorted()), ElementsAre(6, 4));
  // 5 beats the minimum 4 and evicts it, leaving 6 and 5.
  Offer(heap, {Cand<E>(5)});
  EXPECT_THAT(Scores(heap.Sorted()), ElementsAre(6, 5));
}

TYPED_TEST(BoundedMinHeapTest, SortedLeavesTheHeapUsable) {
  using E = TypeParam;
  // Taking the sorted candidates mid-search must not break the heap order of a K > 1 heap.
  BoundedMinHeap<E> heap(3);
  Offer(heap, {Cand<E>(1), Cand<E>(2), Cand<E>(3)});
  EXPECT_THAT(Scores(heap.Sorted()), ElementsAre(3, 2, 1));
  EXPECT_EQ(heap.Minimum(), 1);
  // 4 must evict 1. Had Sorted left the storage in descending order, the wrong candidate could be
  // taken for the minimum.
  Offer(heap, {Cand<E>(4)});
  EXPECT_EQ(heap.Minimum(), 2);
  EXPECT_THAT(Scores(heap.Sorted()), ElementsAre(4, 3, 2));
}

TYPED_TEST(BoundedMinHeapTest, CapacityBelowOneKeepsOne) {
  using E = TypeParam;
  BoundedMinHeap<E> heap(0);
  EXPECT_EQ(heap.n, 1);
  Offer(heap, {Cand<E>(1), Cand<E>(3)});
  EXPECT_EQ(heap.Minimum(), 3);
}

TYPED_TEST(BoundedMinHeapTest, ConcurrentOffersKeepTheBest) {
  using E = TypeParam;
  constexpr int kThreads = 4, kPerThread = 500, kK = 7;
  std::vector<double> all;
  std::vector<std::vector<CandidatePtr<E>>> offers(kThreads);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> score(0, 100000);
  for (auto& list : offers) {
    for (int i = 0; i < kPerThread; ++i) {
      // Candidates are built before any thread starts, so the threads share only the heap.
      list.push_back(Cand<E>(score(rng)));
      all.push_back(list.back()->score);
    }
  }
  BoundedMinHeap<E> heap(kK);
  testing::internal::CaptureStderr();
  {
    // Each jthread joins on destruction, so the closing brace waits for all offers before the log
    // and the heap are read.
    std::vector<std::jthread> threads;
    for (auto& list : offers) {
      threads.emplace_back([&heap, &list] {
        for (const CandidatePtr<E>& c : list) heap.PushPop(c);
      });
    }
  }
  testing::internal::GetCapturedStderr();
  std::sort(all.begin(), all.end(), std::greater<>());
  all.resize(kK);
  // Compares scores only, since equal random scores may come from different candidates.
  EXPECT_EQ(Scores(heap.Sorted()), all);
}

// Equal scores rank by visit key, so the kept candidates and their order are the same in
// whatever order the offers arrive (as they do from several threads).
TYPED_TEST(BoundedMinHeapTest, EqualScoresRankByVisitKeyWhateverTheOfferOrder) {
  using E = TypeParam;
  std::vector<CandidatePtr<E>> offers;
  for (const VisitKey& key : std::vector<VisitKey>{{1, 3}, {1, 2}, {0, 0}, {1, 1, 4}, {1}}) {
    // Four candidates score 5 and compete for three slots; {1} scores 3 and always drops out, as
    // does {1, 3}, the last key among the ties.
    offers.push_back(Cand<E>(key.size() == 1 ? 3 : 5, key));
    offers.back()->key = key;
  }
  // Must start ascending for next_permutation to go through all 120 orders.
  std::vector<int> order = {0, 1, 2, 3, 4};
  do {
    BoundedMinHeap<E> heap(3);
    std::vector<CandidatePtr<E>> shuffled;
    for (int i : order) shuffled.push_back(offers[i]);
    Offer(heap, shuffled);
    std::vector<VisitKey> kept;
    for (const CandidatePtr<E>& c : heap.Sorted()) kept.push_back(c->key);
    EXPECT_THAT(kept, ElementsAre(VisitKey{0, 0}, VisitKey{1, 1, 4}, VisitKey{1, 2}));
    // A subtree whose bound only ties the minimum is cut when it comes later in the visiting
    // order, and kept when it comes earlier.
    EXPECT_TRUE(heap.Excludes(5, {1, 2, 0}));
    // The minimum is the candidate with score 5 and key {1, 2}: {1, 2, 0} extends that key and
    // follows it, {1, 1, 9} precedes it.
    EXPECT_FALSE(heap.Excludes(5, {1, 1, 9}));
  } while (std::next_permutation(order.begin(), order.end()));
}

}  // namespace
}  // namespace lattice
