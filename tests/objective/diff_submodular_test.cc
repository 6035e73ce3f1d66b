#include "objective/diff_submodular.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "base/bitmap_ops.h"
#include "editions.h"
#include "objective/draft_rule.h"
#include "objective/objective_fixture.h"

namespace objective {
namespace {

using base::Bitmap;
using lattice::DatasetPtr;
using lattice::Parts;
using objectivetest::Case;
using objectivetest::DataSpec;
using objectivetest::FG;
using objectivetest::MakeCase;

constexpr double kTol = 1e-9;

// Unweighted and weighted (with zero weights), sparse and dense.
const DataSpec kSpecs[] = {
    {.seed = 1},
    {.seed = 2, .weighted = true},
    {.seed = 3, .num_pos = 30, .num_neg = 10, .num_features = 10, .density = 0.8},
    {.seed = 4, .num_pos = 12, .num_neg = 30, .num_features = 6, .weighted = true, .density = 0.4},
};

// F(S with i) − F(S), G(S with i) − G(S): the log gains in the F1 edition too.
template <lattice::Edition E>
FG AddGains(const Case<E>& c, const std::vector<int>& s, int i) {
  const FG before = objectivetest::SetFunctions(*c.data, c.params, s);
  const FG after = objectivetest::SetFunctions(*c.data, c.params, objectivetest::With(s, i));
  return {after.f - before.f, after.g - before.g};
}

// The gains of i toward S. Coverage edition: F(S) − F(S without i), G likewise. F1
// edition: the positive and covered weight that i removes from the rest of S.
template <lattice::Edition E>
FG TowardGains(const Case<E>& c, const std::vector<int>& s, int i) {
  const std::vector<int> rest = objectivetest::Without(s, i);
  if constexpr (E::kImprovesByLowerBound) {
    const FG with = objectivetest::Modular(*c.data, s),
             without = objectivetest::Modular(*c.data, rest);
    return {without.f - with.f, without.g - with.g};
  } else {
    const FG with = objectivetest::SetFunctions(*c.data, c.params, s);
    const FG without = objectivetest::SetFunctions(*c.data, c.params, rest);
    return {with.f - without.f, with.g - without.g};
  }
}

template <typename E>
class DiffSubmodularObjectiveTest : public ::testing::Test {};
TYPED_TEST_SUITE(DiffSubmodularObjectiveTest, Editions, EditionNames);

TYPED_TEST(DiffSubmodularObjectiveTest, EnumerationsEqualTheirDefinitions) {
  using E = TypeParam;
  for (const DataSpec& shape : kSpecs) {
    const Case c = MakeCase<E>(shape);
    const int n = c.obj->GroundSetSize();
    ASSERT_GT(n, 2);
    for (const std::vector<int>& s : objectivetest::SampleSets(n, shape.seed)) {
      SCOPED_TRACE(testing::PrintToString(s));
      const DraftRule<E> set = MakeDraftRule(*c.obj, s);

      std::vector<int> visited;
      c.obj->GainsOn(set, [&](int i, double f, double g) {
        visited.push_back(i);
        const FG want = AddGains(c, s, i);
        EXPECT_NEAR(f, want.f, kTol) << "GainsOn f of " << i;
        EXPECT_NEAR(g, want.g, kTol) << "GainsOn g of " << i;
      });
      std::vector<int> outside;
      for (int i = 0; i < n; ++i) {
        if (std::find(s.begin(), s.end(), i) == s.end()) outside.push_back(i);
      }
      EXPECT_EQ(visited, outside);

      visited.clear();
      c.obj->GainsToward(set, [&](int i, double f, double g) {
        visited.push_back(i);
        const FG want = TowardGains(c, s, i);
        EXPECT_NEAR(f, want.f, kTol) << "GainsToward f of " << i;
        EXPECT_NEAR(g, want.g, kTol) << "GainsToward g of " << i;
      });
      EXPECT_EQ(visited, s);

      const FG at = objectivetest::SetFunctions(*c.data, c.params, s);
      EXPECT_NEAR(c.obj->GainAt(set), at.f - at.g, kTol);
    }
  }
}

// Member x of the records carrying every feature of s except perhaps the p-th's.
template <lattice::Edition E>
Bitmap CoveredWithout(const Case<E>& c, const std::vector<int>& s, size_t p, int x) {
  std::vector<const Bitmap*> carried = {c.data->parts()[x].get()};
  for (size_t q = 0; q < s.size(); ++q) {
    if (q != p) carried.push_back(c.data->Features()[s[q]][x].get());
  }
  return Bitmap::AndMany(carried);
}

// WeighWithoutEach gives, for every entry, the weights of what a rule of the other entries
// leaves out (a set kept as its coverage: covers), equal to the last bit to weighing that
// set formed with Roaring, in the entries' order, on any number of threads; a repeated
// entry still binds when its other copy is left out.
TYPED_TEST(DiffSubmodularObjectiveTest, WeighWithoutEachWeighsEveryLeaveOneOut) {
  using E = TypeParam;
  const DataSpec shapes[] = {
      kSpecs[0],
      kSpecs[1],
      kSpecs[3],
      // Classes over several Roaring containers, and windows of several words.
      {.seed = 5, .num_pos = 70000, .num_neg = 1000, .num_features = 5, .weighted = true},
  };
  for (const DataSpec& shape : shapes) {
    for (int threads : {1, 2, 5}) {
      const Case<E> c = MakeCase<E>(shape, threads);
      const Parts<E>& all = c.data->parts();
      std::vector<std::vector<int>> sets = objectivetest::SampleSets(c.obj->GroundSetSize(), 4);
      sets.push_back({2, 0, 2});
      for (const std::vector<int>& s : sets) {
        SCOPED_TRACE(testing::Message() << "seed " << shape.seed << " threads " << threads
                                        << " set " << testing::PrintToString(s));
        const auto w = c.obj->WeighWithoutEach(s, GainMembers<E>());
        ASSERT_EQ(w.size(), s.size());
        for (size_t p = 0; p < s.size(); ++p) {
          for (int x : GainMembers<E>()) {
            const Bitmap covered = CoveredWithout(c, s, p, x);
            const double want =
                E::kHeuristicKeepsCoverage
                    ? base::WeightedSize(covered, c.data->WeightSpan())
                    : base::WeightedSizeAndNot(*all[x], covered, c.data->WeightSpan());
            EXPECT_EQ(w[p][x], want) << "position " << p << " member " << x;
          }
        }
      }
    }
  }
}

// IterateOthers hands over, for every entry in order, the gains with respect to the set of
// the other entries, equal to the last bit to those counted from that set's parts formed
// with Roaring; a set of one entry gets the empty set's gains.
TYPED_TEST(DiffSubmodularObjectiveTest, IterateOthersGivesTheGainsOfEveryLeaveOneOut) {
  using E = TypeParam;
  const DataSpec shapes[] = {
      kSpecs[0],
      kSpecs[3],
      {.seed = 5, .num_pos = 70000, .num_neg = 1000, .num_features = 5, .weighted = true},
  };
  for (const DataSpec& shape : shapes) {
    const Case<E> c = MakeCase<E>(shape);
    const Parts<E>& all = c.data->parts();
    std::vector<std::vector<int>> sets = objectivetest::SampleSets(c.obj->GroundSetSize(), 4);
    sets.push_back({2, 0, 2});
    sets.push_back({3});
    for (const std::vector<int>& s : sets) {
      SCOPED_TRACE(testing::Message()
                   << "seed " << shape.seed << " set " << testing::PrintToString(s));
      std::vector<int> positions;
      const bool stopped = c.obj->IterateOthers(
          MakeDraftRule(*c.obj, s), [&](int p, int item, const MarginalGains<E>& others) {
            positions.push_back(p);
            EXPECT_EQ(item, s[p]);
            Parts<E> parts = Parts<E>::MakeEmptyParts();
            for (int x : GainMembers<E>()) {
              Bitmap covered = CoveredWithout(c, s, p, x);
              parts[x] = base::Share(E::kHeuristicKeepsCoverage ? std::move(covered)
                                                                : base::AndNot(*all[x], covered));
            }
            const MarginalGains<E> want(*c.obj, parts);
            for (int i = 0; i < c.obj->GroundSetSize(); ++i) {
              EXPECT_EQ(others.Of(i).f, want.Of(i).f) << "position " << p << " item " << i;
              EXPECT_EQ(others.Of(i).g, want.Of(i).g) << "position " << p << " item " << i;
            }
            return false;
          });
      EXPECT_FALSE(stopped);
      std::vector<int> every(s.size());
      std::iota(every.begin(), every.end(), 0);
      EXPECT_EQ(positions, every);
    }
  }
}

TYPED_TEST(DiffSubmodularObjectiveTest, IterateOthersStopsWhenTheCallbackSaysSo) {
  using E = TypeParam;
  const Case<E> c = MakeCase<E>(kSpecs[0]);
  std::vector<int> seen;
  const auto until_second = [&](int p, int item, const MarginalGains<E>&) {
    seen.push_back(item);
    return p == 1;
  };
  EXPECT_TRUE(c.obj->IterateOthers(MakeDraftRule(*c.obj, {4, 1, 2}), until_second));
  EXPECT_EQ(seen, (std::vector<int>{4, 1}));
  EXPECT_FALSE(c.obj->IterateOthers(MakeDraftRule(*c.obj, {}), until_second));
}

TYPED_TEST(DiffSubmodularObjectiveTest, ReusableGainsEqualTheirDefinitions) {
  using E = TypeParam;
  for (const DataSpec& shape : kSpecs) {
    const Case c = MakeCase<E>(shape);
    const int n = c.obj->GroundSetSize();
    std::vector<int> every(n);
    std::iota(every.begin(), every.end(), 0);
    ASSERT_TRUE(c.obj->HasGainLists());
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const FG on_empty = E::kImprovesByLowerBound ? TowardGains(c, {i}, i) : AddGains(c, {}, i);
      EXPECT_NEAR(c.obj->ListedGainAlone(i).f, on_empty.f, kTol);
      EXPECT_NEAR(c.obj->ListedGainAlone(i).g, on_empty.g, kTol);
      const FG to_whole = TowardGains(c, every, i);
      EXPECT_NEAR(c.obj->ListedGainTowardUniverse(i).f, to_whole.f, kTol);
      EXPECT_NEAR(c.obj->ListedGainTowardUniverse(i).g, to_whole.g, kTol);
    }
  }
}

// F(S) − G(S) is the rule's objective gain over a rule covering the whole dataset.
TYPED_TEST(DiffSubmodularObjectiveTest, DifferenceIsTheGainOverTheWholeDataset) {
  using E = TypeParam;
  for (const DataSpec& shape : kSpecs) {
    const Case c = MakeCase<E>(shape);
    for (const std::vector<int>& s :
         objectivetest::SampleSets(c.obj->GroundSetSize(), shape.seed)) {
      Parts<E> covered;
      for (int x = 0; x < Parts<E>::kSize; ++x) {
        covered[x] = base::Share(objectivetest::Covered(*c.data, s, x));
      }
      const double want = c.params.EvalAt(*c.data, covered, static_cast<double>(s.size())) -
                          c.params.EvalAt(*c.data, c.data->parts(), 0);
      const DraftRule<E> set = MakeDraftRule(*c.obj, s);
      EXPECT_NEAR(c.obj->GainAt(set), want, kTol);
    }
  }
}

TYPED_TEST(DiffSubmodularObjectiveTest, EmptySetScoresZero) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[1]);
  const DraftRule<E> empty = MakeDraftRule(*c.obj, {});
  EXPECT_EQ(c.obj->GainAt(empty), 0);
  EXPECT_EQ(c.obj->GainsAt(empty).f, 0);
  EXPECT_EQ(c.obj->GainsAt(empty).g, 0);
}

