#include "lattice/search_node.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "base/edition.h"
#include "lattice/array_trie.h"
#include "lattice/gain_fixture.h"
#include "lattice/top_k_search.h"

namespace lattice {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// An objective whose lookahead bound is fixed, to probe the support test.
class FixedBound : public fixture::Gain {
 public:
  explicit FixedBound(double bound) : Gain({}), bound_(bound) {}
  std::shared_ptr<MaxObjective> Derive(const DatasetEnvironment&,
                                       const ItemsetState&) const override {
    return std::make_shared<FixedBound>(bound_);
  }
  double LookaheadSupportBound(const SearchContext&, int) const override { return bound_; }

 private:
  double bound_;
};

// The bound as each edition compares it with a child of `pos` positive weight and no
// already covered positives: the weight itself, or its log ratio in the F1 edition.
double BoundAt(double pos) {
  if constexpr (base::kF1) return std::log(std::max(pos, 0.1)) - std::log(std::max(0.0, 0.1));
  return pos;
}

// Four features with 3, 2, 2 and 1 positives (unit weights), ids 10 to 13.
DatasetPtr SmallDataset() {
  const base::BitmapPtr empty = base::NewEmptyBitmap();
  auto parts = [&](std::initializer_list<uint32_t> pos, std::initializer_list<uint32_t> neg) {
    Parts p;
    p.pos = base::Share(base::Bitmap::Of(pos));
    p.neg = base::Share(base::Bitmap::Of(neg));
    p.pox = empty;
    p.nex = empty;
    p.poz = p.pos;
    p.nez = p.neg;
    return p;
  };
  RawDataset rds;
  rds.parts = parts({0, 1, 2, 3}, {4, 5});
  rds.feature_ids = {10, 11, 12, 13};
  rds.features = {parts({0, 1, 2}, {4}), parts({0, 1}, {}), parts({2, 3}, {5}), parts({3}, {4})};
  return Dataset::NewDataset(std::move(rds));
}

DatasetEnvironment PlainEnv(DatasetPtr d) {
  DatasetEnvironment env;
  env.dataset = std::move(d);
  return env;
}

std::vector<int> Drain(ActionStream& stream) {
  std::vector<int> out;
  while (std::optional<ItemAction> a = stream.Next()) out.push_back(*a);
  return out;
}

TEST(FeasibleActions, OffersChildrenStrictlyAboveTheBound) {
  const DatasetEnvironment env = PlainEnv(SmallDataset());
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double bound;
    std::vector<int> positions;
    const char* why;
  };
  const Case cases[] = {
      {BoundAt(2), {0}, "a child equal to the bound is not offered"},
      {std::nextafter(BoundAt(2), -kInf), {0, 1, 2}, "one just below it lets weight 2 pass"},
      {BoundAt(3), {}, "none above the bound: the stream is empty at once"},
      {-kInf, {0, 1, 2, 3}, "every child, in ascending position"},
  };
  for (const Case& c : cases) {
    TopKSearcher searcher(SearchConfig{std::make_shared<FixedBound>(c.bound)});
    const SearchContext ctx = searcher.NewContext(env, {}, SearchClock::time_point::max(), 1);
    EXPECT_THAT(Drain(*FeasibleActions(env, ctx)), ElementsAreArray(c.positions)) << c.why;
  }
}

TEST(FeasibleActions, NodeWithoutChildrenYieldsNothing) {
  DatasetCondition cond;
  cond.suffix_indices = {0};
  cond.without_children = true;
  const DatasetEnvironment env = PlainEnv(SmallDataset()->Conditioned(&cond));
  TopKSearcher searcher(SearchConfig{fixture::NewGain({.bounds = false})});
  const SearchContext ctx = searcher.NewContext(env, {10}, SearchClock::time_point::max(), 1);
  EXPECT_THAT(Drain(*FeasibleActions(env, ctx)), IsEmpty());
}

TEST(FeasibleActions, SharedStreamHandsEachChildToOneThread) {
  const DatasetPtr root = fixture::RandomRoot({.num_features = 60}, 3);
  const DatasetEnvironment env = PlainEnv(root);
  TopKSearcher searcher(SearchConfig{fixture::NewGain({.bounds = false})});
  const SearchContext ctx = searcher.NewContext(env, {}, SearchClock::time_point::max(), 4);
  std::unique_ptr<ActionStream> stream = FeasibleActions(env, ctx, /*shared=*/true);
  std::vector<std::vector<int>> taken(4);
  {
    std::vector<std::jthread> threads;
    for (auto& mine : taken) threads.emplace_back([&stream, &mine] { mine = Drain(*stream); });
  }
  std::vector<int> all;
  for (const auto& mine : taken) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  std::vector<int> expected(root->NumChild());
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(all, expected);
}

TEST(Forward, BuildsTheChildWithAFreshItemset) {
  const DatasetPtr d = SmallDataset();
  const DatasetEnvironment env = PlainEnv(d);
  TopKSearcher searcher(SearchConfig{std::make_shared<FixedBound>(0.5)});
  const SearchContext ctx = searcher.NewContext(env, {7}, SearchClock::time_point::max(), 1);
  const ItemsetState state = {7};
  auto [child, next] = Forward(env, ctx, state, 0, /*reusable=*/false);
  EXPECT_EQ(state, ItemsetState{7});
  EXPECT_EQ(next, (ItemsetState{7, d->feature_ids[0]}));
  // A child with so few candidate features is indexed by an array trie at once.
  ASSERT_EQ(child.Type(), 2);
  EXPECT_EQ(child.ToDataset()->prefix.back(), d->feature_ids[0]);
  EXPECT_EQ(child.ToDataset()->sum_weights.pos, d->feature_weights[0].pos);
  // Grandchildren need more positive weight than the step-2 bound; feature 1 shares two
  // positives with feature 0, feature 2 one, feature 3 none.
  ASSERT_EQ(child.NumChild(), 2);
  std::vector<int> items = {child.array_trie->LookUpItem(0), child.array_trie->LookUpItem(1)};
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<int>{11, 12}));
}

TEST(DatasetEnvironment, LargeNodesStayDatasets) {
  const DatasetPtr root = fixture::RandomRoot({.num_features = 33, .density = 1}, 1);
  ASSERT_EQ(root->NumChild(), 33);
  const DatasetEnvironment env = DatasetEnvironment::NewDatasetEnvironment(root);
  EXPECT_EQ(env.Type(), 0);
  EXPECT_EQ(env.NumChild(), 33);
  EXPECT_EQ(env.ToDataset(), root);
}

}  // namespace
}  // namespace lattice
