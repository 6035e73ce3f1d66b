/*
 * Checks the gradient and improvement steps that raise F − G over sets of items, by comparing
 * library results with values recomputed from set definitions. The helpers derive supergradients,
 * subgradients and ordering scores from single set evaluations, and the typed tests hold
 * GradientOrderings, Subgradients and GradientsAt against them. Later tests build on this: the
 * lists of improvement tasks made from the gradients, one improvement step, repeated steps, and
 * the greedy add and local swap passes. Results are cached per objective, so a test that compares
 * two ways of computing the same record builds a second objective for it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/scores.h"
#include "base/text.h"
#include "editions.h"
#include "heuristic/add_and_swap.h"
#include "heuristic/gradient_improvement.h"
#include "heuristic/improvement.h"
#include "heuristic/modular_bounds.h"
#include "objective/diff_submodular.h"
#include "objective/objective_fixture.h"

namespace heuristic {
namespace {

using objectivetest::Case;
using objectivetest::DataSpec;
using objectivetest::FG;
using objectivetest::MakeCase;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Absolute tolerance for values that two different routes of floating-point sums reach. Where both
// sides should run the same arithmetic, the tests use exact equality instead.
constexpr double kTol = 1e-9;

// Tests pick entries 0, 1 and 2 by index, so the list must hold at least three specs.
const std::vector<DataSpec> kSpecs = objectivetest::MixedSpecs(21);

bool Contains(const std::vector<int>& s, int i) {
  return std::find(s.begin(), s.end(), i) != s.end();
}

// Scores a set through a newly built rule, so the value does not depend on state that a pass
// updated step by step.
template <lattice::Edition E>
double Value(const Case<E>& c, const std::vector<int>& items) {
  return c.obj->GainAt(objective::MakeDraftRule(*c.obj, items));
}

// Item ids run from 0 to n - 1, so Every(3) is {0, 1, 2} and Every(0) is empty.
std::vector<int> Every(int n) {
  std::vector<int> all(n);
  std::iota(all.begin(), all.end(), 0);
  return all;
}

// h(T) for h = F (which = 0) or G (which = 1).
template <lattice::Edition E>
double H(const Case<E>& c, const std::vector<int>& items, int which) {
  // SetFunctions gets the data and parameters rather than c.obj, which keeps the expected values
  // apart from the objective's own gain routines.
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
    if (Contains(s, i)) {
      // A member's entry is what h loses when i leaves S, and for sup2 when i leaves the whole
      // ground set. With n = 3, S = {0, 2} and i = 0, sup1 is h({0, 2}) - h({2}) and sup2 is h({0,
      // 1, 2}) - h({1, 2}).
      EXPECT_NEAR(grads.sup1[i], hs - H(c, objectivetest::Without(s, i), which), kTol);
      EXPECT_NEAR(grads.sup2[i],
                  H(c, Every(n), which) - H(c, objectivetest::Without(Every(n), i), which), kTol);
    } else {
      // For an item outside S the roles turn round: sup1 adds it to the empty set and sup2 adds it
      // to S. With S = {0, 2} and i = 1, that is h({1}) - h({}) and h({0, 1, 2}) - h({0, 2}).
      EXPECT_NEAR(grads.sup1[i], H(c, {i}, which) - H(c, {}, which), kTol);
      EXPECT_NEAR(grads.sup2[i], H(c, objectivetest::With(s, i), which) - hs, kTol);
    }
  }
}

// The subgradient of h along an ordering, by its definition.
template <lattice::Edition E>
void ExpectSubgradient(const Case<E>& c, const Ordering& order, const std::vector<double>& sub,
                       int which) {
  // Grows one prefix along the order and takes the differences of h. For order {2, 0}, sub[2] is
  // h({2}) - h({}) and sub[0] is h({2, 0}) - h({2}), so entries are indexed by item, not by
  // position, and they sum to h(all) - h({}).
  std::vector<int> prefix;
  double before = H(c, prefix, which);
  for (int i : order) {
    prefix.push_back(i);
    const double after = H(c, prefix, which);
    EXPECT_NEAR(sub[i], after - before, kTol) << "item " << i;
    before = after;
  }
}

// Sort key of ordering m, where the smaller key comes first. With f = 3 and g = 2 the keys for m =
// 0 to 3 are -1.5, -1, -3 and 2. The ratio for m = 0 is NaN when f and g are both 0.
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
  // Fatal on failure, because the code below slices the order and uses its entries as indexes into
  // score.
  ASSERT_THAT(order, UnorderedElementsAreArray(Every(n)));
  const int k = static_cast<int>(s.size());
  // Only membership of the first k places is checked here; their order within the group is left to
  // the score loop.
  EXPECT_THAT(std::vector<int>(order.begin(), order.begin() + k), UnorderedElementsAreArray(s));
  std::vector<double> score(n);
  const objective::DraftRule<E> set = objective::MakeDraftRule(*c.obj, s);
  // One callback serves both enumerations and stores by item id, so the order in which items are
  // visited does not matter.
  auto record = [&](int i, double f, double g) { score[i] = OrderingScore(m, f, g); };
  c.obj->GainsToward(set, record);
  c.obj->GainsOn(set, record);
  for (int j = 1; j < n; ++j) {
    // Position k holds the first non-member, whose score may be below that of the last member.
    // With k = 2 the pairs (0, 1), (2, 3), (3, 4) are compared, but not (1, 2).
    if (j == k) continue;  // the groups are sorted separately
    // Fails only when a later item scores below the one before it, so tied items may stand in
    // either order.
    EXPECT_FALSE(base::ScoreLess(score[order[j]], score[order[j - 1]]))
        << "ordering " << m << " at " << j;
  }
}

// Empty fixture that carries the edition as its type parameter; the suite runs its tests once for
// each type in Editions.
template <typename E>
class GradientsAtTest : public ::testing::Test {};
TYPED_TEST_SUITE(GradientsAtTest, Editions, EditionNames);

TYPED_TEST(GradientsAtTest, BoundsEqualTheirDefinitions) {
  using E = TypeParam;
  // GTEST_SKIP returns from the test body, but the code after it is not in an else branch, so it
  // must still compile for the F1 edition.
  if constexpr (IsF1<E>) GTEST_SKIP() << "the F1 edition improves by lower bounds";
  for (const DataSpec& shape : kSpecs) {
    const Case c = MakeCase<E>(shape);
    for (const std::vector<int>& s :
         objectivetest::SampleSets(c.obj->GroundSetSize(), shape.seed)) {
      SCOPED_TRACE(testing::PrintToString(s));
      // GradientOrderings returns the orderings and fills sups as an output argument, so sups can
      // be read only after the call.
      objective::DiffSubmodularGrads sups;
      const std::vector<Ordering> orders =
          GradientOrderings(*c.obj, objective::MakeDraftRule(*c.obj, s), sups);
      ExpectSupergradients(c, s, sups.f, 0);
      ExpectSupergradients(c, s, sups.g, 1);
      // Fatal, since the loops below index orders 0 to 3.
      ASSERT_EQ(orders.size(), 4);
      for (int m = 0; m < 4; ++m) ExpectOrdering(c, s, orders[m], m);

      // A fresh objective: sets with the same items share one cached record, whose
      // orderings may break ties differently.
      const Case fresh = MakeCase<E>(shape);
      const auto grads = GradientsAt(*fresh.obj, objective::MakeDraftRule(*fresh.obj, s), false);
      // Runs on the orderings that were just checked, so the subgradients inside the record can be
      // compared with ones whose order is known.
      const SubGradients subs = Subgradients(*c.obj, orders);
      for (int m = 0; m < 4; ++m) {
        // The two library routes must agree to the last bit, while the comparison with the
        // definitions below allows kTol.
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
  if constexpr (IsF1<E>) GTEST_SKIP() << "the F1 edition improves by lower bounds";
  Case<E> c;
  // The second sample set below uses item 33, so the ground set needs at least 34 items.
  c.data = objectivetest::RandomDataset<E>({.seed = 24, .num_features = 40, .full_features = 30});
  c.params = objectivetest::TestParams(*c.data);
  // Set after TestParams has filled the parameters and before the objective is built from them; in
  // another order the 0 would be overwritten or come too late for MakeObjective.
  c.params.beta_complex = 0;
  c.obj = objectivetest::MakeObjective(c.data, c.params);
  const int n = c.obj->GroundSetSize();
  // The empty set leaves all items in one sorted group, while the second set splits off a group of
  // five members.
  for (const std::vector<int>& s : {std::vector<int>{}, std::vector<int>{0, 5, 9, 20, 33}}) {
    objective::DiffSubmodularGrads sups;
    const std::vector<Ordering> orders =
        GradientOrderings(*c.obj, objective::MakeDraftRule(*c.obj, s), sups);
    // Checks just the permutation and the split into members and others. Score order is not asked
    // for, because a NaN key has no place in an ascending order.
    for (const Ordering& order : orders) {
      EXPECT_THAT(order, UnorderedElementsAreArray(Every(n)));
      EXPECT_THAT(std::vector<int>(order.begin(), order.begin() + s.size()),
                  UnorderedElementsAreArray(s));
    }
    // Takes the parallel route through the whole record, so the NaN keys pass through that sort as
    // well.
    const auto grads = GradientsAt(*c.obj, objective::MakeDraftRule(*c.obj, s), true);
    for (const auto& sub : grads->f.subs) EXPECT_EQ(sub.size(), n);
  }
}

TYPED_TEST(GradientsAtTest, RecordsAreCachedByTheSetsItems) {
  using E = TypeParam;
  if constexpr (IsF1<E>) GTEST_SKIP() << "the F1 edition improves by lower bounds";
  const Case c = MakeCase<E>(kSpecs[0]);
  // The items are given as {3, 1} here and as {1, 3} below, so the lookups succeed only if the
  // cache ignores item order.
  const auto first = GradientsAt(*c.obj, objective::MakeDraftRule(*c.obj, {3, 1}), true);
  // Compares the returned pointers, not the contents: the same record must come back although this
  // call asks for the sequential computation.
  EXPECT_EQ(GradientsAt(*c.obj, objective::MakeDraftRule(*c.obj, {1, 3}), false), first);
  EXPECT_EQ(c.obj->CachedGrads({1, 3}), first);
  // A subset with other items must get a record of its own.
  EXPECT_NE(GradientsAt(*c.obj, objective::MakeDraftRule(*c.obj, {1}), false), first);
  // The parallel computation gives the same record as the sequential one.
  const Case fresh = MakeCase<E>(kSpecs[0]);
  // Needs an objective with an empty cache. On c.obj this call would hand back the parallel
  // record, and the comparison below would compare it with itself.
  const auto sequential =
      GradientsAt(*fresh.obj, objective::MakeDraftRule(*fresh.obj, {3, 1}), false);
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(sequential->f.subs[m], first->f.subs[m]);
    EXPECT_EQ(sequential->g.subs[m], first->g.subs[m]);
  }
}

template <typename E>
class SubgradientsTest : public ::testing::Test {};
TYPED_TEST_SUITE(SubgradientsTest, Editions, EditionNames);

TYPED_TEST(SubgradientsTest, ParallelEqualsSequential) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[1]);
  std::mt19937 rng(5);
  // Six arbitrary permutations, not tied to any set S, show that the subgradient code does not
  // rely on the four orderings that GradientOrderings makes.
  std::vector<Ordering> orders(6, Every(c.obj->GroundSetSize()));
  for (Ordering& o : orders) std::shuffle(o.begin(), o.end(), rng);
  const SubGradients seq = Subgradients(*c.obj, orders);
  const SubGradients par = ParallelSubgradients(*c.obj, orders);
  EXPECT_EQ(par.f, seq.f);
  EXPECT_EQ(par.g, seq.g);
  // An empty list of orderings is valid input and gives an empty result.
  EXPECT_TRUE(ParallelSubgradients(*c.obj, {}).f.empty());
}

// Keeps the order of the tasks, so comparing the names also checks the position of each procedure
// in the list.
template <lattice::Edition E>
std::vector<std::string> Names(const std::vector<ImproveTask<E>>& tasks) {
  std::vector<std::string> names;
  for (const ImproveTask<E>& t : tasks) names.push_back(StepProcedureName(t.procedure));
  return names;
}

template <typename E>
class ImproveTasksTest : public ::testing::Test {};
TYPED_TEST_SUITE(ImproveTasksTest, Editions, EditionNames);

TYPED_TEST(ImproveTasksTest, CandidateLists) {
  using E = TypeParam;
  // Built by hand with vectors of one element, since the task lists depend on which gradient
  // vectors exist and not on a dataset. Only the four subgradients of f and the two supergradients
  // of g are filled.
  objective::DiffSubmodularGrads grads;
  grads.f.subs.assign(4, std::vector<double>{1});
  grads.g.sup1 = {1};
  grads.g.sup2 = {2};
  // Four subgradients times two supergradients make eight ModMod tasks.
  const std::vector<std::string> modmods(8, "ModMod");

  // The sequential list puts the two SupSubDG tasks ahead of the ModMod ones; the parallel list
  // further down has the ModMod tasks first.
  std::vector<std::string> want = {"SupSubDG", "SupSubDG"};
  want.insert(want.end(), modmods.begin(), modmods.end());
  EXPECT_EQ(Names(ImproveTasks<E>(grads, false)), want);

  const std::vector<ImproveTask<E>> random = ImproveTasks<E>(grads, true);
  // The loop covers 24 randomised tasks at the front, eight per procedure, which leaves ten, the
  // size of the list without randomness. For example, k = 9 is SupSubRG with sup2.
  ASSERT_EQ(random.size(), 34);
  for (int k = 0; k < 24; ++k) {
    EXPECT_STREQ(StepProcedureName(random[k].procedure), k < 8    ? "SupSubUDG"
                                                         : k < 16 ? "SupSubRG"
                                                                  : "SupSubUSM");
    // Comparing data pointers shows that a task refers to the vectors inside grads instead of
    // copying them, so grads must outlive the tasks.
    EXPECT_EQ(random[k].sup.data(), k % 2 == 0 ? grads.g.sup1.data() : grads.g.sup2.data());
    EXPECT_TRUE(random[k].sub.empty());
  }

  want = modmods;
  // Eight ModMod tasks and these four make the twelve fixed tasks that the randomised ones follow
  // below.
  for (const char* name : {"SupSubDG", "SupSubDG", "SupSubSG", "SupSubSG"}) want.push_back(name);
  EXPECT_EQ(Names(ParallelImproveTasks<E>(grads, false, 64)), want);
  // Every ModMod pairs its subgradient with Sup1, then Sup2.
  const std::vector<ImproveTask<E>> plain = ParallelImproveTasks<E>(grads, false, 4);
  // The subgradient changes on every second task and the supergradient on each one: k = 5 pairs
  // subs[2] with sup2.
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(plain[k].sub.data(), grads.f.subs[k / 2].data());
    EXPECT_EQ(plain[k].sup.data(), k % 2 == 0 ? grads.g.sup1.data() : grads.g.sup2.data());
  }

  // Here r is how often each pair of randomised procedure and supergradient is repeated. The cases
  // fit r = max(4, (parallelism - 12) / 6) rounded down: 41 gives 29 / 6 = 4, 42 gives 30 / 6 = 5
  // and 48 gives 36 / 6 = 6.
  struct {
    int parallelism, r;
  } cases[] = {{1, 4}, {41, 4}, {42, 5}, {47, 5}, {48, 6}};
  for (const auto& tc : cases) {
    const std::vector<ImproveTask<E>> tasks = ParallelImproveTasks<E>(grads, true, tc.parallelism);
    // Twelve fixed tasks plus three procedures times two supergradients times r, so r = 5 gives
    // 42.
    ASSERT_EQ(tasks.size(), 12 + 6 * tc.r) << tc.parallelism;
    for (int k = 0; k < 6 * tc.r; ++k) {
      const ImproveTask<E>& t = tasks[12 + k];
      EXPECT_STREQ(StepProcedureName(t.procedure), k < 2 * tc.r   ? "SupSubUDG"
                                                   : k < 4 * tc.r ? "SupSubUSM"
                                                                  : "SupSubRG");
      // Repeats of one pair are adjacent, so the supergradient switches after r tasks. With r = 5,
      // k = 7 is still SupSubUDG but has moved on to sup2.
      EXPECT_EQ(t.sup.data(), (k / tc.r) % 2 == 0 ? grads.g.sup1.data() : grads.g.sup2.data());
    }
  }
}

// The result is never worse than the given set, its value is its F − G, and the src is
// empty exactly when the given set is kept.
template <lattice::Edition E>
void ExpectSoundImprovement(const Case<E>& c, const objective::DraftRule<E>& start,
                            const Improvement<E>& r) {
  const double before = c.obj->GainAt(start);
  EXPECT_GE(r.value, before);
  // Exact equality: the reported value must be the one GainAt gives for the returned set, not a
  // sum built up along the way.
  EXPECT_EQ(r.value, c.obj->GainAt(r.set));
  EXPECT_EQ(r.src.empty(), r.set.Equal(start)) << r.src;
  if (r.src.empty()) {
    EXPECT_EQ(r.value, before);
  }
}

template <typename E>
class ImproveTest : public ::testing::Test {};
TYPED_TEST_SUITE(ImproveTest, Editions, EditionNames);

TYPED_TEST(ImproveTest, NeverReturnsAWorseSet) {
  using E = TypeParam;
  if constexpr (IsF1<E>) GTEST_SKIP() << "the F1 edition improves by lower bounds";
  for (bool allow_random : {false, true}) {
    for (const DataSpec& shape : kSpecs) {
      const Case c = MakeCase<E>(shape, 3, allow_random);
      for (const std::vector<int>& s :
           objectivetest::SampleSets(c.obj->GroundSetSize(), shape.seed)) {
        // Larger samples are skipped, so both step variants are checked here on starts of up to
        // four items.
        if (s.size() > 4) continue;
        const objective::DraftRule<E> start = objective::MakeDraftRule(*c.obj, s);
        ExpectSoundImprovement(c, start, Improve(*c.obj, start));
        ExpectSoundImprovement(c, start, ParallelImprove(*c.obj, start));
        EXPECT_EQ(start.indices(), s);  // the given set is left untouched
      }
    }
  }
}

TYPED_TEST(ImproveTest, FixedPointIsKeptSilently) {
  using E = TypeParam;
  if constexpr (IsF1<E>) GTEST_SKIP() << "the F1 edition improves by lower bounds";
  const Case c = MakeCase<E>(kSpecs[2]);
  // Repeats the step from the empty set, with 64 as the step limit. The test needs this to settle
  // before the limit, so that one more step finds nothing.
  const objective::DraftRule<E> best =
      ImproveUntil(*c.obj, objective::MakeDraftRule(*c.obj, {}), 64, false);
  // Capturing starts after ImproveUntil, so the lines logged on the way to the fixed point do not
  // count.
  testing::internal::CaptureStderr();
  const Improvement<E> again = Improve(*c.obj, best);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(again.set.indices(), best.indices());
  EXPECT_EQ(again.src, "");
  EXPECT_EQ(again.value, c.obj->GainAt(best));
}

TYPED_TEST(ImproveTest, LogLines) {
  using E = TypeParam;
  if constexpr (IsF1<E>) GTEST_SKIP() << "the F1 edition improves by lower bounds";
  const Case c = MakeCase<E>(kSpecs[0]);
  const objective::DraftRule<E> empty = objective::MakeDraftRule(*c.obj, {});

  testing::internal::CaptureStderr();
  const Improvement<E> r = Improve(*c.obj, empty);
  std::string log = testing::internal::GetCapturedStderr();
  // Without an improvement there is no result line to look for, so the test stops here with the
  // reason.
  ASSERT_FALSE(r.src.empty()) << "the empty set should be improvable here";
  EXPECT_THAT(log, HasSubstr("---***> [Improve] max=" + base::FourDecimal(r.value) +
                             " src=" + r.src + "\n"));

  // The first capture has to be read before a second one starts, since googletest allows only one
  // stderr capturer at a time.
  testing::internal::CaptureStderr();
  const Improvement<E> p = ParallelImprove(*c.obj, empty);
  log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(p.src.empty());
  const std::vector<int> ids = p.set.Itemset();
  EXPECT_THAT(log, HasSubstr("---|||> [ParallelImprove] itemset=" + base::BracketedIds(ids) +
                             " obj=" + base::FourDecimal(p.value) + " src=" + p.src + "\n"));
}

template <typename E>
class ImproveUntilTest : public ::testing::Test {};
TYPED_TEST_SUITE(ImproveUntilTest, Editions, EditionNames);

TYPED_TEST(ImproveUntilTest, StopsAtTheFirstStepWithTheSameItems) {
  using E = TypeParam;
  if constexpr (IsF1<E>) GTEST_SKIP() << "the F1 edition improves by lower bounds";
  for (bool parallel : {false, true}) {
    // Built inside the loop, so the parallel run does not find records cached by the sequential
    // one.
    const Case c = MakeCase<E>(kSpecs[1]);
    const objective::DraftRule<E> start = objective::MakeDraftRule(*c.obj, {});
    const objective::DraftRule<E> best = ImproveUntil(*c.obj, start, 64, parallel);
    EXPECT_GE(c.obj->GainAt(best), 0);
    // One more step keeps the items, which shows that the run stopped at a fixed point and not at
    // its limit of 64.
    EXPECT_TRUE(Improve(*c.obj, best).set.Equal(best));
    // With a limit of 0 steps the start must come back unchanged.
    EXPECT_TRUE(ImproveUntil(*c.obj, start, 0, parallel).Equal(start));
  }
}

// Past the objective's deadline no improvement step starts: the set comes back as it was.
TYPED_TEST(ImproveUntilTest, TakesNoStepPastTheDeadline) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[0]);
  const objective::DraftRule<E> start = objective::MakeDraftRule(*c.obj, {});
  // Proves first that this start does improve under the normal limits; otherwise an unchanged set
  // below would say nothing about the deadline.
  ASSERT_FALSE(ImproveUntil(*c.obj, start, 64, false).Equal(start));
  objective::HeuristicLimits past = c.obj->limits();
  // Copying the limits and moving only the deadline keeps everything else equal; the smallest time
  // point lies before any reading of the clock.
  past.deadline = std::chrono::steady_clock::time_point::min();
  const objective::DiffSubmodularObjectivePtr<E> late =
      objective::MakeDiffSubmodularObjective(c.data, c.params, past);
  // This objective is made directly and not through MakeCase, so its reusable statistics are
  // computed here before a rule is built on it.
  late->ComputeReusableStats();
  const objective::DraftRule<E> late_start = objective::MakeDraftRule(*late, {});
  EXPECT_TRUE(ImproveUntil(*late, late_start, 64, false).Equal(late_start));
}

// No single add, drop or swap raises F − G by more than rounding.
template <lattice::Edition E>
void ExpectLocalOptimum(const Case<E>& c, const std::vector<int>& s, bool adds_only) {
  const double v = Value(c, s);
  for (int j = 0; j < c.obj->GroundSetSize(); ++j) {
    if (Contains(s, j)) continue;
    EXPECT_LE(Value(c, objectivetest::With(s, j)), v + kTol) << "add " << j;
  }
  // A pass that only adds items can end where a drop or a swap would still gain, so those checks
  // are left out for it.
  if (adds_only) return;
  // Tries |S| drops and |S| * (n - |S|) swaps, each scored from scratch: 2 members of 5 items give
  // 2 drops and 6 swaps. An empty set has neither.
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
      // Taken before the pass, which changes the set in place.
      const double before = c.obj->GainAt(set);
      AddItemsGreedily(*c.obj, set);
      EXPECT_GE(c.obj->GainAt(set), before - kTol);
      // The starting items must remain as a prefix in their given order, so new items may only be
      // appended.
      EXPECT_THAT(std::vector<int>(set.indices().begin(), set.indices().begin() + s.size()),
                  ElementsAreArray(s));
      ExpectLocalOptimum(c, set.indices(), true);
    }
  }
}

TYPED_TEST(AddItemsGreedilyTest, FullSetStaysAsItIs) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[0]);
  // With no candidate left to add, the pass must leave both the items and their order alone.
  objective::DraftRule<E> set = objective::MakeDraftRule(*c.obj, Every(c.obj->GroundSetSize()));
  AddItemsGreedily(*c.obj, set);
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
      // The last argument limits the search. The optimum check below holds only if the search ends
      // by itself before reaching it.
      SwapItemsLocally(*c.obj, set, 1000);
      EXPECT_GE(c.obj->GainAt(set), before - kTol);
      ExpectLocalOptimum(c, set.indices(), false);
      for (int x = 0; x < lattice::Parts<E>::kSize; ++x) {
        // Swaps change the exclude sets along with the items. Comparing contents, part by part,
        // with a rule rebuilt from the final items catches an update that drifted from them.
        EXPECT_EQ(*set.exclude()[x], *objective::MakeDraftRule(*c.obj, set.indices()).exclude()[x]);
      }
    }
  }
}

}  // namespace
}  // namespace heuristic