template <typename E>
class DiffSubmodularObjectiveOfGradientStepsTest : public DiffSubmodularObjectiveTest<E> {};
TYPED_TEST_SUITE(DiffSubmodularObjectiveOfGradientStepsTest, EditionsWhere<ImprovesByGradients>,
                 EditionNames);
TYPED_TEST(DiffSubmodularObjectiveOfGradientStepsTest, TowardASingleItemIsTheItemAlone) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[0]);
  for (int i = 0; i < c.obj->GroundSetSize(); ++i) {
    const FG alone = objectivetest::SetFunctions(*c.data, c.params, {i});
    int calls = 0;
    c.obj->GainsToward(MakeDraftRule(*c.obj, {i}), [&](int item, double f, double g) {
      ++calls;
      EXPECT_EQ(item, i);
      EXPECT_NEAR(f, alone.f, kTol);
      EXPECT_NEAR(g, alone.g, kTol);  // one beta_complex included
    });
    EXPECT_EQ(calls, 1);
  }
}

// A feature that every record carries excludes nothing: F gain 0 and G gain exactly one
// beta_complex, wherever it is added.
template <typename E>
class DiffSubmodularObjectiveOfLinearGainsTest : public DiffSubmodularObjectiveTest<E> {};
TYPED_TEST_SUITE(DiffSubmodularObjectiveOfLinearGainsTest, EditionsWhere<GainIsLinear>,
                 EditionNames);
