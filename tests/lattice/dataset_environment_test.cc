/*
 * Checks that a node answers the same through DatasetEnvironment whether a dataset, a map trie or
 * an array trie holds it. Random roots supply the expected sums, child order and feature ids, and
 * each environment built from a root is walked and compared with it position by position. A
 * separate test pins that a root with 33 children stays a dataset.
 */
#include "lattice/dataset_environment.h"

#include <gtest/gtest.h>

#include <vector>

#include "editions.h"
#include "lattice/array_trie.h"
#include "lattice/gain_fixture.h"
#include "lattice/map_trie.h"

namespace lattice {
namespace {

template <typename E>
class DatasetEnvironmentTest : public ::testing::Test {};
TYPED_TEST_SUITE(DatasetEnvironmentTest, Editions, EditionNames);

TYPED_TEST(DatasetEnvironmentTest, LargeNodesStayDatasets) {
  using E = TypeParam;
  // Density 1 puts every feature in every record, so conditioning drops none for lack of positive
  // weight and exactly 33 children remain.
  const DatasetPtr<E> root = fixture::RandomRoot<E>({.num_features = 33, .density = 1}, 1);
  ASSERT_EQ(root->NumChild(), 33);
  const DatasetEnvironment<E> env = DatasetEnvironment<E>::Cheapest(root);
  EXPECT_STREQ(env.RepresentationName(), "dataset");
  EXPECT_EQ(env.NumChild(), 33);
  // This compares pointers: the environment must hand back the very dataset it was given, not an
  // equal one built anew.
  EXPECT_EQ(env.ToDataset(), root);
}

// The seam answers alike whichever representation holds the node: the same children in
// the same order, and (tries) leaves that add up to each child. 12 features fit every
// representation; 20 put keys in both storages of the map trie.
TYPED_TEST(DatasetEnvironmentTest, RepresentationsAgree) {
  using E = TypeParam;
  for (int features : {12, 20}) {
    SCOPED_TRACE(features);
    const DatasetPtr<E> d = fixture::RandomRoot<E>({.num_features = features}, 5);
    std::vector<DatasetEnvironment<E>> envs = {DatasetEnvironment<E>::Of(d),
                                               DatasetEnvironment<E>::OfMapTrie(d)};
    // Conditioning may drop features, so the child count decides here, not `features`.
    if (d->NumChild() <= 16) envs.push_back(DatasetEnvironment<E>::OfArrayTrie(d));
    for (const DatasetEnvironment<E>& env : envs) {
      SCOPED_TRACE(env.RepresentationName());
      ASSERT_EQ(env.NumChild(), d->NumChild());
      EXPECT_EQ(env.Sums().pos, d->sum_weights().pos);
      EXPECT_EQ(env.Sums().neg, d->sum_weights().neg);
      EXPECT_EQ(env.HasLeaves(), std::string_view(env.RepresentationName()) != "dataset");
      int position = 0;
      env.ForEachChild([&](const SumWeights64<E>& w, const auto& for_each_leaf) {
        EXPECT_EQ(env.ItemOf(position), d->feature_ids()[position]);
        EXPECT_EQ(w.pos, d->feature_weights()[position].pos) << position;
        EXPECT_EQ(w.neg, d->feature_weights()[position].neg) << position;
        EXPECT_EQ(env.ChildWeights(position).pos, w.pos) << position;
        SumWeights64<E> leaves;
        for_each_leaf([&](const SumWeights64<E>& leaf) {
          leaves.pos += leaf.pos;
          leaves.neg += leaf.neg;
        });
        if (env.HasLeaves()) {
          EXPECT_EQ(leaves.pos, w.pos) << position;
          EXPECT_EQ(leaves.neg, w.neg) << position;
        }
        ++position;
      });
      // Catches a walk that stops early, since the checks in the callback run only for the
      // children it is given.
      EXPECT_EQ(position, d->NumChild());
      int positive_leaves = 0;
      env.ForEachPositiveLeaf([&](const SumWeights64<E>& leaf) {
        EXPECT_GT(leaf.pos, 0);
        ++positive_leaves;
      });
      // An edition that does not list positive leaves must make no call at all, even on a trie.
      EXPECT_EQ(positive_leaves > 0, E::kListsPositiveLeaves && env.HasLeaves());
    }
  }
}

}  // namespace
}  // namespace lattice
