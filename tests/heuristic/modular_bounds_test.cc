/*
 * Checks the gradient bounds used by the heuristic against values of F and G recomputed set by
 * set. For sampled item sets, GradientOrderings fills the supergradients and returns four
 * orderings, Subgradients turns those orderings into subgradients, and GradientsAt delivers both
 * in one record that the objective caches by the set's items. Because of that cache, tests that
 * compare two ways of computing a record build a second objective first. Further tests cover NaN
 * ratios and the parallel computation.
 */
#include "heuristic/modular_bounds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/scores.h"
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
using objectivetest::Case;
using objectivetest::DataSpec;
using objectivetest::FG;
using objectivetest::MakeCase;
using ::testing::UnorderedElementsAreArray;

// h(T) for h = F (which = 0) or G (which = 1).
template <lattice::Edition E>
double H(const Case<E>& c, const std::vector<int>& items, int which) {
  // Evaluated from the dataset and the parameters, not through c.obj, so the expected values do
  // not depend on the objective under test.
  const FG fg = objectivetest::SetFunctions(*c.data, c.params, items);
  return which == 0 ? fg.f : fg.g;
}

// The two supergradients of h at S, by their definitions.
template <lattice::Edition E>
void ExpectSupergradients(const Case<E>& c, const std::vector<int>& s,
                          const objective::SubmodularGrads& grads, int which) {
  const int n = c.obj->GroundSetSize();
  const double hs = H(c, s, which);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    // Members are measured by what removing them loses, the others by what adding them gains. With
    // S = {1, 3}, sup1[1] is h({1, 3}) − h({3}) and sup1[0] is h({0}) − h({}); sup2 takes the same
    // differences at the full ground set for members and at S for the others.
    if (Contains(s, i)) {
      EXPECT_NEAR(grads.sup1[i], hs - H(c, objectivetest::Without(s, i), which), kTol);
      EXPECT_NEAR(grads.sup2[i],
                  H(c, Every(n), which) - H(c, objectivetest::Without(Every(n), i), which), kTol);
    } else {
      EXPECT_NEAR(grads.sup1[i], H(c, {i}, which) - H(c, {}, which), kTol);
      EXPECT_NEAR(grads.sup2[i], H(c, objectivetest::With(s, i), which) - hs, kTol);
    }
  }
}

// The subgradient of h along an ordering, by its definition.
template <lattice::Edition E>
void ExpectSubgradient(const Case<E>& c, const Ordering& order, const std::vector<double>& sub,
                       int which) {
  // The result is indexed by item, not by position: the order {2, 0, 1} gives sub[2] = h({2}) −
  // h({}) and sub[0] = h({2, 0}) − h({2}). The differences telescope, so each prefix of the order
  // sums to h(prefix) − h({}).
  std::vector<int> prefix;
  double before = H(c, prefix, which);
  for (int i : order) {
    prefix.push_back(i);
    const double after = H(c, prefix, which);
    EXPECT_NEAR(sub[i], after - before, kTol) << "item " << i;
    before = after;
  }
}

// Lower scores come first, so the negated cases put large values in front, while the default case
// puts small g in front. For f = 4 and g = 2 the scores are −2, −2, −4 and 2.
double OrderingScore(int m, double f, double g) {
  switch (m) {
    case 0:
      return -(f / g);
    case 1:
      return -(f - g);
    case 2:
      return -f;
    default:
      return g;
  }
}

// Members first, then the others, each group ascending by the ordering's score.
template <lattice::Edition E>
void ExpectOrdering(const Case<E>& c, const std::vector<int>& s, const Ordering& order, int m) {
  const int n = c.obj->GroundSetSize();
  // Fatal, because the lines below slice and index by the order's entries; a failure leaves this
  // helper but not the calling test.
  ASSERT_THAT(order, UnorderedElementsAreArray(Every(n)));
  const int k = static_cast<int>(s.size());
  EXPECT_THAT(std::vector<int>(order.begin(), order.begin() + k), UnorderedElementsAreArray(s));
  std::vector<double> score(n);
  const objective::DraftRule<E> set = objective::MakeDraftRule(*c.obj, s);
  // Both calls write into one array indexed by item, which the loop then reads through the order.
  auto record = [&](int i, double f, double g) { score[i] = OrderingScore(m, f, g); };
  c.obj->GainsToward(set, record);
  c.obj->GainsOn(set, record);
  for (int j = 1; j < n; ++j) {
    // Position k pairs the last member with the first other item. For an empty or a full set no j
    // equals k and the whole order is one sorted group.
    if (j == k) continue;  // the groups are sorted separately
    // Asks only that no later item scores strictly lower, so tied items may stand in either order.
    EXPECT_FALSE(base::ScoreLess(score[order[j]], score[order[j - 1]]))
        << "ordering " << m << " at " << j;
  }
}

template <typename E>
class GradientsAtTest : public ::testing::Test {};
TYPED_TEST_SUITE(GradientsAtTest, EditionsWhere<ImprovesByGradients>, EditionNames);