TYPED_TEST(DiffSubmodularObjectiveOfLinearGainsTest, ItemCarriedByEveryRecordCostsOnlyItsLength) {
  using E = TypeParam;
  const Case c = MakeCase<E>({.seed = 5, .full_features = 1});
  int full = -1;
  for (int i = 0; i < c.obj->GroundSetSize(); ++i) {
    if (*c.data->Features()[i].pos == *c.data->parts().pos &&
        *c.data->Features()[i].neg == *c.data->parts().neg &&
        *c.data->Features()[i].pox == *c.data->parts().pox) {
      full = i;
    }
  }
  ASSERT_GE(full, 0);
  EXPECT_EQ(c.obj->ListedGainAlone(full).f, 0);
  EXPECT_EQ(c.obj->ListedGainAlone(full).g, c.params.beta_complex);
  for (const std::vector<int>& s : objectivetest::SampleSets(c.obj->GroundSetSize(), 5)) {
    if (std::find(s.begin(), s.end(), full) != s.end()) continue;
    c.obj->GainsOn(MakeDraftRule(*c.obj, s), [&](int i, double f, double g) {
      if (i != full) return;
      EXPECT_EQ(f, 0);
      EXPECT_EQ(g, c.params.beta_complex);
    });
  }
}

// Positives 0..3 (0 and 1 already covered by the rule set), negatives 4..7; record 4
// weighs 0.
template <lattice::Edition E>
struct SaturationTable {
  DatasetPtr<E> data;
  DiffSubmodularObjectivePtr<E> obj;
  int almost = -1, all = -1;  // items by feature id
};

