/*
 * Checks which children of a search node a stream of actions offers, in which order, and that
 * threads sharing one stream split the children between them. A searcher builds the context that
 * carries the bound, FeasibleActions turns node and context into a stream, and Drain empties it
 * into a list of child positions. The bound is either fixed by the test or switched off, so that
 * the expected positions follow from the dataset alone.
 */
#include "lattice/action_stream.h"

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
#include "lattice/gain_fixture.h"
#include "lattice/node_fixture.h"
#include "lattice/top_k_search.h"

namespace lattice {
namespace {

using fixture::BoundAt;
using fixture::FixedBound;
using fixture::PlainEnv;
using fixture::SmallDataset;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

template <Edition E>
std::vector<int> Drain(ActionStream<E>& stream) {
  // The loop ends on an empty optional, not on a zero value, so position 0 is collected like the
  // rest.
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
  // The cases place child 0 above weight 2 but not above 3, children 1 and 2 exactly at 2, and
  // child 3 below it.
  const Case cases[] = {
      {BoundAt<E>(2), {0}, "a child equal to the bound is not offered"},
      {std::nextafter(BoundAt<E>(2), -kInf), {0, 1, 2}, "one just below it lets weight 2 pass"},
      {BoundAt<E>(3), {}, "none above the bound: the stream is empty at once"},
      {-kInf, {0, 1, 2, 3}, "every child, in ascending position"},
  };
  for (const Case& c : cases) {
    TopKSearcher<E> searcher(SearchConfig<E>{std::make_shared<FixedBound<E>>(c.bound)});
    const SearchContext<E> ctx = searcher.MakeContext(env, {}, SearchClock::time_point::max(), 1);
    EXPECT_THAT(Drain(*FeasibleActions(env, ctx)), ElementsAreArray(c.positions)) << c.why;
  }
}

TYPED_TEST(FeasibleActionsTest, NodeWithoutChildrenYieldsNothing) {
  using E = TypeParam;
  DatasetCondition<E> cond;
  cond.suffix_indices = {0};
  cond.without_children = true;
  const DatasetEnvironment<E> env = PlainEnv(SmallDataset<E>()->Conditioned(&cond));
  // Bounds are off, so an empty stream can only come from the missing children.
  TopKSearcher<E> searcher(SearchConfig<E>{fixture::MakeGain<E>({.bounds = false})});
  const SearchContext<E> ctx = searcher.MakeContext(env, {10}, SearchClock::time_point::max(), 1);
  EXPECT_THAT(Drain(*FeasibleActions(env, ctx)), IsEmpty());
}

TYPED_TEST(FeasibleActionsTest, SharedStreamHandsEachChildToOneThread) {
  using E = TypeParam;
  const DatasetPtr<E> root = fixture::RandomRoot<E>({.num_features = 60}, 3);
  const DatasetEnvironment<E> env = PlainEnv(root);
  TopKSearcher<E> searcher(SearchConfig<E>{fixture::MakeGain<E>({.bounds = false})});
  const SearchContext<E> ctx = searcher.MakeContext(env, {}, SearchClock::time_point::max(), 4);
  // One stream object serves all four threads; the test would prove nothing if each thread had its
  // own.
  std::unique_ptr<ActionStream<E>> stream = FeasibleActions(env, ctx, /*shared=*/true);
  std::vector<std::vector<int>> taken(4);
  {
    // The jthreads join when this block ends, so the lists are complete before they are merged.
    // Each thread writes only its own element of taken, which is never resized meanwhile.
    std::vector<std::jthread> threads;
    for (auto& mine : taken) threads.emplace_back([&stream, &mine] { mine = Drain(*stream); });
  }
  std::vector<int> all;
  for (const auto& mine : taken) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  std::vector<int> expected(root->NumChild());
  std::iota(expected.begin(), expected.end(), 0);
  // Compares the sorted union with 0 to NumChild() - 1: a child handed out twice makes it longer,
  // a lost one makes it shorter.
  EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace lattice
