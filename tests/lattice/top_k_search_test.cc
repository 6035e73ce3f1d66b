#include "lattice/top_k_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editions.h"
#include "lattice/breadth_first.h"
#include "lattice/depth_first.h"
#include "lattice/gain_fixture.h"

namespace lattice {
namespace {

using fixture::Gain;
using fixture::GainOptions;
using fixture::MakeGain;
using fixture::Quietly;
using fixture::RandomRoot;
using fixture::RandomTable;
using fixture::Sorted;
using fixture::VisitLog;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

constexpr std::chrono::nanoseconds kNoLimit = std::chrono::hours(1);

template <Edition E>
SearchConfig<E> Config(ObjectivePtr<E> obj, int k = 1, std::chrono::nanoseconds limit = kNoLimit) {
  SearchConfig<E> c;
  c.obj = std::move(obj);
  c.k = k;
  c.time_limit = limit;
  return c;
}

template <Edition E>
DatasetEnvironment<E> EnvOf(const DatasetPtr<E>& d) {
  return DatasetEnvironment<E>::Cheapest(d);
}

// Offers the itemset's node of root to the searcher, as the learner warms its searches.
template <Edition E>
void WarmWith(TopKSearcher<E>& searcher, const DatasetPtr<E>& root, const ItemsetState& itemset) {
  DatasetCondition<E> cond;
  cond.suffix_indices = root->FeatureIdsToIndices(itemset);
  cond.without_children = true;
  searcher.Warm(DatasetEnvironment<E>::Of(root->Conditioned(&cond)), itemset);
}

enum class Kind { kDFS, kBreadthFirst, kBestFirst };

template <Edition E>
std::unique_ptr<Walker<E>> MakeWalker(Kind kind) {
  switch (kind) {
    case Kind::kDFS:
      return std::make_unique<DFS<E>>();
    case Kind::kBreadthFirst:
      return std::make_unique<GeneralBreadthFirst<E>>(MakeBreadthFirst<E>());
    case Kind::kBestFirst:
      return std::make_unique<GeneralBreadthFirst<E>>(MakeBestFirst<E>());
  }
  return nullptr;
}

// Every exact walker, serial or parallel, with or without warm starts, finds the K best
// scores that enumerating the whole lattice finds, and reports each itemset's true score.
template <typename E>
class TopKSearcherTest : public ::testing::Test {};
TYPED_TEST_SUITE(TopKSearcherTest, Editions, EditionNames);

TYPED_TEST(TopKSearcherTest, ExactWalkersMatchBruteForce) {
  using E = TypeParam;
  const RandomTable table;
  for (unsigned seed : {1u, 2u}) {
    const DatasetPtr<E> root = RandomRoot<E>(table, seed);
    const auto scores = fixture::BruteForce(root, 3);
    const ItemsetState best = [&] {
      auto it = std::max_element(scores.begin(), scores.end(),
                                 [](auto& a, auto& b) { return a.second < b.second; });
      return it->first;
    }();
    const std::vector<ItemsetState> warm_choices[] = {{}, {best}, {{root->feature_ids()[3]}, {}}};
    for (Kind kind : {Kind::kDFS, Kind::kBreadthFirst, Kind::kBestFirst}) {
      for (int k : {1, 3}) {
        for (int parallelism : {-1, 0, 3}) {  // -1: serial Search
          for (const auto& warms : warm_choices) {
            // The heap does not merge equal itemsets, so a warm start the walk meets again
            // is kept twice when there is room: warm only one-slot searches, as the
            // learner does.
            if (k > 1 && !warms.empty()) continue;
            TopKSearcher<E> searcher(Config<E>(MakeGain<E>(), k));
            const std::unique_ptr<Walker<E>> walker = MakeWalker<E>(kind);
            auto found = Quietly([&] {
              for (const ItemsetState& w : warms) WarmWith(searcher, root, w);
              return parallelism < 0
                         ? searcher.Search(EnvOf(root), {}, *walker)
                         : searcher.ParallelSearch(EnvOf(root), {}, *walker, parallelism);
            });
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << " walker " << static_cast<int>(kind) << " k " << k
                         << " parallelism " << parallelism << " warms " << warms.size());
            std::vector<double> got;
            std::set<ItemsetState> itemsets;
            for (const CandidatePtr<E>& c : found) {
              got.push_back(c->score);
              EXPECT_EQ(c->solution, c->state);
              ASSERT_TRUE(scores.contains(Sorted(c->state)));
              EXPECT_EQ(c->score, scores.at(Sorted(c->state)));
              itemsets.insert(Sorted(c->state));
            }
            EXPECT_EQ(got, fixture::TopScores(scores, k));
            EXPECT_EQ(itemsets.size(), found.size());
          }
        }
      }
    }
  }
}

TYPED_TEST(TopKSearcherTest, BeamSearchOffersTrueScores) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({}, 5);
  const auto scores = fixture::BruteForce(root, 3);
  for (int width : {1, 2, 8}) {
    for (bool parallel : {false, true}) {
      TopKSearcher<E> searcher(Config<E>(MakeGain<E>(), 2));
      const GeneralBreadthFirst<E> beam = MakeBeamSearch<E>(width);
      auto found = Quietly([&] {
        return parallel ? searcher.ParallelSearch(EnvOf(root), {}, beam, 2)
                        : searcher.Search(EnvOf(root), {}, beam);
      });
      ASSERT_THAT(found, SizeIs(2));
      for (const CandidatePtr<E>& c : found) EXPECT_EQ(c->score, scores.at(Sorted(c->state)));
      // The root is offered first, so nothing worse than it can be the best.
      EXPECT_GE(found[0]->score, scores.at({}));
    }
  }
}