template <lattice::Edition E>
SaturationTable<E> MakeSaturationTable() {
  using base::Share;
  const lattice::RecordWeights weights({1, 1, 1, 1, 0, 1, 1, 1});
  std::vector<base::BitmapPtr> pos, neg;
  if constexpr (E::kHeuristicKeepsCoverage) {
    // Coverage: feature 0 adds only the weightless negative 4 to the covered ones {5};
    // feature 1 adds no negative. Both keep every positive.
    pos = {Share(Bitmap::Of({0, 1, 2, 3})), Share(Bitmap::Of({0, 1, 2, 3}))};
    neg = {Share(Bitmap::Of({4})), Share(Bitmap::Of({}))};
  } else {
    // Feature 0 lacks every negative but the weightless 4, and the covered positives;
    // feature 1 lacks every negative and both covered positives.
    pos = {Share(Bitmap::Of({2})), Share(Bitmap::Of({2, 3}))};
    neg = {Share(Bitmap::Of({4})), Share(Bitmap::Of({}))};
  }
  const std::vector<int> ids = {0, 1};
  const DatasetPtr<E> root = lattice::MakeRootDataset<E>(pos, neg, ids, 4, 4, weights);
  const base::BitmapPtr covered_neg =
      E::kExcludesCoveredNegatives ? Share(Bitmap::Of({5})) : nullptr;
  SaturationTable<E> t;
  t.data = root->Exclude(Share(Bitmap::Of({0, 1})), covered_neg)->Conditioned(nullptr);
  t.obj = objectivetest::MakeObjective(t.data, objectivetest::TestParams(*t.data));
  t.almost = t.data->IndexOf(0);
  t.all = t.data->IndexOf(1);
  return t;
}

// Saturation compares record counts, not weights: leaving out every record but one of
// weight 0 is not saturated, leaving out every record is, whatever the weights.
TYPED_TEST(DiffSubmodularObjectiveTest, HasExcludedAllCountsRecords) {
  using E = TypeParam;
  const SaturationTable<E> t = MakeSaturationTable<E>();
  EXPECT_FALSE(t.obj->HasExcludedAll(MakeDraftRule(*t.obj, {t.almost})));
  EXPECT_TRUE(t.obj->HasExcludedAll(MakeDraftRule(*t.obj, {t.all})));
  EXPECT_TRUE(t.obj->HasExcludedAll(MakeDraftRule(*t.obj, {t.almost, t.all})));
  if constexpr (!E::kHeuristicKeepsCoverage) {
    EXPECT_FALSE(t.obj->HasExcludedAll(MakeDraftRule(*t.obj, {})));
  }
}

