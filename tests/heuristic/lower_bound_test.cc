/*
 * Checks the lower bound on the gain of a candidate set, taken at an anchor set, and the search
 * steps that raise it. ReferenceScalars rebuilds the bound's scalars from plain set evaluations,
 * and the tests go up in layers from there: item enumerations, scalars, the bound with its
 * logarithm, the cached AnchoredBound, the local search, and whole improvement steps. Most tests
 * run once per random dataset, and the bound tests also go over a fixed list of anchor and
 * candidate pairs.
 */
#include "heuristic/lower_bound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "editions.h"
#include "heuristic/improvement.h"
#include "objective/objective_fixture.h"

namespace heuristic {
namespace {

// The lower-bound procedures serve the F1 edition only.
using E = lattice::F1;

using objectivetest::Case;
using objectivetest::DataSpec;
using objectivetest::FG;
using objectivetest::MakeCase;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Used where the reference and the library sum in different orders; results meant to be bit-equal
// are compared exactly.
constexpr double kTol = 1e-9;

const std::vector<DataSpec> kSpecs = objectivetest::MixedSpecs(61);

objective::DraftRule<E> Set(const Case<E>& c, std::vector<int> items) {
  return objective::MakeDraftRule(*c.obj, std::move(items));
}

bool Contains(const std::vector<int>& s, int i) {
  return std::find(s.begin(), s.end(), i) != s.end();
}

// Set difference that keeps the order of a, which the enumeration test relies on: Minus({7, 1, 3,
// 2}, {3, 5}) is {7, 1, 2}.
std::vector<int> Minus(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> out;
  for (int i : a) {
    if (!Contains(b, i)) out.push_back(i);
  }
  return out;
}

// One callback call of an enumeration, stored in call order so that both the order and the gains
// can be checked.
struct Visit {
  int item;
  double f, g;
};

// The scalar bounds of (x, y) from their definitions on plain set algebra: TP and cov of
// every set involved are recomputed from the records.
DiffSubmodularScalar ReferenceScalars(const Case<E>& c, const std::vector<int>& x,
                                      const std::vector<int>& y) {
  const lattice::Dataset<E>& d = *c.data;
  const int n = d.NumChild();
  std::vector<int> every(n);
  std::iota(every.begin(), every.end(), 0);
  const FG at_x = objectivetest::Modular(d, x), at_y = objectivetest::Modular(d, y);
  const FG at_empty = objectivetest::Modular(d, {}), at_all = objectivetest::Modular(d, every);
  DiffSubmodularScalar s;
  // The sums start from the negated value at x and gain one correction per item in which x and y
  // differ, so for x equal to y they stay at -f(x) and -g(x).
  double a1 = -at_x.f, a2 = -at_x.f, b1 = -at_x.g, b2 = -at_x.g;
  const std::vector<int> z = Minus(x, y);
  // Items to drop. The first bound measures the dropped items without j against x, the second
  // takes j out of the full item set. For x = {7, 1, 3, 2} and y = {3, 5}, j = 7 uses {1, 2} in
  // the first and all items but 7 in the second.
  for (int j : z) {
    const FG other = objectivetest::Modular(d, objectivetest::Without(z, j));
    const FG all_but_j = objectivetest::Modular(d, objectivetest::Without(every, j));
    a1 += other.f - at_x.f;
    a2 += all_but_j.f - at_all.f;
    b1 += other.g - at_x.g;
    b2 += all_but_j.g - at_all.g;
  }
  // Items to add. The first bound adds i to the empty set, the second adds it to x; in the same
  // example i = 5 uses {5} and {7, 1, 3, 2, 5}.
  for (int i : Minus(y, x)) {
    const FG alone = objectivetest::Modular(d, {i});
    const FG added = objectivetest::Modular(d, objectivetest::With(x, i));
    a1 += at_empty.f - alone.f;
    a2 += at_x.f - added.f;
    b1 += at_empty.g - alone.g;
    b2 += at_x.g - added.g;
  }
  // The ratio for f has no smoothing term, so it is infinite or NaN when f(x) is 0.
  s.f = {a1, a2, at_y.f / at_x.f};
  // Here data_pos is added above and below: with data_pos = 3, g(y) = 5 and g(x) = 1 the ratio is
  // 8 / 4 = 2.
  s.g = {b1, b2, (at_y.g + c.params.data_pos) / (at_x.g + c.params.data_pos)};
  return s;
}

// Pairs (anchor, candidate): disjoint, nested both ways, overlapping, equal, empty.
const std::vector<std::pair<std::vector<int>, std::vector<int>>> kPairs = {
    {{}, {}},
    {{}, {3, 1}},
    {{2, 5}, {}},
    {{4, 0, 6}, {4, 0, 6}},
    {{0, 1}, {1, 0, 7}},
    {{7, 1, 3, 2}, {3, 5}},
    {{5}, {8, 2, 6, 0}},
    {{6, 2, 8}, {2}},
};

class LowerBoundTest : public ::testing::TestWithParam<DataSpec> {};

TEST_P(LowerBoundTest, EnumerationsVisitTheDifferencesInOrderWithModularGains) {
  const Case c = MakeCase<E>(GetParam());
  const lattice::Dataset<E>& d = *c.data;
  for (const auto& [x, y] : kPairs) {
    SCOPED_TRACE(::testing::PrintToString(x) + " / " + ::testing::PrintToString(y));
    const FG at_x = objectivetest::Modular(d, x);
    std::vector<Visit> on, toward;
    // The items to add are visited with the anchor as base, the items to drop by the second call;
    // the visits are collected first and compared afterwards.
    AnchorGainsOn(*c.obj, Set(c, x), Set(c, y), [&](int i, double f, double g) {
      on.push_back({i, f, g});
    });
    AnchorGainsToward(*c.obj, Set(c, x), Set(c, y), [&](int j, double f, double g) {
      toward.push_back({j, f, g});
    });

    const std::vector<int> added = Minus(y, x), dropped = Minus(x, y);
    // Fatal, because the loop indexes the visits by the position of the expected items.
    ASSERT_EQ(on.size(), added.size());
    for (size_t k = 0; k < added.size(); ++k) {
      const FG with = objectivetest::Modular(d, objectivetest::With(x, added[k]));
      EXPECT_EQ(on[k].item, added[k]);
      // The gain is the value at x minus the value with the item added, so a drop in f shows up as
      // a positive number.
      EXPECT_NEAR(on[k].f, at_x.f - with.f, kTol);
      EXPECT_NEAR(on[k].g, at_x.g - with.g, kTol);
    }
    ASSERT_EQ(toward.size(), dropped.size());
    for (size_t k = 0; k < dropped.size(); ++k) {
      // The set compared with x is the dropped items without this one, not x without it.
      const FG other = objectivetest::Modular(d, objectivetest::Without(dropped, dropped[k]));
      EXPECT_EQ(toward[k].item, dropped[k]);
      EXPECT_NEAR(toward[k].f, other.f - at_x.f, kTol);
      EXPECT_NEAR(toward[k].g, other.g - at_x.g, kTol);
    }
  }
}

TEST_P(LowerBoundTest, ScalarsMatchTheirDefinitions) {
  const Case c = MakeCase<E>(GetParam());
  for (const auto& [x, y] : kPairs) {
    SCOPED_TRACE(::testing::PrintToString(x) + " / " + ::testing::PrintToString(y));
    const DiffSubmodularScalar want = ReferenceScalars(c, x, y);
    const DiffSubmodularScalar got = BoundScalarsAt(*c.obj, Set(c, x), Set(c, y));
    EXPECT_NEAR(got.f.sup1scalar, want.f.sup1scalar, kTol);
    EXPECT_NEAR(got.f.sup2scalar, want.f.sup2scalar, kTol);
    EXPECT_NEAR(got.g.sup1scalar, want.g.sup1scalar, kTol);
    EXPECT_NEAR(got.g.sup2scalar, want.g.sup2scalar, kTol);
    EXPECT_NEAR(got.g.suplogscalar, want.g.suplogscalar, kTol);
    // Compared only when the anchor's f is not 0, since a difference from infinity or NaN cannot
    // fall within a tolerance.
    if (std::isfinite(want.f.suplogscalar)) {
      EXPECT_NEAR(got.f.suplogscalar, want.f.suplogscalar, kTol);
    }
  }
}

// ln above 1 and the tangent of ln at 1 below it; data_pos moves the argument across 1
// without changing the scalars it is taken from.
TEST_P(LowerBoundTest, BoundTakesLogAboveOneAndTangentBelow) {
  Case c = MakeCase<E>(GetParam());
  int logs = 0, tangents = 0;
  for (double data_pos : {0.0, 0.5, 3.0, 40.0}) {
    c.params.data_pos = data_pos;
    // The objective is rebuilt because the parameters it was made from have changed.
    c.obj = objectivetest::MakeObjective(c.data, c.params);
    for (const auto& [x, y] : kPairs) {
      const DiffSubmodularScalar s = ReferenceScalars(c, x, y);
      auto term = [&](double sup) {
        // The argument of the logarithm. For v = 3 the term uses ln 3, about 1.0986; for v = 0.5
        // it uses v - 1 = -0.5. Both give 0 at v = 1, and the tangent stays finite when v is 0 or
        // negative.
        const double v = data_pos - sup;
        (v > 1 ? logs : tangents) += 1;
        return c.params.beta_pos * (v > 1 ? std::log(v) : v - 1) - s.g.suplogscalar;
      };
      // Both scalars give a bound from below, so the larger one is the tighter.
      const double want = std::max(term(s.f.sup1scalar), term(s.f.sup2scalar));
      EXPECT_NEAR(LowerBoundAt(*c.obj, Set(c, x), Set(c, y)), want, kTol) << "DataPos " << data_pos;
    }
  }
  // The two counters make sure that the chosen values of data_pos reached both branches.
  EXPECT_GT(logs, 0);
  EXPECT_GT(tangents, 0);
}

// One anchored bound serves every candidate of an anchor, in any order, and gives exactly
// what LowerBoundAt computes from scratch, whether the candidate comes as a set or as its
// items with its coverage weights.
TEST_P(LowerBoundTest, AnchoredBoundEqualsTheBoundFromScratch) {
  for (double data_pos : {0.0, 3.0}) {
    Case c = MakeCase<E>(GetParam());
    c.params.data_pos = data_pos;
    c.obj = objectivetest::MakeObjective(c.data, c.params);
    for (const auto& [x, unused] : kPairs) {
      const objective::DraftRule<E> anchor = Set(c, x);
      // Created once per anchor and kept over both rounds, so that later calls run on whatever
      // earlier candidates left in its caches.
      AnchoredBound bound(*c.obj, anchor);
      for (int round = 0; round < 2; ++round) {  // the second round reads the caches
        for (const auto& [unusedX, y] : kPairs) {
          SCOPED_TRACE(::testing::PrintToString(x) + " / " + ::testing::PrintToString(y));
          const objective::DraftRule<E> candidate = Set(c, y);
          const double want = LowerBoundAt(*c.obj, anchor, candidate);
          EXPECT_EQ(bound.At(candidate), want);
          // The second form of At takes the weights from the caller, so they are summed here from
          // the candidate's own exclude sets.
          lattice::SumWeights64<E> covered;
          covered.pos = objectivetest::W(*c.data, *candidate.exclude().pos);
          covered.neg = objectivetest::W(*c.data, *candidate.exclude().neg);
          EXPECT_EQ(bound.At(y, covered), want);
        }
      }
    }
  }
}

// With a positive bound a member is only replaced by an item that beats 1.2 times the
// bound; when none does, the member weakest by gain is dropped.
TEST_P(LowerBoundTest, LocalSearchDropsAMemberNoItemBeatsByTwentyPercent) {
  const Case c = MakeCase<E>(GetParam());
  const int n = c.data->NumChild();
  int checked = 0;
  for (const auto& [x, y] : kPairs) {
    // An empty set has no member to drop.
    if (y.empty()) continue;
    objective::DraftRule<E> set = Set(c, y);
    // A sorted copy foretells which member the search will take first, while the set itself is
    // passed on unsorted.
    objective::DraftRule<E> sorted = set;
    sorted.SortItemsetByGain(false);
    const objective::DraftRule<E> anchor = Set(c, x);
    const double bound = LowerBoundAt(*c.obj, anchor, sorted);
    // Written as a negation so that a NaN bound is skipped too.
    if (!(bound > 0)) continue;
    bool beaten = false;
    for (int j = 0; j < n; ++j) {
      // Other members would become duplicates. The first member itself may stay in: it gives back
      // the same bound, which cannot exceed 1.2 times itself when positive.
      if (j != sorted.indices()[0] && Contains(sorted.indices(), j)) continue;
      std::vector<int> replaced = sorted.indices();
      replaced[0] = j;
      // With a bound of 2.0, a replacement has to come out above 2.4 to count.
      beaten |= LowerBoundAt(*c.obj, anchor, Set(c, replaced)) > 1.2 * bound;
    }
    if (beaten) continue;
    ++checked;
    // A limit of one step: the first sorted member goes and the others keep their sorted order.
    LocalSearchLowerBound(*c.obj, anchor, set, 1);
    EXPECT_THAT(set.indices(), ElementsAreArray(std::vector<int>(sorted.indices().begin() + 1,
                                                                 sorted.indices().end())));
  }
  // Pairs that do not fit the case are skipped above, so this guards against a run in which
  // nothing was tested.
  EXPECT_GT(checked, 0) << "no pair had a positive bound that nothing beat";
}

TEST_P(LowerBoundTest, ImprovementIsAcceptedByTheTrueGainOnly) {
  const Case c = MakeCase<E>(GetParam());
  for (const std::vector<int>& start : objectivetest::SampleSets(c.data->NumChild(), 5)) {
    const objective::DraftRule<E> set = Set(c, start);
    const Improvement<E> r = ImproveByLowerBound(*c.obj, set);
    // The source text tells whether the step was accepted. It is filled in both cases, unlike the
    // empty src that Improve gives for a kept set.
    if (r.src == "====>====> MM improve...") {
      EXPECT_GT(r.value, c.obj->GainAt(set));
    } else {
      EXPECT_EQ(r.src, "====>====> MM No improve...");
      EXPECT_THAT(r.set.indices(), ElementsAreArray(start));
    }
    EXPECT_NEAR(r.value, c.obj->GainAt(r.set), kTol);
  }
}

TEST_P(LowerBoundTest, StepAtAFixedPointKeepsTheSetAndLogsNoImprove) {
  const Case c = MakeCase<E>(GetParam());
  // Found before capturing starts, so the log below holds the output of a single step.
  const objective::DraftRule<E> fixed = ImproveByLowerBoundUntil(*c.obj, Set(c, {}), 64);
  ::testing::internal::CaptureStderr();
  const Improvement<E> r = ImproveByLowerBound(*c.obj, fixed);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.src, "====>====> MM No improve...");
  EXPECT_THAT(r.set.indices(), ElementsAreArray(fixed.indices()));
  EXPECT_DOUBLE_EQ(r.value, c.obj->GainAt(fixed));
  // The space before the line break is part of the expected text.
  EXPECT_THAT(log, HasSubstr("---|||> [MM Algo No Improve] \n"));
}

TEST_P(LowerBoundTest, ImproveUntilOfTheEditionIsTheLowerBoundOne) {
  const Case c = MakeCase<E>(GetParam());
  ::testing::internal::CaptureStderr();
  // Only the call through ImproveUntil is captured. The direct call runs after the log has been
  // read, so its output cannot satisfy the checks below.
  const objective::DraftRule<E> via_dispatch = ImproveUntil(*c.obj, Set(c, {}), 64, true);
  const std::string log = ::testing::internal::GetCapturedStderr();
  const objective::DraftRule<E> direct = ImproveByLowerBoundUntil(*c.obj, Set(c, {}), 64);
  EXPECT_TRUE(via_dispatch.Equal(direct));
  EXPECT_GE(c.obj->GainAt(direct), 0);
  // If the empty set is already a fixed point, no improvement line is due.
  if (!direct.indices().empty()) {
    EXPECT_THAT(log, HasSubstr("---|||> [Improve] itemset=["));
    EXPECT_THAT(log, HasSubstr("src=====>====> MM improve..."));
  }
}

INSTANTIATE_TEST_SUITE_P(Datasets, LowerBoundTest, ::testing::ValuesIn(kSpecs));

// Fewer candidate features than greedy steps: the steps stop when the items run out.
TEST(LowerBoundSmallTest, FewerItemsThanGreedySteps) {
  // With 0 features the ground set is empty, and the step must still return a valid result whose
  // value matches its set.
  for (int num_features : {0, 1, 3, 5}) {
    const Case c = MakeCase<E>({.seed = 64, .num_features = num_features, .density = 0.8});
    const objective::DraftRule<E> start = Set(c, {});
    const Improvement<E> r = ImproveByLowerBound(*c.obj, start);
    EXPECT_LE(r.set.size(), num_features);
    EXPECT_GE(r.value, 0);
    EXPECT_NEAR(r.value, c.obj->GainAt(r.set), kTol);
  }
}

}  // namespace
}  // namespace heuristic