TYPED_TEST(TopKSearcherTest, TimeLimitZero) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({}, 3);
  const auto scores = fixture::BruteForce(root, 3);
  const ItemsetState warm = {root->feature_ids()[0]};

  {  // Depth-first: nothing beyond the warm start, in both editions.
    auto log = std::make_shared<VisitLog<E>>();
    TopKSearcher<E> searcher(Config<E>(MakeGain<E>({.log = log}), 1, std::chrono::nanoseconds(0)));
    auto found = Quietly([&] {
      WarmWith(searcher, root, warm);
      return searcher.Search(EnvOf(root), {}, DFS<E>());
    });
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_EQ(found[0]->source, "Warm");
    EXPECT_EQ(found[0]->state, warm);
    EXPECT_THAT(log->States(), IsEmpty());
  }
  {  // Breadth-first: the root is offered, then the walk stops before the first wave.
    auto log = std::make_shared<VisitLog<E>>();
    TopKSearcher<E> searcher(Config<E>(MakeGain<E>({.log = log}), 1, std::chrono::nanoseconds(0)));
    auto found = Quietly([&] { return searcher.Search(EnvOf(root), {}, MakeBreadthFirst<E>()); });
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_EQ(found[0]->source, "BFS");
    EXPECT_THAT(found[0]->state, IsEmpty());
    EXPECT_THAT(log->States(), ElementsAre(ItemsetState{}));
  }
}

// With every bound switched off, the walk's shape is fixed by the pruning degree alone:
// each node expands exactly its first two children, in child order.
TYPED_TEST(TopKSearcherTest, PruningDegreeTwo) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({.num_features = 40, .density = 0.9}, 4);
  for (Kind kind : {Kind::kDFS, Kind::kBreadthFirst}) {
    auto log = std::make_shared<VisitLog<E>>();
    SearchConfig<E> config = Config<E>(MakeGain<E>({.max_depth = 3, .bounds = false, .log = log}));
    config.prune = true;
    config.pruning_degree = 2;
    TopKSearcher<E> searcher(config);
    Quietly([&] { return searcher.Search(EnvOf(root), {}, *MakeWalker<E>(kind)); });

    const auto visits = log->Visits();
    EXPECT_THAT(visits, SizeIs(1 + 2 + 4 + 8));
    std::set<ItemsetState> visited;
    for (const auto& [env, state] : visits) visited.insert(state);
    for (const auto& [env, state] : visits) {
      if (state.size() == 3 || env.HasLeaves()) continue;
      std::set<ItemsetState> children, expected;
      for (const ItemsetState& s : visited) {
        if (s.size() == state.size() + 1 && std::equal(state.begin(), state.end(), s.begin())) {
          children.insert(s);
        }
      }
      for (int i = 0; i < 2; ++i) {
        ItemsetState s = state;
        s.push_back(env.dataset()->feature_ids()[i]);
        expected.insert(s);
      }
      EXPECT_EQ(children, expected) << "walker " << static_cast<int>(kind);
    }
  }
}

// Threads that share out the root's children stop at the pruning degree too, so a pruned
// search reaches the same itemsets with any number of threads.
TYPED_TEST(TopKSearcherTest, PruningDegreeHoldsAtTheRootOfAParallelSearch) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({.num_features = 40, .density = 0.9}, 4);
  const auto itemsets_reached = [&](int parallelism) {
    auto log = std::make_shared<VisitLog<E>>();
    SearchConfig<E> config = Config<E>(MakeGain<E>({.max_depth = 3, .bounds = false, .log = log}));
    config.prune = true;
    config.pruning_degree = 2;
    TopKSearcher<E> searcher(config);
    Quietly([&] {
      return parallelism == 1 ? searcher.Search(EnvOf(root), {}, DFS<E>())
                              : searcher.ParallelSearch(EnvOf(root), {}, DFS<E>(), parallelism);
    });
    std::set<ItemsetState> reached;
    for (const ItemsetState& s : log->States()) {
      if (!s.empty()) reached.insert(s);
    }
    return reached;
  };
  const std::set<ItemsetState> one_thread = itemsets_reached(1);
  EXPECT_THAT(one_thread, SizeIs(2 + 4 + 8));
  for (int parallelism : {2, 3, 8}) {
    EXPECT_EQ(itemsets_reached(parallelism), one_thread) << parallelism << " threads";
  }
}

