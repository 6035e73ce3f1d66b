// The exact rule search against enumeration: with the learner's incremental-gain objective
// and its bounds, every exact walker (depth-first, breadth-first, best-first; serial and
// parallel; with and without warm starts) must reach the best score of all itemsets up to
// the length limit whenever that score is positive (the search never offers a child that
// cannot beat max(heap minimum, 0)). The tables are sized so that the search starts on an
// array trie, on a map trie that turns into array tries, or on a dataset that turns into
// both, and some have records of earlier rules excluded.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "editions.h"
#include "lattice/search_executors.h"
#include "lattice/top_k_search.h"
#include "learner/exact_fixture.h"
#include "learner/main_loop.h"
#include "objective/incremental_gain.h"

namespace learner {
namespace {

using exact::Table;
using exact::Weighting;
using lattice::WarmStarts;

struct Case {
  std::string name;
  Table table;
  int max_depth;
  std::string root_representation;  // the one the search starts on
  // The weights of an objective that reads nothing else; one with parameters of its own
  // (F1's) takes SuggestParams with beta_pos scaled by f1_scale (as distorted greedy does).
  objective::ObjectiveParams<lattice::Coverage> params;
  double f1_scale = 1;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Quarter multiples keep every coverage score exact under unit and half weights.
constexpr objective::ObjectiveParams<lattice::Coverage> kPlain{
    {.beta_pos = 2, .beta_neg = 1.5, .beta_complex = 0.5, .beta_diverse = 0.5}};
constexpr objective::ObjectiveParams<lattice::Coverage> kCheapRules{
    {.beta_pos = 1, .beta_neg = 1, .beta_complex = 0.25, .beta_diverse = 0.25}};
// Positives covered again cost as much as negatives.
constexpr objective::ObjectiveParams<lattice::Coverage> kDiverse{
    {.beta_pos = 1.25, .beta_neg = 1, .beta_complex = 0.5, .beta_diverse = 1}};

const Case kCases[] = {
    {"Array12Unit", {.num_features = 12, .seed = 1}, 3, "array trie", kPlain},
    {"Array12HalvesExcluded",
     {.num_features = 12,
      .num_pos = 200,
      .num_neg = 200,
      .weights = Weighting::kHalves,
      .covered_rules = 2,
      .seed = 2},
     4,
     "array trie",
     kCheapRules},
    {"Array16HalvesExcludedDeep",
     {.num_features = 16,
      .num_pos = 100,
      .num_neg = 200,
      .weights = Weighting::kHalves,
      .covered_rules = 1,
      .seed = 3},
     5,
     "array trie",
     kDiverse,
     0.5},
    {"Array10UnitExcludedManyRules",
     {.num_features = 10, .num_pos = 120, .num_neg = 60, .covered_rules = 4, .seed = 4},
     4,
     "array trie",
     kPlain},
    {"Map20Halves",
     {.num_features = 20, .weights = Weighting::kHalves, .seed = 5},
     3,
     "map trie",
     kPlain},
    {"Map24UnitExcluded",
     {.num_features = 24, .num_pos = 160, .num_neg = 140, .covered_rules = 2, .seed = 6},
     4,
     "map trie",
     kCheapRules},
    {"Map22HalvesExcludedScaled",
     {.num_features = 22, .weights = Weighting::kHalves, .covered_rules = 3, .seed = 7},
     4,
     "map trie",
     kDiverse,
     0.6},
    // Few positives, so the best rules carry little positive weight: the F1 edition's
    // support bound (a log ratio) must not be taken for a positive weight when a dataset
    // node is conditioned.
    {"Dataset36FewPositives",
     {.num_features = 36, .num_pos = 6, .num_neg = 200, .seed = 23},
     3,
     "dataset",
     kPlain},
    {"Dataset36HalvesExcluded",
     {.num_features = 36,
      .num_pos = 120,
      .num_neg = 120,
      .weights = Weighting::kHalves,
      .covered_rules = 2,
      .seed = 8},
     3,
     "dataset",
     kPlain},
};

// A rule search's dataset and objective for one case.
template <lattice::Edition E>
struct SearchSetup {
  SubmodularLearner learner;
  objective::ObjectiveParams<E> params;
  std::shared_ptr<objective::IncrementalGainObjective<E>> obj;
  lattice::DatasetPtr<E> ds;
};

template <lattice::Edition E>
SearchSetup<E> Prepare(const Table& table, int max_depth,
                       const objective::ObjectiveParams<lattice::Coverage>& coverage,
                       double f1_scale) {
  SearchSetup<E> s{.learner = exact::ExactLearner(max_depth)};
  if constexpr (std::is_empty_v<typename E::ExtraParams>) {
    // An objective that reads the four weights alone takes the case's.
    static_cast<lattice::ObjectiveWeights&>(s.params) = coverage;
  } else {
    s.params = SuggestParams<E>(s.learner, table.num_pos, table.num_neg);
    s.params.beta_pos *= f1_scale;
  }
  s.obj = MakeIncrementalGainObjective(s.learner, s.params);
  s.ds = exact::SearchDataset(table, *s.obj);
  return s;
}

// One way of running the exact search.
struct SearchRun {
  lattice::Walk walk;  // depth-first through ExecDFS, the others through MakeWalker
  bool parallel;
  bool warm;
};

constexpr lattice::Walk kExactWalks[] = {lattice::Walk::kDepthFirst, lattice::Walk::kBreadthFirst,
                                         lattice::Walk::kBestFirst};

std::string Describe(const SearchRun& r) {
  return "walk " + std::to_string(static_cast<int>(r.walk)) +
         (r.parallel ? " parallel" : " serial") + (r.warm ? " warmed" : "");
}

template <lattice::Edition E>
std::vector<lattice::CandidatePtr<E>> Search(SearchSetup<E>& s, const SearchRun& run,
                                             const WarmStarts& warms) {
  const WarmStarts none;
  const WarmStarts& starts = run.warm ? warms : none;
  lattice::SearchSettings settings = SearchSettingsOf(s.learner);
  if (run.walk == lattice::Walk::kDepthFirst) {
    return lattice::ExecDFS<E>(settings, s.ds, s.obj, starts, run.parallel);
  }
  settings.walk = run.walk;
  std::unique_ptr<lattice::TopKSearcher<E>> searcher = lattice::MakeSearcher<E>(settings, s.obj);
  lattice::Warm(*searcher, s.ds, starts);
  return lattice::ExecSearch<E>(settings, s.ds, *searcher, *lattice::MakeWalker<E>(settings),
                                run.parallel);
}

// Warm starts that raise the heap at once: the second best itemset (any better node must
// still be found through bounds computed against it) and a poor single feature.
template <lattice::Edition E>
WarmStarts WarmStartsFor(const exact::ScoreTable& scores, const lattice::DatasetPtr<E>& ds) {
  std::vector<std::pair<double, lattice::ItemsetState>> ranked;
  for (const auto& [ids, score] : scores) ranked.emplace_back(score, ids);
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  WarmStarts warms = {{ds->feature_ids().back()}};
  if (ranked.size() > 1) warms.push_back(ranked[1].second);
  return warms;
}

class ExactSearch : public testing::TestWithParam<Case> {};

template <lattice::Edition E, typename Param>
void EveryWalkerReachesTheEnumeratedOptimum(const Param& param) {
  const Case& c = param;
  SearchSetup<E> s = Prepare<E>(c.table, c.max_depth, c.params, c.f1_scale);
  ASSERT_EQ(lattice::DatasetEnvironment<E>::Cheapest(s.ds).RepresentationName(),
            c.root_representation);
  const exact::ScoreTable scores = exact::BruteForce(s.ds, s.params, c.max_depth);
  const auto [bestItemset, best] = exact::Best(scores);
  ASSERT_GT(best, 0) << "the case should have a rule worth finding";
  const WarmStarts warms = WarmStartsFor(scores, s.ds);

  for (lattice::Walk walk : kExactWalks) {
    for (bool parallel : {false, true}) {
      for (bool warm : {false, true}) {
        const SearchRun run{walk, parallel, warm};
        SCOPED_TRACE(Describe(run));
        const auto found = exact::Quietly([&] { return Search(s, run, warms); });
        ASSERT_FALSE(found.empty());
        const lattice::Candidate<E>& top = *found.front();
        const lattice::ItemsetState itemset = exact::Sorted(top.state);
        ASSERT_TRUE(scores.contains(itemset)) << testing::PrintToString(top.state);
        EXPECT_EQ(top.score, scores.at(itemset)) << testing::PrintToString(top.state);
        EXPECT_EQ(top.score, best) << "found " << testing::PrintToString(top.state) << ", best "
                                   << testing::PrintToString(bestItemset);
      }
    }
  }
}

TEST_P(ExactSearch, EveryWalkerReachesTheEnumeratedOptimum) {
  {
    SCOPED_TRACE("coverage edition");
    EveryWalkerReachesTheEnumeratedOptimum<lattice::Coverage>(GetParam());
  }
  {
    SCOPED_TRACE("F1 edition");
    EveryWalkerReachesTheEnumeratedOptimum<lattice::F1>(GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, ExactSearch, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Arbitrary float32 weights: the tries sum in float32, so scores agree up to rounding.
template <typename E>
class ExactSearchArbitraryWeightsTest : public ::testing::Test {};
TYPED_TEST_SUITE(ExactSearchArbitraryWeightsTest, Editions, EditionNames);

TYPED_TEST(ExactSearchArbitraryWeightsTest, EveryWalkerReachesTheOptimumUpToRounding) {
  using E = TypeParam;
  const Table table{.num_features = 14,
                    .num_pos = 180,
                    .num_neg = 220,
                    .weights = Weighting::kArbitrary,
                    .covered_rules = 1,
                    .seed = 11};
  SubmodularLearner learner = exact::ExactLearner(4);
  SearchSetup<E> s = Prepare<E>(
      table, 4, SuggestParams<lattice::Coverage>(learner, table.num_pos, table.num_neg), 1);
  const exact::ScoreTable scores = exact::BruteForce(s.ds, s.params, 4);
  const double best = exact::Best(scores).second;
  ASSERT_GT(best, 0);
  const double tolerance = 1e-5 * std::max(1.0, std::abs(best));
  for (lattice::Walk walk : kExactWalks) {
    for (bool parallel : {false, true}) {
      const SearchRun run{walk, parallel, false};
      SCOPED_TRACE(Describe(run));
      const auto found = exact::Quietly([&] { return Search(s, run, {}); });
      ASSERT_FALSE(found.empty());
      const lattice::Candidate<E>& top = *found.front();
      ASSERT_TRUE(scores.contains(exact::Sorted(top.state)));
      EXPECT_NEAR(top.score, scores.at(exact::Sorted(top.state)), tolerance);
      EXPECT_NEAR(top.score, best, tolerance);
    }
  }
}

// Beam search is a heuristic: its result need only be a real itemset whose score
// recomputes.
template <typename E>
class ExactSearchBeamTest : public ::testing::Test {};
TYPED_TEST_SUITE(ExactSearchBeamTest, Editions, EditionNames);

TYPED_TEST(ExactSearchBeamTest, ResultIsAValidItemsetWithItsTrueScore) {
  using E = TypeParam;
  for (const Case& c : {kCases[1], kCases[5]}) {
    SCOPED_TRACE(c.name);
    SearchSetup<E> s = Prepare<E>(c.table, c.max_depth, c.params, c.f1_scale);
    const exact::ScoreTable scores = exact::BruteForce(s.ds, s.params, c.max_depth);
    for (int width : {1, 4}) {
      lattice::SearchSettings settings = SearchSettingsOf(s.learner);
      settings.walk = lattice::Walk::kBeam;
      settings.beam_width = width;
      const auto found = exact::Quietly([&] {
        auto searcher = lattice::MakeSearcher<E>(settings, s.obj);
        return lattice::ExecSearch<E>(settings, s.ds, *searcher, *lattice::MakeWalker<E>(settings),
                                      /*parallel=*/true);
      });
      ASSERT_FALSE(found.empty());
      const lattice::Candidate<E>& top = *found.front();
      ASSERT_TRUE(scores.contains(exact::Sorted(top.state))) << testing::PrintToString(top.state);
      EXPECT_EQ(top.score, scores.at(exact::Sorted(top.state)));
      EXPECT_EQ(top.score, exact::ScoreOf(s.ds, s.params, top.state));
    }
  }
}

}  // namespace
}  // namespace learner
