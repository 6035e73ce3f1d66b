/*
 * Checks the construction of a rule, from the whole heuristic down to its steps. ConstructRule
 * runs on random datasets small enough for exhaustive search, where its F − G must lie between the
 * best single feature and the true optimum, and on inputs that leave nothing to choose.
 * GreedyRatioExtend runs on hand-made tables whose ratios can be worked out on paper.
 * RestrictedSearch, ProjectAndSearch and Refine run on random data with fixed seeds and are
 * compared with an enumeration, with a second call or through their log.
 */
#include "heuristic/construction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "editions.h"
#include "objective/objective_fixture.h"

namespace heuristic {
namespace {

using lattice::DatasetPtr;
using objectivetest::DataSpec;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr double kTol = 1e-9;

// The learner's default heuristic settings on two threads.
HeuristicSettings TestSettings(bool exact) {
  return {.limits = {.max_length = 8, .parallelism = 2},
          .exact = exact,
          .search = {.time_limit = std::chrono::seconds(5), .parallelism = 2}};
}

// F − G of items computed from the records, independently of the objective under test.
template <lattice::Edition E>
double Value(const lattice::Dataset<E>& d, const objective::ObjectiveParams<E>& p,
             const std::vector<int>& items) {
  const objectivetest::FG fg = objectivetest::SetFunctions(d, p, items);
  return fg.f - fg.g;
}

// The best F − G over every subset of the n items (the empty set included).
template <lattice::Edition E>
double BruteForceBest(const lattice::Dataset<E>& d, const objective::ObjectiveParams<E>& p, int n) {
  // Starting at 0 stands for the empty set, so the masks begin at 1. Bit i of a mask puts item i
  // in: mask 5 means items 0 and 2. The work doubles with each item, and the shift needs n below
  // the width of unsigned.
  double best = 0;
  for (unsigned mask = 1; mask < (1u << n); ++mask) {
    std::vector<int> items;
    for (int i = 0; i < n; ++i) {
      if (mask >> i & 1) items.push_back(i);
    }
    best = std::max(best, Value(d, p, items));
  }
  return best;
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  // The search resumes one character after the last hit, so overlapping hits count too: aa occurs
  // twice in aaa.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// ---- Tarvel on random datasets against exhaustive search.

DataSpec RandomSpec(uint32_t seed) {
  // The shape follows from the seed alone. Seed 8 gives 16 + 3 * 4 = 28 positives, 14 + 1 * 3 = 17
  // negatives, 4 + 1 = 5 features, no weights and density 0.55 + 0.05 * 2 = 0.65. The number of
  // features stays within 4 to 10, which keeps an exhaustive search to about a thousand subsets.
  return {.seed = seed,
          .num_pos = 16 + static_cast<int>(seed % 5) * 4,
          .num_neg = 14 + static_cast<int>(seed % 7) * 3,
          .num_features = 4 + static_cast<int>(seed % 7),
          .weighted = seed % 3 == 0,
          .density = 0.55 + 0.05 * (seed % 6)};
}

class TarvelQualityTest : public ::testing::TestWithParam<bool> {};

// The construction starts with a greedy step and only ever accepts improvements, so it is
// never worse than the best single feature. How often it reaches the exhaustive optimum is
// a quality figure, printed, not a threshold.
template <lattice::Edition E, typename Param>
void AtLeastTheBestSingleFeature(const Param& param) {
  const bool exact = param;
  const HeuristicSettings settings = TestSettings(exact);
  constexpr int kSeeds = 200;
  int optimal = 0;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    const DatasetPtr<E> data = objectivetest::RandomDataset<E>(RandomSpec(seed));
    const objective::ObjectiveParams<E> params = objectivetest::TestParams(*data);
    const std::vector<std::vector<int>> result = ConstructRule(settings, data, params, {}).value();
    // An ASSERT in a helper leaves only the helper: a failure here skips the remaining seeds of
    // this edition, while the calling test goes on with the next one.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(std::is_sorted(result[0].begin(), result[0].end()));
    // The result holds feature ids, while Value works on indices into the dataset, so they are
    // translated first.
    const double value = Value(*data, params, data->FeatureIdsToIndices(result[0]));
    // Starts below every possible value because all single features may lose.
    double best_single = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < data->NumChild(); ++i)
      best_single = std::max(best_single, Value(*data, params, {i}));
    EXPECT_GE(value, best_single - kTol);
    const double best = BruteForceBest(*data, params, data->NumChild());
    // No subset can beat the exhaustive optimum, so a larger value would mean that the items
    // returned and the enumeration do not speak of the same data.
    EXPECT_LE(value, best + kTol);
    optimal += value >= best - kTol;
  }
  std::printf("[ quality  ] %s edition, ExactInHeuristic %s: optimum on %d of %d datasets\n",
              IsF1<E> ? "F1" : "coverage", exact ? "on" : "off", optimal, kSeeds);
  ::testing::Test::RecordProperty("optimal", optimal);
}

TEST_P(TarvelQualityTest, AtLeastTheBestSingleFeature) {
  {
    SCOPED_TRACE("coverage edition");
    AtLeastTheBestSingleFeature<lattice::Coverage>(GetParam());
  }
  {
    SCOPED_TRACE("F1 edition");
    AtLeastTheBestSingleFeature<lattice::F1>(GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(ExactInHeuristic, TarvelQualityTest, ::testing::Bool());

template <typename E>
class TarvelTest : public ::testing::Test {};
TYPED_TEST_SUITE(TarvelTest, Editions, EditionNames);

TYPED_TEST(TarvelTest, NoPositiveSingleGainGivesOneEmptyItemset) {
  using E = TypeParam;
  const DatasetPtr<E> data = objectivetest::RandomDataset<E>({.seed = 7, .num_features = 8});
  objective::ObjectiveParams<E> params = objectivetest::TestParams(*data);
  // Coverage edition: every feature costs more than it can gain. F1 edition: losing a single
  // positive costs more than any precision can gain.
  params.beta_complex = 100;
  params.beta_pos = 50;
  // Confirms the premise on this dataset before the construction runs: no single feature gains.
  // The expected result is then one itemset without items, not an empty list of itemsets.
  for (int i = 0; i < data->NumChild(); ++i) ASSERT_LE(Value(*data, params, {i}), 0);
  EXPECT_THAT(ConstructRule(TestSettings(false), data, params, {}).value(), ElementsAre(IsEmpty()));
}

TYPED_TEST(TarvelTest, NoCandidateFeaturesGivesOneEmptyItemset) {
  using E = TypeParam;
  // With no features there is nothing for a first greedy step to take; the answer must still be a
  // list holding one empty itemset, with the exact search on or off.
  const DatasetPtr<E> data = objectivetest::RandomDataset<E>({.seed = 9, .num_features = 0});
  for (bool exact : {false, true}) {
    EXPECT_THAT(
        ConstructRule(TestSettings(exact), data, objectivetest::TestParams(*data), {{}}).value(),
        ElementsAre(IsEmpty()));
  }
}

template <typename E>
class ConstructRuleTest : public ::testing::Test {};
TYPED_TEST_SUITE(ConstructRuleTest, Editions, EditionNames);

TYPED_TEST(ConstructRuleTest, RefusesANonPositiveBetaComplex) {
  using E = TypeParam;
  const DatasetPtr<E> data = objectivetest::RandomDataset<E>({.seed = 8, .num_features = 4});
  for (double beta_complex : {0.0, -0.5}) {
    objective::ObjectiveParams<E> params = objectivetest::TestParams(*data);
    params.beta_complex = beta_complex;
    const absl::StatusOr<std::vector<std::vector<int>>> result =
        ConstructRule(TestSettings(true), data, params, {});
    // A bad weight comes back as a status instead of a rule. The bound is strict, so 0 is refused
    // like a negative number, and the message is compared word for word.
    EXPECT_EQ(result.status().code(), absl::StatusCode::kInvalidArgument) << beta_complex;
    EXPECT_EQ(result.status().message(), "BetaComplex should be greater than 0.");
  }
}

// ---- GreedyRatioExtend on hand-made tables.

// One feature: the records it carries, positives then negatives, as 0/1 texts.
struct Column {
  // Character r stands for record r within its class.
  std::string pos, neg;
};

template <lattice::Edition E>
DatasetPtr<E> TableRoot(const std::vector<Column>& columns) {
  std::vector<base::BitmapPtr> pos, neg;
  std::vector<int> ids;
  // The sizes come from the first column, so the list must not be empty and every column needs
  // texts of these same two lengths.
  const uint32_t num_pos = columns[0].pos.size(), num_neg = columns[0].neg.size();
  for (const Column& c : columns) {
    base::Bitmap p, n;
    for (uint32_t r = 0; r < num_pos; ++r) {
      if (c.pos[r] == '1') p.Add(r);
    }
    for (uint32_t r = 0; r < num_neg; ++r) {
      // Records share one numbering with the positives first, so negatives are shifted by num_pos.
      // With four positives, 000011 sets bits 8 and 9.
      if (c.neg[r] == '1') n.Add(num_pos + r);
    }
    pos.push_back(base::Share(std::move(p)));
    neg.push_back(base::Share(std::move(n)));
    // The id is the count of ids so far, which makes it equal to the column's position in the
    // table.
    ids.push_back(static_cast<int>(ids.size()));
  }
  return lattice::MakeRootDataset<E>(pos, neg, ids, num_pos, num_neg, {});
}

template <lattice::Edition E>
objective::ObjectiveParams<E> TableParams() {
  objective::ObjectiveParams<E> p{
      {.beta_pos = 1, .beta_neg = 1, .beta_complex = 1, .beta_diverse = 0}};
  // Set only for an edition whose parameters have this field; for the others the requires test
  // discards the statement, which would not compile there.
  if constexpr (requires { p.data_pos; }) p.data_pos = 10;
  return p;
}

// Four positives, six negatives. A: ratio 4/2 (coverage) and loses a positive; B: ratio 2/1,
// carries every positive; C: a copy of B.
const std::vector<Column> kTies = {{"1110", "000011"}, {"1111", "001111"}, {"1111", "001111"}};
// X: every positive, no negative (leaves out everything F rewards); Y: loses a positive and
// five negatives; Z: every positive, loses one negative.
const std::vector<Column> kSaturating = {
    {"1111", "000000"}, {"1110", "100000"}, {"1111", "011111"}};
// Features carried by every record: adding one changes no gain.
const std::vector<Column> kFull = {{"1111", "111111"}, {"1111", "111111"}};

// The grown set and the trimmed prefix.
struct Extension {
  // Both follow the order of the draft rule, so {1, 0} says that item 1 came first, and trimmed is
  // a leading part of extended.
  std::vector<int> extended, trimmed;
};

struct ExtendCase {
  const char* why;
  const std::vector<Column>* columns;
  std::vector<int> start;
  // Bounds the size of the whole set, start included, not the number of items added: a start of
  // three items with limit 2 gets nothing more.
  int limit;
  double factor;
  // The editions score items by different ratios, so the same table may grow in another order or
  // stop earlier.
  Extension coverage, f1;
};

// The coverage case with limit 2 and the weights of TableParams runs as follows. A gains F 4 for G
// 2 and B gains F 2 for G 1, a tie at ratio 2 that the smaller G settles for B. A then rules out
// two more negatives, F 2, for one lost positive and its own cost, G 2. The prefixes {1} and {1,
// 0} are worth 2 - 1 = 1 and 4 - 3 = 1, so the first is kept.
const ExtendCase kExtendCases[] = {
    {"equal ratio: smaller G gain (coverage), then smaller index (B before its copy C)",
     &kTies,
     {},
     1,
     0,
     {{1}, {1}},
     {{1}, {1}}},
    {"on equal values the first prefix is kept", &kTies, {}, 2, 0, {{1, 0}, {1}}, {{1, 0}, {1}}},
    {"the copy adds nothing: ratio 0 (coverage) or 0/0, never chosen, ends the extension (F1)",
     &kTies,
     {},
     3,
     0,
     {{1, 0, 2}, {1}},
     {{1, 0}, {1}}},
    {"a factor makes the F1 ratios finite: the copy gets ratio 0 and is taken",
     &kTies,
     {},
     3,
     0.5,
     {{1, 0, 2}, {1}},
     {{0, 1, 2}, {0}}},
    {"saturated ratio set restarts empty: next item as if nothing were chosen",
     &kSaturating,
     {},
     2,
     0,
     {{0, 1}, {0}},
     {{0, 2}, {0}}},
    {"limit not above the set's size extends nothing; trimmed is the best prefix",
     &kSaturating,
     {2, 0, 1},
     2,
     0,
     {{2, 0, 1}, {2, 0}},
     {{2, 0, 1}, {2, 0}}},
    {"only features that change nothing: every F1 ratio undefined, nothing is added",
     &kFull,
     {},
     5,
     0,
     {{0, 1}, {0}},
     {{}, {}}},
};

// GoogleTest finds this overload by argument-dependent lookup and describes a failing case by its
// reason instead of its raw bytes.
void PrintTo(const ExtendCase& c, std::ostream* os) { *os << c.why; }

class GreedyRatioExtendTest : public ::testing::TestWithParam<ExtendCase> {};

template <lattice::Edition E, typename Param>
void ExtendsByRatioAndTrimsToTheBestPrefix(const Param& param) {
  const ExtendCase& c = param;
  SCOPED_TRACE(c.why);
  const DatasetPtr<E> data = TableRoot<E>(*c.columns);
  objective::ObjectiveParams<E> params = TableParams<E>();
  // The factor is a weight of the F1 objective; the coverage ratio has none.
  if constexpr (requires { params.factor_g; }) params.factor_g = c.factor;
  const objective::DiffSubmodularObjectivePtr<E> obj = objectivetest::MakeObjective(data, params);
  objective::DraftRule<E> set = objective::MakeDraftRule(*obj, c.start);
  // The set is grown in place and the best prefix comes back as a rule of its own, so both are
  // checked. In the coverage case that starts at {2, 0, 1}, the prefixes are worth 1 - 1 = 0, 6 -
  // 2 = 4 and 6 - 4 = 2: {2, 0} is returned while the set keeps its three items.
  const objective::DraftRule<E> trimmed = GreedyRatioExtend(*obj, set, c.limit);
  const Extension& want = IsF1<E> ? c.f1 : c.coverage;
  // In the saturating coverage case X rules out all six negatives, so neither Y nor Z can add to
  // F. Their ratios are then taken as if nothing were chosen, 5 / 2 for Y and 1 / 1 for Z, and Y
  // follows X.
  EXPECT_THAT(set.indices(), ElementsAreArray(want.extended));
  EXPECT_THAT(trimmed.indices(), ElementsAreArray(want.trimmed));
  // The expected value uses fresh TableParams, without the factor of the case: the factor may
  // steer which item is picked but must not enter the reported gain.
  EXPECT_NEAR(obj->GainAt(set), Value(*data, TableParams<E>(), set.indices()), kTol);
}

TEST_P(GreedyRatioExtendTest, ExtendsByRatioAndTrimsToTheBestPrefix) {
  {
    SCOPED_TRACE("coverage edition");
    ExtendsByRatioAndTrimsToTheBestPrefix<lattice::Coverage>(GetParam());
  }
  {
    SCOPED_TRACE("F1 edition");
    ExtendsByRatioAndTrimsToTheBestPrefix<lattice::F1>(GetParam());
  }
}

// GoogleTest allows only letters, digits and underscores in such names, so cases are named by
// position and the trace shows the reason.
INSTANTIATE_TEST_SUITE_P(Cases, GreedyRatioExtendTest, ::testing::ValuesIn(kExtendCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- RestrictedSearch, ProjectAndSearch, Refine.

template <lattice::Edition E>
struct Built {
  // Data and parameters are kept beside the objective so that a test can compute F − G through
  // Value without asking the objective.
  DatasetPtr<E> data;
  objective::ObjectiveParams<E> params;
  objective::DiffSubmodularObjectivePtr<E> obj;
};

template <lattice::Edition E>
Built<E> Build(const DataSpec& shape) {
  Built<E> b;
  b.data = objectivetest::RandomDataset<E>(shape);
  b.params = objectivetest::TestParams(*b.data);
  b.obj = objectivetest::MakeObjective(b.data, b.params, 2);
  return b;
}

template <lattice::Edition E>
std::vector<double> GainsToward(const objective::DiffSubmodularObjective<E>& obj,
                                const objective::DraftRule<E>& set) {
  std::vector<double> gains;
  // The gains are kept in the order in which the objective reports them; the check for descending
  // order relies on that.
  obj.GainsToward(set, [&](int, double f, double g) { gains.push_back(f - g); });
  return gains;
}

template <typename E>
class RestrictedSearchTest : public ::testing::Test {};
TYPED_TEST_SUITE(RestrictedSearchTest, Editions, EditionNames);

TYPED_TEST(RestrictedSearchTest, SearchesTheSixteenMembersOfLargestGain) {
  using E = TypeParam;
  const Built<E> b =
      Build<E>({.seed = 31, .num_pos = 40, .num_neg = 30, .num_features = 24, .density = 0.9});
  const HeuristicSettings settings = TestSettings(true);
  std::vector<int> items;
  // 7 and 24 share no factor, so this gives 20 distinct items in scrambled order: 3, 10, 17, 0, 7
  // and so on. There must be more than 16 for the limit to leave any out.
  for (int i = 0; i < 20; ++i) items.push_back((7 * i + 3) % 24);
  objective::DraftRule<E> set = objective::MakeDraftRule(*b.obj, items);

  const objective::DraftRule<E> result = RestrictedSearch(settings, *b.obj, set, {}, false, 16);

  // The caller's set is left in descending gain order.
  const std::vector<double> gains = GainsToward(*b.obj, set);
  EXPECT_TRUE(std::is_sorted(gains.rbegin(), gains.rend())) << ::testing::PrintToString(gains);
  // Reordering is the only change allowed to the caller's set; no member may be lost or added.
  EXPECT_TRUE(set.Equal(objective::MakeDraftRule(*b.obj, items)));
  // The search is the one over those sixteen members alone.
  objective::DraftRule<E> top16 = set.Prefix(16);
  const objective::DraftRule<E> from_top16 =
      RestrictedSearch(settings, *b.obj, top16, {}, false, 16);
  // Without a strict gain a search hands back the set it was given, and the two results would then
  // be the 20 and the 16 items instead of one common answer.
  ASSERT_GT(b.obj->GainAt(from_top16), b.obj->GainAt(top16));
  EXPECT_GT(b.obj->GainAt(result), b.obj->GainAt(set));
  EXPECT_THAT(result.indices(), ElementsAreArray(from_top16.indices()));
}

TYPED_TEST(RestrictedSearchTest, KeepsTheGivenSetWhenNothingIsStrictlyBetter) {
  using E = TypeParam;
  const Built<E> b = Build<E>({.seed = 32, .num_features = 9});
  const HeuristicSettings settings = TestSettings(true);
  // A set the exact search over every item has already settled.
  objective::DraftRule<E> first = objective::MakeDraftRule(*b.obj, {});
  objective::DraftRule<E> best = RestrictedSearch(settings, *b.obj, first, {}, false, 16);
  // Copied before the next call, because RestrictedSearch may reorder the set it is given.
  const std::vector<int> before = best.indices();
  const objective::DraftRule<E> again = RestrictedSearch(settings, *b.obj, best, {}, false, 16);
  EXPECT_THAT(again.indices(), ElementsAreArray(before));
}

template <typename E>
class ProjectAndSearchTest : public ::testing::Test {};
TYPED_TEST_SUITE(ProjectAndSearchTest, Editions, EditionNames);

TYPED_TEST(ProjectAndSearchTest, FindsTheBestItemsetAmongTheGivenItems) {
  using E = TypeParam;
  const Built<E> b = Build<E>({.seed = 33, .num_features = 10});
  const std::vector<int> indices = {1, 3, 4, 7, 8};
  const std::vector<int> found =
      ProjectAndSearch(TestSettings(true), b.data, b.params, indices, {}, true, 8);
  // The result must be in the caller's indices, not in positions within the list of candidates.
  for (int i : found) EXPECT_THAT(indices, ::testing::Contains(i));
  double best = -std::numeric_limits<double>::infinity();
  // Runs over the 31 non-empty subsets of the five candidates; mask 5 picks indices[0] and
  // indices[2], that is items 1 and 4.
  for (unsigned mask = 1; mask < 32; ++mask) {
    std::vector<int> items;
    for (int k = 0; k < 5; ++k) {
      if (mask >> k & 1) items.push_back(indices[k]);
    }
    best = std::max(best, Value(*b.data, b.params, items));
  }
  // The search may also settle on the empty itemset when every other one loses.
  const double value = Value(*b.data, b.params, found);
  EXPECT_GE(value, best - kTol);
  EXPECT_LE(value, std::max(best, 0.0) + kTol);
  // An empty result is worth 0, which lies above best when every candidate subset loses, so
  // equality is asked only of a non-empty one.
  if (!found.empty()) {
    EXPECT_NEAR(value, best, kTol);
  }
}

TYPED_TEST(ProjectAndSearchTest, NoCandidateGivesNoItems) {
  using E = TypeParam;
  const Built<E> b = Build<E>({.seed = 34, .num_features = 6});
  EXPECT_THAT(ProjectAndSearch(TestSettings(true), b.data, b.params, {}, {}, true, 8), IsEmpty());
}

// A pass whose improvement leaves the set unchanged is the last one: from a set Refine
// itself returned, one pass runs (one improvement step, which finds nothing).
template <typename E>
class RefineTest : public ::testing::Test {};
TYPED_TEST_SUITE(RefineTest, Editions, EditionNames);

TYPED_TEST(RefineTest, StopsAfterAPassThatChangesNothing) {
  using E = TypeParam;
  const Built<E> b = Build<E>({.seed = 35, .num_features = 10});
  const HeuristicSettings settings = TestSettings(false);
  ::testing::internal::CaptureStderr();
  const objective::DraftRule<E> refined =
      Refine(settings, *b.obj, objective::MakeDraftRule(*b.obj, {}), {}, true);
  // GoogleTest allows one capture of stderr at a time, so the first log is fetched before the next
  // capture begins.
  const std::string first_log = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  const objective::DraftRule<E> again = Refine(settings, *b.obj, refined, {}, true);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(again.indices(), ElementsAreArray(refined.indices()));
  if constexpr (E::kImprovesByLowerBound) {
    // The tag marks a step that finds nothing, so counting it counts the passes.
    EXPECT_EQ(CountOf(log, "[MM Algo No Improve]"), 1);
    // One step that finds nothing per pass, at most 16 passes.
    EXPECT_GE(CountOf(first_log, "[MM Algo No Improve]"), 1);
    EXPECT_LE(CountOf(first_log, "[MM Algo No Improve]"), 16);
  } else {
    // These editions log a step only when it improves, so its absence shows that nothing changed.
    // Without its opening bracket the pattern covers both [Improve] and [ParallelImprove].
    EXPECT_THAT(log, Not(HasSubstr("Improve]")));
  }
}

}  // namespace
}  // namespace heuristic