TYPED_TEST(TopKSearcherTest, UpperBoundEqualToMinimumIsNotExpanded) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({}, 6);
  for (Kind kind : {Kind::kDFS, Kind::kBreadthFirst, Kind::kBestFirst}) {
    if (!E::kBoundedWalk && kind == Kind::kDFS) continue;  // that walk has no bound prune
    auto log = std::make_shared<VisitLog<E>>();
    TopKSearcher<E> searcher(Config<E>(MakeGain<E>({.bound_is_score = true, .log = log})));
    auto found = Quietly([&] { return searcher.Search(EnvOf(root), {}, *MakeWalker<E>(kind)); });
    EXPECT_THAT(log->States(), ElementsAre(ItemsetState{})) << static_cast<int>(kind);
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_THAT(found[0]->state, IsEmpty());
  }
}

// A node is cut only when no descendant could enter the full heap: one whose bound ties the
// minimum still could when it comes first in the visiting order, however many threads walk
// (another thread may have found the minimum later in that order before this node is seen).
TYPED_TEST(TopKSearcherTest, BoundTyingTheMinimumCutsOnlyNodesVisitedAfterIt) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({}, 3);
  TopKSearcher<E> searcher(Config<E>(MakeGain<E>({})));
  auto minimum = std::make_shared<Candidate<E>>();
  minimum->score = 5;
  minimum->key = {1, 7};
  SearchContext<E> ctx = searcher.MakeContext(EnvOf(root), {}, SearchClock::time_point::max(), 2);
  Quietly([&] { return (ctx.heap->PushPop(minimum), 0); });
  struct Case {
    VisitKey key;
    double bound;
    bool outranked;
  };
  for (const Case& c : std::vector<Case>{
           {{1, 2}, 5, false},  // a descendant at 5 would precede the minimum and replace it
           {{1, 8}, 5, true},   // a descendant at 5 would follow it
           {{1, 2}, 4.5, true},
           {{1, 8}, 5.5, false},
       }) {
    ctx.key = c.key;
    EXPECT_EQ(ctx.Outranked(c.bound), c.outranked) << c.key[1] << " " << c.bound;
  }
}

TYPED_TEST(TopKSearcherTest, ParallelSearchWithoutChildrenKeepsTheWarmedRoot) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({.num_features = 0}, 1);
  ASSERT_EQ(root->NumChild(), 0);
  for (Kind kind : {Kind::kDFS, Kind::kBreadthFirst}) {
    auto log = std::make_shared<VisitLog<E>>();
    TopKSearcher<E> searcher(Config<E>(MakeGain<E>({.log = log})));
    auto found = Quietly([&] {
      return searcher.ParallelSearch(EnvOf(root), {}, *MakeWalker<E>(kind), /*parallelism=*/0);
    });
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_EQ(found[0]->source, "Warm");
    EXPECT_THAT(found[0]->state, IsEmpty());
    EXPECT_THAT(log->States(), IsEmpty());  // the walker never ran
  }
}

TYPED_TEST(TopKSearcherTest, ParallelBeamOfWidthOneWalksOneRootChild) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({.num_features = 40}, 2);
  auto log = std::make_shared<VisitLog<E>>();
  TopKSearcher<E> searcher(Config<E>(MakeGain<E>({.bounds = false, .log = log})));
  Quietly([&] { return searcher.ParallelSearch(EnvOf(root), {}, MakeBeamSearch<E>(1), 4); });
  const auto states = log->States();
  ASSERT_THAT(states, Not(IsEmpty()));
  for (const ItemsetState& s : states) {
    ASSERT_THAT(s, Not(IsEmpty()));
    EXPECT_EQ(s[0], root->feature_ids()[0]);
  }
}

TYPED_TEST(TopKSearcherTest, WarmOffersTheNodeAsWarm) {
  using E = TypeParam;
  const DatasetPtr<E> root = RandomRoot<E>({}, 8);
  const auto scores = fixture::BruteForce(root, 2);
  const ItemsetState itemset = {root->feature_ids()[2], root->feature_ids()[0]};
  TopKSearcher<E> searcher(Config<E>(MakeGain<E>()));
  Quietly([&] {
    WarmWith(searcher, root, itemset);
    return searcher.Candidates();
  });
  const auto found = searcher.Candidates();
  ASSERT_THAT(found, SizeIs(1));
  EXPECT_EQ(found[0]->source, "Warm");
  EXPECT_EQ(found[0]->state, itemset);
  EXPECT_EQ(found[0]->score, scores.at(Sorted(itemset)));
}

}  // namespace
}  // namespace lattice
