/*
 * Checks that a draft rule's exclude parts keep matching its item list however that list comes
 * about: built at once, added to, replaced in place, cut to a prefix, sorted or copied. The tests
 * start from a random dataset and an objective on it, and make their rules through MakeDraftRule.
 * Expected parts come either from the fixture's own computation on the dataset or from a fresh
 * rule over the same items. An item of -1 marks a removed entry, which must not affect the parts.
 */
#include "objective/draft_rule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editions.h"
#include "objective/diff_submodular.h"
#include "objective/objective_fixture.h"

namespace objective {
namespace {

using base::Bitmap;
using lattice::DatasetPtr;
using lattice::Parts;
using objectivetest::DataSpec;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

template <lattice::Edition E>
struct Fixture {
  DatasetPtr<E> data;
  DiffSubmodularObjectivePtr<E> obj;
};

template <lattice::Edition E>
Fixture<E> MakeFixture(const DataSpec& shape = {.seed = 7, .weighted = true}) {
  Fixture<E> f;
  f.data = objectivetest::RandomDataset<E>(shape);
  f.obj = objectivetest::MakeObjective(f.data, objectivetest::TestParams(*f.data));
  return f;
}

// Decides which members are expected to be filled: those absent from GainMembers must hold an
// empty bitmap.
template <lattice::Edition E>
bool IsGainMember(int x) {
  return std::ranges::count(GainMembers<E>(), x) > 0;
}

template <typename E>
class DraftRuleTest : public ::testing::Test {};
TYPED_TEST_SUITE(DraftRuleTest, Editions, EditionNames);

TYPED_TEST(DraftRuleTest, ExcludeHoldsTheSetFunctionsParts) {
  using E = TypeParam;
  const Fixture<E> f = MakeFixture<E>();
  for (const std::vector<int>& s : objectivetest::SampleSets(f.obj->GroundSetSize(), 7)) {
    const DraftRule<E> set = MakeDraftRule(*f.obj, s);
    // Adding the items one by one to an empty rule must give the same parts as building the rule
    // in one go.
    DraftRule<E> added = MakeDraftRule(*f.obj, {});
    for (int i : s) added.Add(i);
    for (int x = 0; x < Parts<E>::kSize; ++x) {
      // Only the members the gains read are kept; the others stay empty.
      const Bitmap want = !IsGainMember<E>(x)          ? Bitmap()
                          : E::kHeuristicKeepsCoverage ? objectivetest::Covered(*f.data, s, x)
                                                       : objectivetest::Excluded(*f.data, s, x);
      EXPECT_EQ(*set.exclude()[x], want) << "member " << x;
      EXPECT_EQ(*added.exclude()[x], want) << "member " << x << " after Add";
    }
  }
}

TYPED_TEST(DraftRuleTest, RefreshSkipsRemovedEntries) {
  using E = TypeParam;
  const Fixture<E> f = MakeFixture<E>();
  const DraftRule<E> removed = MakeDraftRule(*f.obj, {-1, -1});
  const DraftRule<E> some = MakeDraftRule(*f.obj, {-1, 2, -1, 0});
  const DraftRule<E> same = MakeDraftRule(*f.obj, {2, 0});
  for (int x = 0; x < Parts<E>::kSize; ++x) {
    // The empty set leaves nothing out (F1 edition: covers the whole dataset).
    EXPECT_EQ(*removed.exclude()[x], E::kHeuristicKeepsCoverage && IsGainMember<E>(x)
                                         ? f.data->parts()[x]->Clone()
                                         : Bitmap());
    EXPECT_EQ(*some.exclude()[x], *same.exclude()[x]);
  }
}

TYPED_TEST(DraftRuleTest, Clean) {
  using E = TypeParam;
  const Fixture<E> f = MakeFixture<E>();
  // Clean drops the -1 entries, keeps the others in their order and reports whether it dropped
  // something, so a list without removed entries comes back unchanged with false.
  struct {
    std::vector<int> before, after;
    bool removed;
  } cases[] = {
      {{3, -1, 5}, {3, 5}, true},
      {{3, 5}, {3, 5}, false},
      {{-1}, {}, true},
  };
  for (const auto& c : cases) {
    DraftRule<E> set = MakeDraftRule(*f.obj, c.before);
    EXPECT_EQ(set.Clean(), c.removed);
    EXPECT_EQ(set.indices(), c.after);
  }
}

TYPED_TEST(DraftRuleTest, KeysMasksAndItemsets) {
  using E = TypeParam;
  const Fixture<E> f = MakeFixture<E>({.seed = 10, .num_features = 14});
  // Item 12 is used below, so the ground set needs at least 13 items; the assertion stops the test
  // before a bad index is used.
  ASSERT_GT(f.obj->GroundSetSize(), 12);
  const DraftRule<E> set = MakeDraftRule(*f.obj, {12, 3, 7});
  EXPECT_EQ(set.SortedIndices(), (std::vector<int>{3, 7, 12}));
  EXPECT_TRUE(MakeDraftRule(*f.obj, {}).SortedIndices().empty());

  const base::DenseBitSet mask = set.MakeMask();
  EXPECT_EQ(mask.Size(), f.data->NumChild());
  EXPECT_EQ(mask.Count(), 3);
  EXPECT_TRUE(mask.Test(3) && mask.Test(7) && mask.Test(12));

  // The itemset holds feature ids rather than positions and keeps the order of insertion 12, 3, 7,
  // unlike SortedIndices.
  EXPECT_THAT(set.Itemset(), ElementsAre(f.data->feature_ids()[12], f.data->feature_ids()[3],
                                         f.data->feature_ids()[7]));
  EXPECT_TRUE(set.Equal(MakeDraftRule(*f.obj, {7, 12, 3})));
  EXPECT_FALSE(set.Equal(MakeDraftRule(*f.obj, {7, 12})));

  // A prefix takes the first entries as inserted, 12 and 3, not the smallest. Its parts must no
  // longer reflect item 7, and they do not depend on the order of the items.
  const DraftRule<E> prefix = set.Prefix(2);
  EXPECT_THAT(prefix.indices(), ElementsAre(12, 3));
  for (int x = 0; x < Parts<E>::kSize; ++x) {
    EXPECT_EQ(*prefix.exclude()[x], *MakeDraftRule(*f.obj, {3, 12}).exclude()[x]);
  }
}

TYPED_TEST(DraftRuleTest, ReplaceRefreshes) {
  using E = TypeParam;
  const Fixture<E> f = MakeFixture<E>();
  DraftRule<E> set = MakeDraftRule(*f.obj, {1, 2});
  // The first argument is a position, not an item: entry 0 changes from item 1 to item 4, and the
  // effect of item 1 on the parts must go.
  set.Replace(0, 4);
  EXPECT_THAT(set.indices(), ElementsAre(4, 2));
  for (int x = 0; x < Parts<E>::kSize; ++x) {
    EXPECT_EQ(*set.exclude()[x], *MakeDraftRule(*f.obj, {4, 2}).exclude()[x]);
  }
}

// Entries end in order of their gain toward the set: the smallest first, or with desc the
// largest first; the items and Exclude stay the same.
TYPED_TEST(DraftRuleTest, SortItemsetByGain) {
  using E = TypeParam;
  const Fixture<E> f = MakeFixture<E>();
  for (const std::vector<int>& s : objectivetest::SampleSets(f.obj->GroundSetSize(), 11)) {
    for (bool desc : {false, true}) {
      DraftRule<E> set = MakeDraftRule(*f.obj, s);
      const Parts<E> before = set.exclude();
      std::vector<double> gain_of(f.obj->GroundSetSize());
      // Gains are read before the sort and stored by item, so they can be looked up in whatever
      // order the sort leaves.
      f.obj->GainsToward(set, [&](int i, double fg, double g) { gain_of[i] = fg - g; });
      set.SortItemsetByGain(desc);
      EXPECT_THAT(set.indices(), UnorderedElementsAreArray(s));
      for (size_t p = 1; p < set.indices().size(); ++p) {
        const double prev = gain_of[set.indices()[p - 1]], next = gain_of[set.indices()[p]];
        EXPECT_TRUE(desc ? prev >= next : prev <= next) << testing::PrintToString(set.indices());
      }
      // The entries are compared without dereferencing them, so the sort has to keep the same
      // pointers and not merely equal bitmaps.
      for (int x = 0; x < Parts<E>::kSize; ++x) EXPECT_EQ(set.exclude()[x], before[x]);
    }
  }
}

// Copies do not share state that a change of the original would reach.
TYPED_TEST(DraftRuleTest, CopiesAreIndependent) {
  using E = TypeParam;
  const Fixture<E> f = MakeFixture<E>();
  DraftRule<E> set = MakeDraftRule(*f.obj, {1});
  const DraftRule<E> copy = set;
  // The clone keeps the old contents apart; a second handle to the same bitmap would change along
  // with it if Add wrote in place.
  const Bitmap before = copy.exclude().neg->Clone();
  set.Add(2);
  EXPECT_THAT(copy.indices(), ElementsAre(1));
  EXPECT_EQ(*copy.exclude().neg, before);
}

}  // namespace
}  // namespace objective
