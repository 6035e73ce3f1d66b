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

#include "editions.h"
#include "lattice/array_trie.h"
#include "lattice/gain_fixture.h"
#include "lattice/top_k_search.h"

namespace lattice {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// An objective whose lookahead bound is fixed, to probe the support test.
template <Edition E>
class FixedBound : public fixture::Gain<E> {
 public:
  explicit FixedBound(double bound, int maxDepth = 3)
      : fixture::Gain<E>({.max_depth = maxDepth}), bound_(bound) {}
  std::shared_ptr<MaxObjective<E>> Derive(const DatasetEnvironment<E>&,
                                          const ItemsetState&) const override {
    return std::make_shared<FixedBound<E>>(bound_, this->MaxDepth());
  }
  double LookaheadSupportBound(const SearchContext<E>&, int) const override { return bound_; }

 private:
  double bound_;
};

// The bound as each edition compares it with a child of `pos` positive weight and no
// already covered positives: the weight itself, or its log ratio in the F1 edition.
template <Edition E>
double BoundAt(double pos) {
  if constexpr (IsF1<E>) return std::log(std::max(pos, 0.1)) - std::log(std::max(0.0, 0.1));
  return pos;
}

// Four features with 3, 2, 2 and 1 positives (unit weights), ids 10 to 13.
template <Edition E>
DatasetPtr<E> SmallDataset() {
  const base::BitmapPtr empty = base::NewEmptyBitmap();
  auto parts = [&](std::initializer_list<uint32_t> pos, std::initializer_list<uint32_t> neg) {
    Parts<E> p;
    p.pos = base::Share(base::Bitmap::Of(pos));
    p.neg = base::Share(base::Bitmap::Of(neg));
    p.pox = empty;
    p.nex = empty;
    if constexpr (IsF1<E>) {
      p.poz = p.pos;
      p.nez = p.neg;
    }
    return p;
  };
  RawDataset<E> rds;
  rds.parts = parts({0, 1, 2, 3}, {4, 5});
  rds.feature_ids = {10, 11, 12, 13};
  rds.features = {parts({0, 1, 2}, {4}), parts({0, 1}, {}), parts({2, 3}, {5}), parts({3}, {4})};
  return Dataset<E>::NewDataset(std::move(rds));
}

template <Edition E>
DatasetEnvironment<E> PlainEnv(DatasetPtr<E> d) {
  DatasetEnvironment<E> env;
  env.dataset = std::move(d);
  return env;
}

template <Edition E>
std::vector<int> Drain(ActionStream<E>& stream) {
  std::vector<int> out;
  while (std::optional<ItemAction> a = stream.Next()) out.push_back(*a);
  return out;
}

template <typename E>
class FeasibleActionsTest : public ::testing::Test {};
TYPED_TEST_SUITE(FeasibleActionsTest, Editions, EditionNames);

TYPED_TEST(FeasibleActionsTest, OffersChildrenStrictlyAboveTheBound) {
  using E = TypeParam;
  const DatasetEnvironment<E> env = PlainEnv(SmallDataset<E>());
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double bound;
    std::vector<int> positions;
    const char* why;
  };
  const Case cases[] = {
      {BoundAt<E>(2), {0}, "a child equal to the bound is not offered"},
      {std::nextafter(BoundAt<E>(2), -kInf), {0, 1, 2}, "one just below it lets weight 2 pass"},
      {BoundAt<E>(3), {}, "none above the bound: the stream is empty at once"},
      {-kInf, {0, 1, 2, 3}, "every child, in ascending position"},
  };
  for (const Case& c : cases) {
    TopKSearcher<E> searcher(SearchConfig<E>{std::make_shared<FixedBound<E>>(c.bound)});
    const SearchContext<E> ctx = searcher.NewContext(env, {}, SearchClock::time_point::max(), 1);
    EXPECT_THAT(Drain(*FeasibleActions(env, ctx)), ElementsAreArray(c.positions)) << c.why;
  }
}

