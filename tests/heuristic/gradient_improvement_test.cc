/*
 * Checks the gradient steps that improve a draft rule and the loop around them. Task lists built
 * from hand-made gradients pin down which procedures are tried, in what order and with which
 * vectors. Improve and ParallelImprove take single steps, checked for value, source and log line,
 * and ImproveUntil repeats steps up to a fixed point, a step count or a deadline. The task lists
 * and the deadline are checked for every edition, the other tests only for those that improve by
 * gradients.
 */
#include "heuristic/gradient_improvement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/text.h"
#include "editions.h"
#include "heuristic/heuristic_fixture.h"
#include "heuristic/improvement.h"
#include "objective/diff_submodular.h"
#include "objective/objective_fixture.h"

namespace heuristic {
namespace {

using heuristictest::Every;
using heuristictest::kSpecs;
using objectivetest::Case;
using objectivetest::DataSpec;
using objectivetest::MakeCase;
using ::testing::HasSubstr;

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
  objective::DiffSubmodularGrads grads;
  // The numbers do not matter here: the checks tell vectors apart by address. Tasks point into
  // these vectors, so grads has to outlive every list made from it.
  grads.f.subs.assign(4, std::vector<double>{1});
  grads.g.sup1 = {1};
  grads.g.sup2 = {2};
  // Four subs, each paired with sup1 and sup2, give eight tasks.
  const std::vector<std::string> modmods(8, "ModMod");

  std::vector<std::string> want = {"SupSubDG", "SupSubDG"};
  want.insert(want.end(), modmods.begin(), modmods.end());
  EXPECT_EQ(Names(ImproveTasks<E>(grads, false)), want);

  const std::vector<ImproveTask<E>> random = ImproveTasks<E>(grads, true);
  // The 24 randomized tasks come first, followed by ten more, as many as the plain list holds. The
  // 24 form three runs of eight in which sup1 and sup2 alternate, so task 9 is SupSubRG with sup2.
  ASSERT_EQ(random.size(), 34);
  for (int k = 0; k < 24; ++k) {
    EXPECT_STREQ(StepProcedureName(random[k].procedure), k < 8    ? "SupSubUDG"
                                                         : k < 16 ? "SupSubRG"
                                                                  : "SupSubUSM");
    EXPECT_EQ(random[k].sup.data(), k % 2 == 0 ? grads.g.sup1.data() : grads.g.sup2.data());
    EXPECT_TRUE(random[k].sub.empty());
  }

  // The parallel list puts the ModMod tasks first, where the serial one starts with SupSubDG.
  want = modmods;
  for (const char* name : {"SupSubDG", "SupSubDG", "SupSubSG", "SupSubSG"}) want.push_back(name);
  EXPECT_EQ(Names(ParallelImproveTasks<E>(grads, false, 64)), want);
  // Every ModMod pairs its subgradient with Sup1, then Sup2.
  const std::vector<ImproveTask<E>> plain = ParallelImproveTasks<E>(grads, false, 4);
  for (int k = 0; k < 8; ++k) {
    // Task 5, for example, pairs subs[2] with sup2.
    EXPECT_EQ(plain[k].sub.data(), grads.f.subs[k / 2].data());
    EXPECT_EQ(plain[k].sup.data(), k % 2 == 0 ? grads.g.sup1.data() : grads.g.sup2.data());
  }

