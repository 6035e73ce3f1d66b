#include "lattice/search_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "editions.h"
#include "lattice/node_fixture.h"
#include "lattice/top_k_search.h"

namespace lattice {
namespace {

using fixture::FixedBound;
using fixture::PlainEnv;
using fixture::SmallDataset;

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
  for (int max_depth : {4, 3}) {
    SCOPED_TRACE(max_depth);
    TopKSearcher<E> searcher(SearchConfig<E>{std::make_shared<FixedBound<E>>(0.5, max_depth)});
    const SearchContext<E> ctx = searcher.MakeContext(env, {7}, SearchClock::time_point::max(), 1);
    const ItemsetState state = {7};
    auto [child, next] = Forward(env, ctx, state, 0, /*reusable=*/false);
    EXPECT_EQ(state, ItemsetState{7});
    EXPECT_EQ(next, (ItemsetState{7, d->feature_ids()[0]}));
    ASSERT_STREQ(child.RepresentationName(), max_depth == 4 ? "array trie" : "dataset");
    EXPECT_EQ(child.ToDataset()->HasLazyChildren(), max_depth == 3);
    EXPECT_EQ(child.ToDataset()->prefix().back(), d->feature_ids()[0]);
    EXPECT_EQ(child.ToDataset()->sum_weights().pos, d->feature_weights()[0].pos);
    // Grandchildren need more positive weight than the step-2 bound; feature 1 shares two
    // positives with feature 0, feature 2 one, feature 3 none.
    ASSERT_EQ(child.NumChild(), 2);
    std::vector<int> items;
    for (ItemAction a : {0, 1}) {
      const SearchContext<E> child_ctx = ctx.Derive(child, next, 0);
      auto [grandchild, itemset] = Forward(child, child_ctx, next, a, /*reusable=*/false);
      items.push_back(itemset.back());
      // Made from the records of features 0 and the grandchild's own feature.
      const Parts<E>& f0 = d->Features()[0];
      const Parts<E>& fa = d->Features()[d->IndexOf(itemset.back())];
      EXPECT_EQ(grandchild.ToDataset()->parts().pos->ToVector(),
                base::And(*f0.pos, *fa.pos).ToVector());
    }
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<int>{11, 12}));
  }
}

}  // namespace
}  // namespace lattice
