#include "heuristic/subproblem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/random.h"
#include "editions.h"
#include "objective/diff_submodular.h"
#include "objective/objective_fixture.h"

namespace heuristic {
namespace {

using base::Bitmap;
using base::Share;
using lattice::DatasetPtr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

template <lattice::Edition E>
struct Named {
  const char* name;
  SubproblemProcedure<E> procedure;
};
template <lattice::Edition E>
const Named<E> kSubproblemProcedures[] = {{"SupSubUDG", SubproblemUnboundedDistortedGreedy},
                                          {"SupSubUSM", SubproblemDoubleGreedy},
                                          {"SupSubDG", SubproblemDistortedGreedy},
                                          {"SupSubRG", SubproblemRandomGreedy},
                                          {"SupSubSG", SubproblemTwoSetGreedy}};

// An objective over hand-made features of positives 0..3 and negatives 4..7 (nothing
// covered yet), unit weights, beta_neg 1, beta_pos 1, beta_diverse 0. Feature k gets id k.
template <lattice::Edition E>
objective::DiffSubmodularObjectivePtr<E> HandMade(std::vector<std::vector<uint32_t>> pos,
                                                  std::vector<std::vector<uint32_t>> neg) {
  std::vector<base::BitmapPtr> p, n;
  std::vector<int> ids;
  for (size_t k = 0; k < pos.size(); ++k) {
    p.push_back(Share(Bitmap::FromSorted(pos[k])));
    n.push_back(Share(Bitmap::FromSorted(neg[k])));
    ids.push_back(static_cast<int>(k));
  }
  const DatasetPtr<E> root = lattice::MakeRootDataset<E>(p, n, ids, 4, 4, {});
  objective::ObjectiveParams<E> params;
  params.beta_pos = 1;
  params.beta_neg = 1;
  params.beta_complex = 0.01;
  return objectivetest::MakeObjective(root, params);
}

// The items of a result as feature ids, which do not depend on the child order.
template <lattice::Edition E>
std::vector<int> Ids(const objective::DraftRule<E>& set) {
  return set.Itemset();
}

template <typename E>
class ModModTest : public ::testing::Test {};
TYPED_TEST_SUITE(ModModTest, Editions, EditionNames);

TYPED_TEST(ModModTest, TakesEveryItemWithAPositiveDifference) {
  using E = TypeParam;
  base::Random random;
  const objective::DiffSubmodularObjectivePtr<E> obj = objectivetest::MakeObjective(
      objectivetest::RandomDataset<E>({.seed = 1}), objective::ObjectiveParams<E>{});
  ASSERT_GE(obj->GroundSetSize(), 5);
  std::vector<double> fsub(obj->GroundSetSize(), 0), gsup(obj->GroundSetSize(), 0);
  fsub[0] = 2, gsup[0] = 1;     // taken
  fsub[1] = 1, gsup[1] = 1;     // m = 0 exactly: left out
  fsub[2] = 1, gsup[2] = 3;     // negative
  fsub[4] = 0.5, gsup[4] = -1;  // taken
  const objective::DraftRule<E> set = ModMod(*obj, fsub, gsup, &random);
  EXPECT_THAT(set.indices(), ElementsAre(0, 4));
  for (int x = 0; x < lattice::Parts<E>::kSize; ++x) {
    EXPECT_EQ(*set.exclude()[x], *objective::MakeDraftRule(*obj, {0, 4}).exclude()[x]);
  }
}

template <typename E>
class SubproblemTest : public ::testing::Test {};
TYPED_TEST_SUITE(SubproblemTest, EditionsWhere<ImprovesByGradients>, EditionNames);

TYPED_TEST(SubproblemTest, EveryProcedureReturnsAnEmptySetWithoutItems) {
  using E = TypeParam;
  base::Random random;
  const objective::DiffSubmodularObjectivePtr<E> obj = HandMade<E>({}, {});
  ASSERT_EQ(obj->GroundSetSize(), 0);
  EXPECT_THAT(ModMod(*obj, {}, {}, &random).indices(), IsEmpty());
  for (const Named<E>& p : kSubproblemProcedures<E>)
    EXPECT_THAT(p.procedure(*obj, {}, {}, &random).indices(), IsEmpty()) << p.name;
}

TYPED_TEST(SubproblemTest, EveryProcedureIgnoresTheSubgradient) {
  using E = TypeParam;
  base::Random random;
  const objective::DiffSubmodularObjectivePtr<E> obj = objectivetest::MakeObjective(
      objectivetest::RandomDataset<E>({.seed = 3, .num_features = 12}),
      objective::ObjectiveParams<E>{
          {.beta_pos = 1, .beta_neg = 1.5, .beta_complex = 0.1, .beta_diverse = 0.2}});
  const int n = obj->GroundSetSize();
  std::vector<double> gsup(n), fsub(n);
  for (int i = 0; i < n; ++i) {
    gsup[i] = obj->ListedGainAlone(i).g;
    fsub[i] = 100.0 * (i + 1);
  }
  for (const Named<E>& p : kSubproblemProcedures<E>) {
    random = base::Random(42);
    const objective::DraftRule<E> with = p.procedure(*obj, fsub, gsup, &random);
    random = base::Random(42);
    const objective::DraftRule<E> without = p.procedure(*obj, {}, gsup, &random);
    EXPECT_EQ(with.indices(), without.indices()) << p.name;
  }
}

// One item whose F gain is 2 (it lacks two negatives).
TYPED_TEST(SubproblemTest, SingleItemIsTakenOnlyForAPositiveNetGain) {
  using E = TypeParam;
  base::Random random;
  const objective::DiffSubmodularObjectivePtr<E> obj = HandMade<E>({{0, 1, 2, 3}}, {{4, 5}});
  struct {
    double c;
    bool taken;
  } cases[] = {{1.5, true}, {2, false}, {2.5, false}};
  for (const auto& tc : cases) {
    // Distorted greedy over one item: the factor is (1 − 1/1)^0 = 1.
    EXPECT_EQ(
        SubproblemUnboundedDistortedGreedy(*obj, {}, std::vector<double>{tc.c}, &random).size(),
        tc.taken ? 1 : 0)
        << tc.c;
  }
  // Double greedy: add = max(0, 2 − c), del = max(0, c − 2). Both 0 takes the item for
  // sure; add 0 with del positive never takes it.
  for (int rep = 0; rep < 20; ++rep) {
    EXPECT_EQ(SubproblemDoubleGreedy(*obj, {}, std::vector<double>{2}, &random).size(), 1);
    EXPECT_EQ(SubproblemDoubleGreedy(*obj, {}, std::vector<double>{2.5}, &random).size(), 0);
    EXPECT_EQ(SubproblemDoubleGreedy(*obj, {}, std::vector<double>{1}, &random).size(), 1);
  }
}

// No feature carries a negative, so any one item leaves out every negative: the set is
// saturated after its first item. With negative costs every item looks worth taking, but
// the unconstrained procedures stop after the first.
TYPED_TEST(SubproblemTest, UnconstrainedProceduresStopOnceSaturated) {
  using E = TypeParam;
  base::Random random;
  const objective::DiffSubmodularObjectivePtr<E> obj =
      HandMade<E>({{0}, {1}, {2}, {0, 1}}, {{}, {}, {}, {}});
  const std::vector<double> gsup(obj->GroundSetSize(), -1.0);
  for (const Named<E>& p : {kSubproblemProcedures<E>[0], kSubproblemProcedures<E>[1]}) {
    for (int rep = 0; rep < 5; ++rep)
      EXPECT_EQ(p.procedure(*obj, {}, gsup, &random).size(), 1) << p.name;
  }
  // The budgeted ones know no saturation.
  EXPECT_EQ(SubproblemDistortedGreedy(*obj, {}, gsup, &random).size(), obj->GroundSetSize());
}

// Items a (lacks negatives 4, 5 and positive 0) and b (lacks negatives 5, 6) both gain 2 on
// the empty set; costs 0. a goes to S0 (ties favour the first bucket and the smaller
// item); b gains only 1 more on S0 but 2 on the empty S1, so it starts S1; S1 = {b} is
// better than {a} (it keeps positive 0) and is returned.
template <typename E>
class SubproblemTwoSetGreedyTest : public ::testing::Test {};
TYPED_TEST_SUITE(SubproblemTwoSetGreedyTest, EditionsWhere<ImprovesByGradients>, EditionNames);

TYPED_TEST(SubproblemTwoSetGreedyTest, ItemGoesToTheBucketWhereItGainsMore) {
  using E = TypeParam;
  base::Random random;
  const objective::DiffSubmodularObjectivePtr<E> obj =
      HandMade<E>({{1, 2, 3}, {0, 1, 2, 3}}, {{6, 7}, {4, 7}});
  const std::vector<double> gsup(2, 0.0);
  EXPECT_THAT(Ids(SubproblemTwoSetGreedy(*obj, {}, gsup, &random)), ElementsAre(1));
}

// With disjoint exclusions b gains as much on S0 as on S1, stays with a in S0.
TYPED_TEST(SubproblemTwoSetGreedyTest, EqualGainKeepsTheFirstBucket) {
  using E = TypeParam;
  base::Random random;
  const objective::DiffSubmodularObjectivePtr<E> obj =
      HandMade<E>({{1, 2, 3}, {0, 1, 2, 3}}, {{6, 7}, {4, 5}});
  const std::vector<double> gsup(2, 0.0);
  EXPECT_THAT(Ids(SubproblemTwoSetGreedy(*obj, {}, gsup, &random)), UnorderedElementsAre(0, 1));
}

// Twenty items with a positive net gain: the first draw is among the sixteen best.
template <typename E>
class SubproblemRandomGreedyTest : public ::testing::Test {};
TYPED_TEST_SUITE(SubproblemRandomGreedyTest, EditionsWhere<ImprovesByGradients>, EditionNames);

TYPED_TEST(SubproblemRandomGreedyTest, DrawsAmongTheSixteenBest) {
  using E = TypeParam;
  base::Random random;
  std::vector<std::vector<uint32_t>> pos, neg;
  for (uint32_t k = 0; k < 20; ++k) {
    pos.push_back({0, 1, 2, 3});
    neg.push_back({});  // lacks every negative: F gain 4 on the empty set
  }
  const objective::DiffSubmodularObjectivePtr<E> obj = HandMade<E>(pos, neg);
  ASSERT_EQ(obj->GroundSetSize(), 20);
  std::vector<double> gsup(20);
  for (int i = 0; i < 20; ++i)
    gsup[i] = 0.1 * obj->dataset()->feature_ids()[i];  // id k costs 0.1·k
  for (uint64_t seed = 0; seed < 40; ++seed) {
    random = base::Random(seed);
    const objective::DraftRule<E> set = SubproblemRandomGreedy(*obj, {}, gsup, &random);
    // After the first item F is saturated and no other item gains.
    ASSERT_EQ(set.size(), 1);
    EXPECT_LT(set.Itemset()[0], 16);
  }
  // Exactly one positive item is always taken.
  std::vector<double> costly(20, 5.0);
  costly[obj->dataset()->IndexOf(7)] = 1.0;
  random = base::Random(3);
  EXPECT_THAT(Ids(SubproblemRandomGreedy(*obj, {}, costly, &random)), ElementsAre(7));
}

// Distorted greedy may skip a step whose best value is not positive and take the item in
// a later step, when the distortion factor has grown.
template <typename E>
class SubproblemDistortedGreedyTest : public ::testing::Test {};
TYPED_TEST_SUITE(SubproblemDistortedGreedyTest, EditionsWhere<ImprovesByGradients>, EditionNames);

TYPED_TEST(SubproblemDistortedGreedyTest, LaterStepsWeighTheGainMore) {
  using E = TypeParam;
  base::Random random;
  const objective::DiffSubmodularObjectivePtr<E> obj =
      HandMade<E>({{0, 1, 2, 3}}, {{4, 5, 6}});  // F gain 1
  EXPECT_EQ(SubproblemDistortedGreedy(*obj, {}, std::vector<double>{0.6}, &random).size(),
            1);  // 0.9375^15 ≈ 0.38 < 0.6
  EXPECT_EQ(SubproblemDistortedGreedy(*obj, {}, std::vector<double>{1.0}, &random).size(), 0);
}

TEST(GainMaxHeapTest, PopsLargestFirstWithNaNLast) {
  GainMaxHeap heap;
  const double nan = std::nan("");
  const double scores[] = {3, nan, -1, 7, 0, 7.5, nan, 2};
  for (int i = 0; i < 8; ++i) heap.Push({i, scores[i]});
  EXPECT_EQ(heap.Top().idx, 5);
  std::vector<int> order;
  while (heap.size() > 0) order.push_back(heap.Pop().idx);
  ASSERT_EQ(order.size(), 8);
  EXPECT_THAT(std::vector<int>(order.begin(), order.begin() + 6), ElementsAre(5, 3, 0, 7, 4, 2));
  EXPECT_THAT(std::vector<int>(order.begin() + 6, order.end()), UnorderedElementsAre(1, 6));
}

TEST(GainMaxHeapTest, LoweringTheTopRestoresTheOrder) {
  GainMaxHeap heap;
  for (int i = 0; i < 6; ++i) heap.Push({i, static_cast<double>(i)});
  heap.SetTopScore(2.5);  // entry 5 drops below 4 and 3
  EXPECT_EQ(heap.Pop().idx, 4);
  EXPECT_EQ(heap.Pop().idx, 3);
  EXPECT_EQ(heap.Pop().idx, 5);
  EXPECT_EQ(heap.size(), 3);
}

}  // namespace
}  // namespace heuristic