  // r is how often each randomized procedure is repeated per supergradient. The cases fit the
  // largest r for which 12 + 6 * r tasks do not exceed the parallelism, with a floor of 4: 41 has
  // room for 36 tasks, 42 for exactly 42 and 48 for exactly 48.
  struct {
    int parallelism, r;
  } cases[] = {{1, 4}, {41, 4}, {42, 5}, {47, 5}, {48, 6}};
  for (const auto& tc : cases) {
    const std::vector<ImproveTask<E>> tasks = ParallelImproveTasks<E>(grads, true, tc.parallelism);
    ASSERT_EQ(tasks.size(), 12 + 6 * tc.r) << tc.parallelism;
    for (int k = 0; k < 6 * tc.r; ++k) {
      // Behind the 12 fixed tasks each procedure has r tasks with sup1 and then r with sup2, in
      // blocks instead of alternating. With r = 4, k = 13 falls in the SupSubUSM block, and 13 / 4
      // = 3 is odd, so it uses sup2.
      const ImproveTask<E>& t = tasks[12 + k];
      EXPECT_STREQ(StepProcedureName(t.procedure), k < 2 * tc.r   ? "SupSubUDG"
                                                   : k < 4 * tc.r ? "SupSubUSM"
                                                                  : "SupSubRG");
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
  // Compared without a tolerance: the stored value has to be the very number that GainAt gives for
  // the returned set.
  EXPECT_EQ(r.value, c.obj->GainAt(r.set));
  EXPECT_EQ(r.src.empty(), r.set.Equal(start)) << r.src;
  if (r.src.empty()) {
    EXPECT_EQ(r.value, before);
  }
}

template <typename E>
class ImproveTest : public ::testing::Test {};
TYPED_TEST_SUITE(ImproveTest, EditionsWhere<ImprovesByGradients>, EditionNames);

TYPED_TEST(ImproveTest, NeverReturnsAWorseSet) {
  using E = TypeParam;
  for (bool allow_random : {false, true}) {
    for (const DataSpec& shape : kSpecs) {
      const Case c = MakeCase<E>(shape, 3, allow_random);
      for (const std::vector<int>& s :
           objectivetest::SampleSets(c.obj->GroundSetSize(), shape.seed)) {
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
  const Case c = MakeCase<E>(kSpecs[2]);
  // Repeating steps until nothing changes makes best a set that one more step cannot improve. The
  // capture starts afterwards, so the log of these steps stays out of the check.
  const objective::DraftRule<E> best =
      ImproveUntil(*c.obj, objective::MakeDraftRule(*c.obj, {}), 64, false);
  testing::internal::CaptureStderr();
  const Improvement<E> again = Improve(*c.obj, best);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(again.set.indices(), best.indices());
  EXPECT_EQ(again.src, "");
  EXPECT_EQ(again.value, c.obj->GainAt(best));
}

TYPED_TEST(ImproveTest, LogLines) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[0]);
  const objective::DraftRule<E> empty = objective::MakeDraftRule(*c.obj, {});

  testing::internal::CaptureStderr();
  const Improvement<E> r = Improve(*c.obj, empty);
  std::string log = testing::internal::GetCapturedStderr();
  // A step that improves nothing logs nothing, so the check of the log line needs a real
  // improvement.
  ASSERT_FALSE(r.src.empty()) << "the empty set should be improvable here";
  EXPECT_THAT(log, HasSubstr("---***> [Improve] max=" + base::FourDecimal(r.value) +
                             " src=" + r.src + "\n"));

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

// A suite name is bound to one list of types, so tests for fewer editions need a fixture name of
// their own.
template <typename E>
class ImproveUntilOfGradientStepsTest : public ImproveUntilTest<E> {};
TYPED_TEST_SUITE(ImproveUntilOfGradientStepsTest, EditionsWhere<ImprovesByGradients>, EditionNames);
TYPED_TEST(ImproveUntilOfGradientStepsTest, StopsAtTheFirstStepWithTheSameItems) {
  using E = TypeParam;
  for (bool parallel : {false, true}) {
    const Case c = MakeCase<E>(kSpecs[1]);
    const objective::DraftRule<E> start = objective::MakeDraftRule(*c.obj, {});
    const objective::DraftRule<E> best = ImproveUntil(*c.obj, start, 64, parallel);
    EXPECT_GE(c.obj->GainAt(best), 0);
    // One more serial step must find nothing, even when the loop ran in parallel. The line after
    // it shows that a step count of 0 returns the start unchanged.
    EXPECT_TRUE(Improve(*c.obj, best).set.Equal(best));
    EXPECT_TRUE(ImproveUntil(*c.obj, start, 0, parallel).Equal(start));
  }
}

// Past the objective's deadline no improvement step starts: the set comes back as it was.
TYPED_TEST(ImproveUntilTest, TakesNoStepPastTheDeadline) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[0]);
  const objective::DraftRule<E> start = objective::MakeDraftRule(*c.obj, {});
  // Proves that steps do change this start when the deadline allows them; otherwise the last check
  // would say nothing about the deadline.
  ASSERT_FALSE(ImproveUntil(*c.obj, start, 64, false).Equal(start));
  objective::HeuristicLimits past = c.obj->limits();
  // The earliest time the clock can express lies in the past at any moment, so the outcome does
  // not depend on how fast the test runs.
  past.deadline = std::chrono::steady_clock::time_point::min();
  // The deadline belongs to the limits an objective is made with, so a second objective is built
  // over the same data and parameters.
  const objective::DiffSubmodularObjectivePtr<E> late =
      objective::MakeDiffSubmodularObjective(c.data, c.params, past);
  late->ComputeReusableStats();
  // Draft rules are made from an objective, so the start is built anew from this one instead of
  // reused.
  const objective::DraftRule<E> late_start = objective::MakeDraftRule(*late, {});
  EXPECT_TRUE(ImproveUntil(*late, late_start, 64, false).Equal(late_start));
}

}  // namespace
}  // namespace heuristic