TYPED_TEST(DiffSubmodularObjectiveTest, RestrictOnWithoutGainsHasNoGainLists) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[0]);
  const DiffSubmodularObjectivePtr<E> bare = MakeDiffSubmodularObjective(c.data, c.params, {});
  const std::vector<int> indices = {2, 0};
  const DiffSubmodularObjectivePtr<E> sub = bare->RestrictOn(indices);
  EXPECT_EQ(sub->GroundSetSize(), 2);
  EXPECT_FALSE(sub->HasGainLists());
}

// A restricted objective equals one built afresh over the projected dataset, sharing the
// complement bitmaps of its parent.
TYPED_TEST(DiffSubmodularObjectiveTest, RestrictOnEqualsAFreshObjectiveOverTheProjection) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[1]);
  ASSERT_GT(c.obj->GroundSetSize(), 4);
  const std::vector<int> indices = {4, 1, 3};
  const DiffSubmodularObjectivePtr<E> sub = c.obj->RestrictOn(indices);
  const DiffSubmodularObjectivePtr<E> fresh =
      objectivetest::MakeObjective(c.data->Project(indices), c.params);
  ASSERT_EQ(sub->GroundSetSize(), 3);
  EXPECT_EQ(sub->dataset()->feature_ids(), fresh->dataset()->feature_ids());
  EXPECT_EQ(sub->limits().max_length, c.obj->limits().max_length);
  EXPECT_EQ(sub->limits().parallelism, c.obj->limits().parallelism);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(sub->FeatureOf(k).pos, c.obj->FeatureOf(indices[k]).pos);
    EXPECT_EQ(sub->ListedGainAlone(k).f, c.obj->ListedGainAlone(indices[k]).f);
    EXPECT_EQ(sub->ListedGainAlone(k).g, c.obj->ListedGainAlone(indices[k]).g);
    EXPECT_NEAR(sub->ListedGainTowardUniverse(k).f, fresh->ListedGainTowardUniverse(k).f, kTol);
    EXPECT_NEAR(sub->ListedGainTowardUniverse(k).g, fresh->ListedGainTowardUniverse(k).g, kTol);
  }
}

TYPED_TEST(DiffSubmodularObjectiveTest, MakeObjectiveTakesTheLimits) {
  using E = TypeParam;
  const Case c = MakeCase<E>(kSpecs[0]);
  const DiffSubmodularObjectivePtr<E> obj = MakeDiffSubmodularObjective(
      c.data, c.params, {.max_length = 5, .parallelism = 7, .allow_random = true});
  EXPECT_EQ(obj->limits().max_length, 5);
  EXPECT_EQ(obj->limits().parallelism, 7);
  EXPECT_TRUE(obj->limits().allow_random);
  EXPECT_EQ(obj->GroundSetSize(), c.data->NumChild());
  EXPECT_FALSE(obj->HasGainLists());
  EXPECT_EQ(obj->CachedGrads({}), nullptr);
}

// Growing the set in place gives the same gains, to the last bit, as starting afresh from
// the grown set's exclusion (coverage) parts, and both equal their definitions.
TYPED_TEST(DiffSubmodularObjectiveTest, MarginalGainsGrownInPlaceEqualAFreshStart) {
  using E = TypeParam;
  for (const DataSpec& shape : kSpecs) {
    const Case c = MakeCase<E>(shape);
    const int n = c.obj->GroundSetSize();
    DraftRule<E> set = MakeDraftRule(*c.obj, {});
    MarginalGains<E> grown(*c.obj, set.exclude());
    for (int added : {n - 1, 0, n / 2}) {
      set.Add(added);
      grown.Include(added);
      const MarginalGains<E> fresh(*c.obj, set.exclude());
      for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "after " << added << ", item " << i);
        const lattice::GainPair a = grown.Of(i), b = fresh.Of(i);
        EXPECT_EQ(a.f, b.f);
        EXPECT_EQ(a.g, b.g);
        EXPECT_EQ(grown.FOf(i), a.f);
        const FG want = AddGains(c, set.indices(), i);
        EXPECT_NEAR(a.f, want.f, kTol);
        EXPECT_NEAR(a.g, want.g, kTol);
      }
    }
  }
}

}  // namespace
}  // namespace objective