TYPED_TEST(FeasibleActionsTest, NodeWithoutChildrenYieldsNothing) {
  using E = TypeParam;
  DatasetCondition<E> cond;
  cond.suffix_indices = {0};
  cond.without_children = true;
  const DatasetEnvironment<E> env = PlainEnv(SmallDataset<E>()->Conditioned(&cond));
  TopKSearcher<E> searcher(SearchConfig<E>{fixture::NewGain<E>({.bounds = false})});
  const SearchContext<E> ctx = searcher.NewContext(env, {10}, SearchClock::time_point::max(), 1);
  EXPECT_THAT(Drain(*FeasibleActions(env, ctx)), IsEmpty());
}

TYPED_TEST(FeasibleActionsTest, SharedStreamHandsEachChildToOneThread) {
  using E = TypeParam;
  const DatasetPtr<E> root = fixture::RandomRoot<E>({.num_features = 60}, 3);
  const DatasetEnvironment<E> env = PlainEnv(root);
  TopKSearcher<E> searcher(SearchConfig<E>{fixture::NewGain<E>({.bounds = false})});
  const SearchContext<E> ctx = searcher.NewContext(env, {}, SearchClock::time_point::max(), 4);
  std::unique_ptr<ActionStream<E>> stream = FeasibleActions(env, ctx, /*shared=*/true);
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

template <typename E>
class ForwardTest : public ::testing::Test {};
TYPED_TEST_SUITE(ForwardTest, Editions, EditionNames);

TYPED_TEST(ForwardTest, BuildsTheChildWithAFreshItemset) {
  using E = TypeParam;
  const DatasetPtr<E> d = SmallDataset<E>();
  const DatasetEnvironment<E> env = PlainEnv(d);
  // The child is at depth 2. With a depth limit of 4 a child with so few candidate features
  // is indexed by an array trie at once; with 3 its children are leaves of the walk, only
  // counted (made when walked), and it stays a dataset.
  for (int maxDepth : {4, 3}) {
    SCOPED_TRACE(maxDepth);
    TopKSearcher<E> searcher(SearchConfig<E>{std::make_shared<FixedBound<E>>(0.5, maxDepth)});
    const SearchContext<E> ctx = searcher.NewContext(env, {7}, SearchClock::time_point::max(), 1);
    const ItemsetState state = {7};
    auto [child, next] = Forward(env, ctx, state, 0, /*reusable=*/false);
    EXPECT_EQ(state, ItemsetState{7});
    EXPECT_EQ(next, (ItemsetState{7, d->feature_ids[0]}));
    ASSERT_EQ(child.Type(), maxDepth == 4 ? 2 : 0);
    EXPECT_EQ(child.ToDataset()->HasLazyChildren(), maxDepth == 3);
    EXPECT_EQ(child.ToDataset()->prefix.back(), d->feature_ids[0]);
    EXPECT_EQ(child.ToDataset()->sum_weights.pos, d->feature_weights[0].pos);
    // Grandchildren need more positive weight than the step-2 bound; feature 1 shares two
    // positives with feature 0, feature 2 one, feature 3 none.
    ASSERT_EQ(child.NumChild(), 2);
    std::vector<int> items;
    for (ItemAction a : {0, 1}) {
      const SearchContext<E> childCtx = ctx.Derive(child, next, 0);
      auto [grandchild, itemset] = Forward(child, childCtx, next, a, /*reusable=*/false);
      items.push_back(itemset.back());
      // Made from the records of features 0 and the grandchild's own feature.
      const Parts<E>& f0 = d->features[0];
      const Parts<E>& fa = d->features[d->map.at(itemset.back())];
      EXPECT_EQ(grandchild.ToDataset()->parts.pos->ToVector(),
                base::And(*f0.pos, *fa.pos).ToVector());
    }
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<int>{11, 12}));
  }
}

template <typename E>
class DatasetEnvironmentTest : public ::testing::Test {};
TYPED_TEST_SUITE(DatasetEnvironmentTest, Editions, EditionNames);

TYPED_TEST(DatasetEnvironmentTest, LargeNodesStayDatasets) {
  using E = TypeParam;
  const DatasetPtr<E> root = fixture::RandomRoot<E>({.num_features = 33, .density = 1}, 1);
  ASSERT_EQ(root->NumChild(), 33);
  const DatasetEnvironment<E> env = DatasetEnvironment<E>::NewDatasetEnvironment(root);
  EXPECT_EQ(env.Type(), 0);
  EXPECT_EQ(env.NumChild(), 33);
  EXPECT_EQ(env.ToDataset(), root);
}

}  // namespace
}  // namespace lattice
