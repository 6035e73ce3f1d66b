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

#include "base/edition.h"
#include "lattice/gain_fixture.h"

namespace lattice {
namespace {

using fixture::Gain;
using fixture::GainOptions;
using fixture::NewGain;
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

SearchConfig Config(ObjectivePtr obj, int k = 1, std::chrono::nanoseconds limit = kNoLimit) {
  SearchConfig c;
  c.obj = std::move(obj);
  c.k = k;
  c.time_limit = limit;
  return c;
}

DatasetEnvironment EnvOf(const DatasetPtr& d) {
  return DatasetEnvironment::NewDatasetEnvironment(d);
}

// Offers the itemset's node of root to the searcher, as the learner warms its searches.
void WarmWith(TopKSearcher& searcher, const DatasetPtr& root, const ItemsetState& itemset) {
  DatasetCondition cond;
  cond.suffix_indices = root->FIDsToIndices(itemset);
  cond.without_children = true;
  DatasetEnvironment env;
  env.dataset = root->Conditioned(&cond);
  searcher.Warm(env, itemset);
}

enum class Kind { kDFS, kBFS, kBestFirst };

std::unique_ptr<Walker> MakeWalker(Kind kind) {
  switch (kind) {
    case Kind::kDFS:
      return std::make_unique<DFS>();
    case Kind::kBFS:
      return std::make_unique<GeneralBFS>(NewBFS());
    case Kind::kBestFirst:
      return std::make_unique<GeneralBFS>(NewBestFirst());
  }
  return nullptr;
}

// Every exact walker, serial or parallel, with or without warm starts, finds the K best
// scores that enumerating the whole lattice finds, and reports each itemset's true score.
TEST(TopKSearcher, ExactWalkersMatchBruteForce) {
  const RandomTable table;
  for (unsigned seed : {1u, 2u}) {
    const DatasetPtr root = RandomRoot(table, seed);
    const auto scores = fixture::BruteForce(root, 3);
    const ItemsetState best = [&] {
      auto it = std::max_element(scores.begin(), scores.end(),
                                 [](auto& a, auto& b) { return a.second < b.second; });
      return it->first;
    }();
    const std::vector<ItemsetState> warmChoices[] = {{}, {best}, {{root->feature_ids[3]}, {}}};
    for (Kind kind : {Kind::kDFS, Kind::kBFS, Kind::kBestFirst}) {
      for (int k : {1, 3}) {
        for (int parallelism : {-1, 0, 3}) {  // -1: serial Search
          for (const auto& warms : warmChoices) {
            // The heap does not merge equal itemsets, so a warm start the walk meets again
            // is kept twice when there is room: warm only one-slot searches, as the
            // learner does.
            if (k > 1 && !warms.empty()) continue;
            TopKSearcher searcher(Config(NewGain(), k));
            const std::unique_ptr<Walker> walker = MakeWalker(kind);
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
            for (const CandidatePtr& c : found) {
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

TEST(TopKSearcher, BeamSearchOffersTrueScores) {
  const DatasetPtr root = RandomRoot({}, 5);
  const auto scores = fixture::BruteForce(root, 3);
  for (int width : {1, 2, 8}) {
    for (bool parallel : {false, true}) {
      TopKSearcher searcher(Config(NewGain(), 2));
      const GeneralBFS beam = NewBeamSearch(width);
      auto found = Quietly([&] {
        return parallel ? searcher.ParallelSearch(EnvOf(root), {}, beam, 2)
                        : searcher.Search(EnvOf(root), {}, beam);
      });
      ASSERT_THAT(found, SizeIs(2));
      for (const CandidatePtr& c : found) EXPECT_EQ(c->score, scores.at(Sorted(c->state)));
      // The root is offered first, so nothing worse than it can be the best.
      EXPECT_GE(found[0]->score, scores.at({}));
    }
  }
}

TEST(TopKSearcher, TimeLimitZero) {
  const DatasetPtr root = RandomRoot({}, 3);
  const auto scores = fixture::BruteForce(root, 3);
  const ItemsetState warm = {root->feature_ids[0]};

  {  // Depth-first: the coverage edition offers nothing beyond the warm start; the F1
     // edition's depth-first walk has no time checks and runs to the end.
    auto log = std::make_shared<VisitLog>();
    TopKSearcher searcher(Config(NewGain({.log = log}), 1, std::chrono::nanoseconds(0)));
    auto found = Quietly([&] {
      WarmWith(searcher, root, warm);
      return searcher.Search(EnvOf(root), {}, DFS());
    });
    ASSERT_THAT(found, SizeIs(1));
    if constexpr (base::kF1) {
      EXPECT_EQ(found[0]->score, fixture::TopScores(scores, 1)[0]);
    } else {
      EXPECT_EQ(found[0]->source, "Warm");
      EXPECT_EQ(found[0]->state, warm);
      EXPECT_THAT(log->States(), IsEmpty());
    }
  }
  {  // Breadth-first: the root is offered, then the walk stops before the first wave.
    auto log = std::make_shared<VisitLog>();
    TopKSearcher searcher(Config(NewGain({.log = log}), 1, std::chrono::nanoseconds(0)));
    auto found = Quietly([&] { return searcher.Search(EnvOf(root), {}, NewBFS()); });
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_EQ(found[0]->source, "BFS");
    EXPECT_THAT(found[0]->state, IsEmpty());
    EXPECT_THAT(log->States(), ElementsAre(ItemsetState{}));
  }
}

// With every bound switched off, the walk's shape is fixed by the pruning degree alone:
// each node expands exactly its first two children, in child order.
TEST(TopKSearcher, PruningDegreeTwo) {
  const DatasetPtr root = RandomRoot({.num_features = 40, .density = 0.9}, 4);
  for (Kind kind : {Kind::kDFS, Kind::kBFS}) {
    auto log = std::make_shared<VisitLog>();
    SearchConfig config = Config(NewGain({.max_depth = 3, .bounds = false, .log = log}));
    config.prune = true;
    config.pruning_degree = 2;
    TopKSearcher searcher(config);
    Quietly([&] { return searcher.Search(EnvOf(root), {}, *MakeWalker(kind)); });

    const auto visits = log->Visits();
    EXPECT_THAT(visits, SizeIs(1 + 2 + 4 + 8));
    std::set<ItemsetState> visited;
    for (const auto& [env, state] : visits) visited.insert(state);
    for (const auto& [env, state] : visits) {
      if (state.size() == 3 || env.Type() != 0) continue;
      std::set<ItemsetState> children, expected;
      for (const ItemsetState& s : visited) {
        if (s.size() == state.size() + 1 && std::equal(state.begin(), state.end(), s.begin())) {
          children.insert(s);
        }
      }
      for (int i = 0; i < 2; ++i) {
        ItemsetState s = state;
        s.push_back(env.dataset->feature_ids[i]);
        expected.insert(s);
      }
      EXPECT_EQ(children, expected) << "walker " << static_cast<int>(kind);
    }
  }
}

TEST(TopKSearcher, UpperBoundEqualToMinimumIsNotExpanded) {
  const DatasetPtr root = RandomRoot({}, 6);
  for (Kind kind : {Kind::kDFS, Kind::kBFS, Kind::kBestFirst}) {
    if (base::kF1 && kind == Kind::kDFS) continue;  // that walk has no bound prune
    auto log = std::make_shared<VisitLog>();
    TopKSearcher searcher(Config(NewGain({.bound_is_score = true, .log = log})));
    auto found = Quietly([&] { return searcher.Search(EnvOf(root), {}, *MakeWalker(kind)); });
    EXPECT_THAT(log->States(), ElementsAre(ItemsetState{})) << static_cast<int>(kind);
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_THAT(found[0]->state, IsEmpty());
  }
}

TEST(TopKSearcher, ParallelSearchWithoutChildrenKeepsTheWarmedRoot) {
  const DatasetPtr root = RandomRoot({.num_features = 0}, 1);
  ASSERT_EQ(root->NumChild(), 0);
  for (Kind kind : {Kind::kDFS, Kind::kBFS}) {
    auto log = std::make_shared<VisitLog>();
    TopKSearcher searcher(Config(NewGain({.log = log})));
    auto found = Quietly([&] {
      return searcher.ParallelSearch(EnvOf(root), {}, *MakeWalker(kind), /*parallelism=*/0);
    });
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_EQ(found[0]->source, "Warm");
    EXPECT_THAT(found[0]->state, IsEmpty());
    EXPECT_THAT(log->States(), IsEmpty());  // the walker never ran
  }
}

TEST(TopKSearcher, ParallelBeamOfWidthOneWalksOneRootChild) {
  const DatasetPtr root = RandomRoot({.num_features = 40}, 2);
  auto log = std::make_shared<VisitLog>();
  TopKSearcher searcher(Config(NewGain({.bounds = false, .log = log})));
  Quietly([&] { return searcher.ParallelSearch(EnvOf(root), {}, NewBeamSearch(1), 4); });
  const auto states = log->States();
  ASSERT_THAT(states, Not(IsEmpty()));
  for (const ItemsetState& s : states) {
    ASSERT_THAT(s, Not(IsEmpty()));
    EXPECT_EQ(s[0], root->feature_ids[0]);
  }
}

TEST(TopKSearcher, WarmOffersTheNodeAsWarm) {
  const DatasetPtr root = RandomRoot({}, 8);
  const auto scores = fixture::BruteForce(root, 2);
  const ItemsetState itemset = {root->feature_ids[2], root->feature_ids[0]};
  TopKSearcher searcher = NewTopKSearcher(Config(NewGain()));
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
