#include "lattice/search_executors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <vector>

#include "editions.h"
#include "lattice/breadth_first.h"
#include "lattice/depth_first.h"
#include "lattice/gain_fixture.h"

namespace lattice {
namespace {

using fixture::MakeGain;
using fixture::Quietly;
using fixture::RandomRoot;
using ::testing::IsEmpty;
using ::testing::SizeIs;

SearchSettings Settings() { return {.time_limit = std::chrono::hours(1), .parallelism = 3}; }

template <typename E>
class MakeWalkerTest : public ::testing::Test {};
TYPED_TEST_SUITE(MakeWalkerTest, Editions, EditionNames);

// The breadth-first family expands one node at a time whatever the settings' threads: the
// exact walks get their threads from the root's children, the beam walks on one thread.
TYPED_TEST(MakeWalkerTest, FollowsTheWalk) {
  using E = TypeParam;
  struct Case {
    Walk walk;
    bool dfs, best_first, beam;
  };
  const Case cases[] = {
      {Walk::kDepthFirst, true, false, false},
      {Walk::kBreadthFirst, false, false, false},
      {Walk::kBestFirst, false, true, false},
      {Walk::kBeam, false, false, true},
  };
  for (const Case& c : cases) {
    SearchSettings settings = Settings();
    settings.walk = c.walk;
    settings.beam_width = 5;
    std::unique_ptr<Walker<E>> w = MakeWalker<E>(settings);
    SCOPED_TRACE(static_cast<int>(c.walk));
    ASSERT_EQ(dynamic_cast<DFS<E>*>(w.get()) != nullptr, c.dfs);
    if (c.dfs) continue;
    const auto& bfs = dynamic_cast<const GeneralBreadthFirst<E>&>(*w);
    EXPECT_EQ(bfs.best_first, c.best_first);
    EXPECT_EQ(bfs.beam_search, c.beam);
    EXPECT_EQ(bfs.beam_width, c.beam ? 5 : 0);
    EXPECT_EQ(bfs.parallelism, 1);
  }
}

template <typename E>
class WarmTest : public ::testing::Test {};
TYPED_TEST_SUITE(WarmTest, Editions, EditionNames);

TYPED_TEST(WarmTest, SkipsStartsWithMissingFeatures) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({}, 11);
  const auto scores = fixture::BruteForce(root, 2);
  const int a = root->feature_ids()[0], b = root->feature_ids()[1];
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
    std::unique_ptr<TopKSearcher<E>> searcher = MakeSearcher<E>(Settings(), MakeGain<E>());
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
    for (const WarmStarts& warms : {WarmStarts{}, WarmStarts{{root->feature_ids()[2]}}}) {
      const auto found =
          Quietly([&] { return ExecDFS<E>(Settings(), root, MakeGain<E>(), warms, parallel); });
      ASSERT_THAT(found, SizeIs(1));
      EXPECT_EQ(found[0]->score, best) << parallel << " " << warms.size();
    }
  }
}

template <typename E>
class ExecSearchTest : public ::testing::Test {};
TYPED_TEST_SUITE(ExecSearchTest, Editions, EditionNames);

// Asked to run in parallel, a beam still walks from the root, on the caller's thread: one
// beam over every root child (a parallel search would give each worker a root child of its
// own, and the result would follow the number of threads).
TYPED_TEST(ExecSearchTest, ABeamWalksFromTheRootWhetherAskedForParallelOrNot) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({.num_features = 40}, 13);
  const auto scores = fixture::BruteForce(root, 3);
  SearchSettings settings = Settings();
  settings.walk = Walk::kBeam;
  settings.beam_width = 1;
  std::vector<ItemsetState> best;
  for (bool parallel : {false, true}) {
    auto log = std::make_shared<fixture::VisitLog<E>>();
    std::unique_ptr<TopKSearcher<E>> searcher =
        MakeSearcher<E>(settings, MakeGain<E>({.bounds = false, .log = log}));
    const auto found = Quietly([&] {
      return ExecSearch<E>(settings, root, *searcher, *MakeWalker<E>(settings), parallel);
    });
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_EQ(found[0]->score, scores.at(fixture::Sorted(found[0]->state)));
    best.push_back(found[0]->state);
    std::set<int> first_items;
    for (const ItemsetState& s : log->States()) {
      if (!s.empty()) first_items.insert(s[0]);
    }
    EXPECT_EQ(first_items.size(), root->feature_ids().size()) << "parallel " << parallel;
  }
  EXPECT_EQ(best[0], best[1]);
}

TYPED_TEST(ExecSearchTest, ParallelWithoutChildrenKeepsOnlyWarmStarts) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({.num_features = 0}, 14);
  for (bool warmed : {false, true}) {
    std::unique_ptr<TopKSearcher<E>> searcher = MakeSearcher<E>(Settings(), MakeGain<E>());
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
