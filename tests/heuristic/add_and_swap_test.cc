/*
 * Checks the two local improvement routines by comparing the set they leave with its neighbours.
 * AddItemsGreedily must end where no added item gains, and SwapItemsLocally where no add, drop or
 * swap gains. Both change the draft rule they are given in place, so the tests on sampled sets
 * note the gain before the call and read the same object afterwards.
 */
#include "heuristic/add_and_swap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "editions.h"
#include "heuristic/heuristic_fixture.h"
#include "objective/diff_submodular.h"
#include "objective/objective_fixture.h"

namespace heuristic {
namespace {

using heuristictest::Contains;
using heuristictest::Every;
using heuristictest::kSpecs;
using heuristictest::kTol;
using heuristictest::Value;
using objectivetest::Case;
using objectivetest::DataSpec;
using objectivetest::MakeCase;
using ::testing::ElementsAreArray;

// No single add, drop or swap raises F − G by more than rounding.
template <lattice::Edition E>
void ExpectLocalOptimum(const Case<E>& c, const std::vector<int>& s, bool adds_only) {
  // Every neighbour is compared with this one value. One that is merely equal passes, since only a
  // gain beyond kTol counts against the set.
  const double v = Value(c, s);
  for (int j = 0; j < c.obj->GroundSetSize(); ++j) {
    if (Contains(s, j)) continue;
    EXPECT_LE(Value(c, objectivetest::With(s, j)), v + kTol) << "add " << j;
  }
  // Greedy adding takes no item out, so the set it leaves may still gain by a drop or a swap;
  // those are asked only of the swap routine.
  if (adds_only) return;
  for (int i : s) {
    EXPECT_LE(Value(c, objectivetest::Without(s, i)), v + kTol) << "drop " << i;
    for (int j = 0; j < c.obj->GroundSetSize(); ++j) {
      if (Contains(s, j)) continue;
      EXPECT_LE(Value(c, objectivetest::With(objectivetest::Without(s, i), j)), v + kTol)
          << "swap " << i << " for " << j;
    }
  }
}

template <typename E>
class AddItemsGreedilyTest : public ::testing::Test {};
TYPED_TEST_SUITE(AddItemsGreedilyTest, Editions, EditionNames);

TYPED_TEST(AddItemsGreedilyTest, StopsWhenNoItemGains) {
  using E = TypeParam;
  for (const DataSpec& shape : kSpecs) {
    const Case c = MakeCase<E>(shape);
    for (const std::vector<int>& s :
         objectivetest::SampleSets(c.obj->GroundSetSize(), shape.seed)) {
      objective::DraftRule<E> set = objective::MakeDraftRule(*c.obj, s);
      const double before = c.obj->GainAt(set);
      AddItemsGreedily(*c.obj, set);
      EXPECT_GE(c.obj->GainAt(set), before - kTol);
      // New items go behind the given ones: the first s.size() indices must still be s, in its
      // order.
      EXPECT_THAT(std::vector<int>(set.indices().begin(), set.indices().begin() + s.size()),
                  ElementsAreArray(s));
      ExpectLocalOptimum(c, set.indices(), true);
    }
  }
}

TYPED_TEST(AddItemsGreedilyTest, FullSetStaysAsItIs) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[0]);
  objective::DraftRule<E> set = objective::MakeDraftRule(*c.obj, Every(c.obj->GroundSetSize()));
  AddItemsGreedily(*c.obj, set);
  // With every item already in, there is nothing to add, and the order of the indices must survive
  // as well.
  EXPECT_EQ(set.indices(), Every(c.obj->GroundSetSize()));
}

template <typename E>
class SwapItemsLocallyTest : public ::testing::Test {};
TYPED_TEST_SUITE(SwapItemsLocallyTest, Editions, EditionNames);

TYPED_TEST(SwapItemsLocallyTest, ReachesALocalOptimum) {
  using E = TypeParam;
  for (const DataSpec& shape : kSpecs) {
    const Case c = MakeCase<E>(shape);
    for (const std::vector<int>& s :
         objectivetest::SampleSets(c.obj->GroundSetSize(), shape.seed)) {
      SCOPED_TRACE(testing::PrintToString(s));
      objective::DraftRule<E> set = objective::MakeDraftRule(*c.obj, s);
      const double before = c.obj->GainAt(set);
      SwapItemsLocally(*c.obj, set, 1000);
      EXPECT_GE(c.obj->GainAt(set), before - kTol);
      ExpectLocalOptimum(c, set.indices(), false);
      for (int x = 0; x < lattice::Parts<E>::kSize; ++x) {
        // A draft rule carries exclude bitmaps beside its items. A set reached by a series of
        // swaps must hold the same bitmaps as one built at once from its final items, in every
        // part of the edition, so bits left over from a dropped item would show up here.
        EXPECT_EQ(*set.exclude()[x], *objective::MakeDraftRule(*c.obj, set.indices()).exclude()[x]);
      }
    }
  }
}

}  // namespace
}  // namespace heuristic