TYPED_TEST(GradientsAtTest, BoundsEqualTheirDefinitions) {
  using E = TypeParam;
  for (const DataSpec& shape : kSpecs) {
    const Case c = MakeCase<E>(shape);
    for (const std::vector<int>& s :
         objectivetest::SampleSets(c.obj->GroundSetSize(), shape.seed)) {
      SCOPED_TRACE(testing::PrintToString(s));
      objective::DiffSubmodularGrads sups;
      const std::vector<Ordering> orders =
          GradientOrderings(*c.obj, objective::MakeDraftRule(*c.obj, s), sups);
      ExpectSupergradients(c, s, sups.f, 0);
      ExpectSupergradients(c, s, sups.g, 1);
      // Must hold before orders[m] is read for m up to 3.
      ASSERT_EQ(orders.size(), 4);
      for (int m = 0; m < 4; ++m) ExpectOrdering(c, s, orders[m], m);

      // A fresh objective: sets with the same items share one cached record, whose
      // orderings may break ties differently.
      const Case fresh = MakeCase<E>(shape);
      const auto grads = GradientsAt(*fresh.obj, objective::MakeDraftRule(*fresh.obj, s), false);
      const SubGradients subs = Subgradients(*c.obj, orders);
      for (int m = 0; m < 4; ++m) {
        // Exact equality, not kTol: both ways must add the same numbers along the same orderings.
        // The distance from the definitions is checked separately below.
        EXPECT_EQ(grads->f.subs[m], subs.f[m]);
        EXPECT_EQ(grads->g.subs[m], subs.g[m]);
        ExpectSubgradient(c, orders[m], subs.f[m], 0);
        ExpectSubgradient(c, orders[m], subs.g[m], 1);
      }
      EXPECT_EQ(grads->f.sup1, sups.f.sup1);
      EXPECT_EQ(grads->g.sup2, sups.g.sup2);
    }
  }
}

// With beta_complex 0 an item that every record carries has f = g = 0 and a NaN ratio; many
// of them must not upset the sort of ordering 0.
TYPED_TEST(GradientsAtTest, NaNRatiosStillGiveAPermutation) {
  using E = TypeParam;
  Case<E> c;
  c.data = objectivetest::RandomDataset<E>({.seed = 24, .num_features = 40, .full_features = 30});
  c.params = objectivetest::TestParams(*c.data);
  c.params.beta_complex = 0;
  c.obj = objectivetest::MakeObjective(c.data, c.params);
  const int n = c.obj->GroundSetSize();
  // The empty set leaves all items in the second group; the other set puts items into both groups,
  // so NaN scores can meet either sort.
  for (const std::vector<int>& s : {std::vector<int>{}, std::vector<int>{0, 5, 9, 20, 33}}) {
    objective::DiffSubmodularGrads sups;
    const std::vector<Ordering> orders =
        GradientOrderings(*c.obj, objective::MakeDraftRule(*c.obj, s), sups);
    for (const Ordering& order : orders) {
      // A comparison that is not a strict weak order makes std::sort undefined, and lost or
      // repeated items are one way that would show.
      EXPECT_THAT(order, UnorderedElementsAreArray(Every(n)));
      EXPECT_THAT(std::vector<int>(order.begin(), order.begin() + s.size()),
                  UnorderedElementsAreArray(s));
    }
    const auto grads = GradientsAt(*c.obj, objective::MakeDraftRule(*c.obj, s), true);
    for (const auto& sub : grads->f.subs) EXPECT_EQ(sub.size(), n);
  }
}

TYPED_TEST(GradientsAtTest, RecordsAreCachedByTheSetsItems) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[0]);
  const auto first = GradientsAt(*c.obj, objective::MakeDraftRule(*c.obj, {3, 1}), true);
  // Compares the returned pointers, not the contents: item order and the last argument must not
  // lead to a second record.
  EXPECT_EQ(GradientsAt(*c.obj, objective::MakeDraftRule(*c.obj, {1, 3}), false), first);
  EXPECT_EQ(c.obj->CachedGrads({1, 3}), first);
  EXPECT_NE(GradientsAt(*c.obj, objective::MakeDraftRule(*c.obj, {1}), false), first);
  // The parallel computation gives the same record as the sequential one.
  const Case fresh = MakeCase<E>(kSpecs[0]);
  // On c this call would return the cached record and the loop would compare it with itself, so a
  // new objective is needed.
  const auto sequential =
      GradientsAt(*fresh.obj, objective::MakeDraftRule(*fresh.obj, {3, 1}), false);
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(sequential->f.subs[m], first->f.subs[m]);
    EXPECT_EQ(sequential->g.subs[m], first->g.subs[m]);
  }
}

template <typename E>
class SubgradientsTest : public ::testing::Test {};
// Runs for every edition, whereas the suite above is limited to those that improve by gradients.
TYPED_TEST_SUITE(SubgradientsTest, Editions, EditionNames);

TYPED_TEST(SubgradientsTest, ParallelEqualsSequential) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[1]);
  std::mt19937 rng(5);
  std::vector<Ordering> orders(6, Every(c.obj->GroundSetSize()));
  // Arbitrary permutations, not sorted by any score. The seed makes runs repeatable, but
  // std::shuffle may differ between standard libraries, so nothing below relies on a particular
  // order.
  for (Ordering& o : orders) std::shuffle(o.begin(), o.end(), rng);
  const SubGradients seq = Subgradients(*c.obj, orders);
  const SubGradients par = ParallelSubgradients(*c.obj, orders);
  EXPECT_EQ(par.f, seq.f);
  EXPECT_EQ(par.g, seq.g);
  // No orderings is valid input and yields no subgradients.
  EXPECT_TRUE(ParallelSubgradients(*c.obj, {}).f.empty());
}

}  // namespace
}  // namespace heuristic
