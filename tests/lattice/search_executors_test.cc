#include "lattice/search_executors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "editions.h"
#include "lattice/gain_fixture.h"

namespace lattice {
namespace {

using fixture::NewGain;
using fixture::Quietly;
using fixture::RandomRoot;
using ::testing::IsEmpty;
using ::testing::SizeIs;

SearchSettings Settings() { return {.time_limit = std::chrono::hours(1), .parallelism = 3}; }

template <typename E>
class NewWalkerTest : public ::testing::Test {};
TYPED_TEST_SUITE(NewWalkerTest, Editions, EditionNames);

TYPED_TEST(NewWalkerTest, FollowsTheWalkerType) {
  using E = TypeParam;
  struct Case {
    int type;
    bool dfs, best_first, beam;
  };
  const Case cases[] = {
      {0, true, false, false}, {1, false, false, false}, {2, false, true, false},
      {3, false, false, true}, {7, true, false, false},  {-1, true, false, false},
  };
  for (const Case& c : cases) {
    SearchSettings settings = Settings();
    settings.walker_type = c.type;
    settings.beam_width = 5;
    std::unique_ptr<Walker<E>> w = NewWalker<E>(settings);
    SCOPED_TRACE(c.type);
    ASSERT_EQ(dynamic_cast<DFS<E>*>(w.get()) != nullptr, c.dfs);
    if (c.dfs) continue;
    const auto& bfs = dynamic_cast<const GeneralBFS<E>&>(*w);
    EXPECT_EQ(bfs.best_first, c.best_first);
    EXPECT_EQ(bfs.beam_search, c.beam);
    EXPECT_EQ(bfs.beam_width, c.beam ? 5 : 0);
    EXPECT_EQ(bfs.parallelism, 0);
  }
}

template <typename E>
class WarmTest : public ::testing::Test {};
TYPED_TEST_SUITE(WarmTest, Editions, EditionNames);

TYPED_TEST(WarmTest, SkipsStartsWithMissingFeatures) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({}, 11);
  const auto scores = fixture::BruteForce(root, 2);
  const int a = root->feature_ids[0], b = root->feature_ids[1];
  struct Case {
    WarmStarts starts;
    std::vector<ItemsetState> kept;
  };
  const Case cases[] = {
      {{{a, 9999}}, {}},                   // a missing id: skipped silently
      {{{9999}, {b, a}}, {{b, a}}},        // the usable start is still scored
      {WarmStarts{ItemsetState{}}, {{}}},  // the empty itemset is always usable
  };
  for (const Case& c : cases) {
    std::unique_ptr<TopKSearcher<E>> searcher = NewSearcher<E>(Settings(), NewGain<E>());
    const auto found = Quietly([&] {
      Warm(*searcher, root, c.starts);
      return searcher->Candidates();
    });
    ASSERT_THAT(found, SizeIs(c.kept.size()));
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i]->state, c.kept[i]);
      EXPECT_EQ(found[i]->score, scores.at(fixture::Sorted(c.kept[i])));
    }
  }
}

template <typename E>
class ExecDFSTest : public ::testing::Test {};
TYPED_TEST_SUITE(ExecDFSTest, Editions, EditionNames);

TYPED_TEST(ExecDFSTest, FindsTheBestItemset) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({}, 12);
  const double best = fixture::TopScores(fixture::BruteForce(root, 3), 1)[0];
  for (bool parallel : {false, true}) {
    for (const WarmStarts& warms : {WarmStarts{}, WarmStarts{{root->feature_ids[2]}}}) {
      const auto found =
          Quietly([&] { return ExecDFS<E>(Settings(), root, NewGain<E>(), warms, parallel); });
      ASSERT_THAT(found, SizeIs(1));
      EXPECT_EQ(found[0]->score, best) << parallel << " " << warms.size();
    }
  }
}

template <typename E>
class ExecBeamSearchTest : public ::testing::Test {};
TYPED_TEST_SUITE(ExecBeamSearchTest, Editions, EditionNames);

TYPED_TEST(ExecBeamSearchTest, ReturnsOneTrueCandidate) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({}, 13);
  const auto scores = fixture::BruteForce(root, 3);
  const auto found =
      Quietly([&] { return ExecBeamSearch<E>(Settings(), root, NewGain<E>(), 2, {}); });
  ASSERT_THAT(found, SizeIs(1));
  EXPECT_EQ(found[0]->score, scores.at(fixture::Sorted(found[0]->state)));
}

template <typename E>
class ExecSearchTest : public ::testing::Test {};
TYPED_TEST_SUITE(ExecSearchTest, Editions, EditionNames);

TYPED_TEST(ExecSearchTest, ParallelWithoutChildrenKeepsOnlyWarmStarts) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({.num_features = 0}, 14);
  for (bool warmed : {false, true}) {
    std::unique_ptr<TopKSearcher<E>> searcher = NewSearcher<E>(Settings(), NewGain<E>());
    const auto found = Quietly([&] {
      if (warmed) Warm(*searcher, root, WarmStarts{ItemsetState{}});
      return ExecSearch<E>(Settings(), root, *searcher, DFS<E>(), /*parallel=*/true);
    });
    // The search itself warms the root: with one slot, an equal score never replaces the
    // candidate already kept.
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_EQ(found[0]->source, "Warm");
    EXPECT_THAT(found[0]->state, IsEmpty());
  }
}

}  // namespace
}  // namespace lattice
