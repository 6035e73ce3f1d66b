/*
 * Checks the index set of the difference-of-submodular objective against naive set computations on
 * random datasets. A set holds item indices in a chosen order together with exclude, the bitmaps
 * derived from them, so each operation that changes the items is followed by a check that exclude
 * still matches. The leave-one-out contexts handed to iteration callbacks are compared with
 * bitmaps rebuilt from scratch for each position. The edition is fixed at compile time, and
 * base::kF1 selects what exclude and the contexts should hold.
 */
#include "lattice/current_edition.h"
#include "objective/index_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "base/edition.h"
#include "objective/diff_submodular.h"
#include "objective/dso_fixture.h"

namespace ruleset {
namespace {

using base::Bitmap;
using dsotest::DataSpec;
using lattice::DatasetPtr;
using lattice::Parts;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// The objective is built over data, so bitmaps computed directly from data can be compared with
// those of the sets made from obj.
struct Fixture {
  DatasetPtr<CurrentEdition> data;
  DiffSubmodularObjPtr obj;
};

Fixture MakeFixture(const DataSpec& shape = {.seed = 7, .weighted = true}) {
  Fixture f;
  f.data = dsotest::RandomDataset(shape);
  f.obj = dsotest::NewObj(f.data, dsotest::TestParams(*f.data));
  return f;
}

// Member x of the records carrying every feature of items but the one at position p
// (every record when there is no other).
Bitmap Rest(const lattice::Dataset<CurrentEdition>& d, const std::vector<int>& items, size_t p, int x) {
  // Erases by position, not by value: items {4, 1, 2} with p = 1 leave {4, 2}. A single item
  // leaves an empty list, which every record satisfies.
  std::vector<int> others = items;
  others.erase(others.begin() + p);
  return dsotest::Covered(d, others, x);
}

// The members a context holds in each edition.
std::vector<int> ContextMembers() {
  // Outside F1 the nex member is left out here; ContextsEqualLeaveOneOut checks separately that it
  // is empty.
  if constexpr (base::kF1) return {0, 1, 2, 3, 4, 5};
  return {lattice::kPos, lattice::kNeg, lattice::kPox};
}

TEST(IndexSetForDSOTest, ExcludeHoldsTheSetFunctionsParts) {
  const Fixture f = MakeFixture();
  for (const std::vector<int>& s : dsotest::SampleSets(f.obj->GroundSetSize(), 7)) {
    const IndexSetForDSO set = NewIndexSetForDSO(*f.obj, s);
    // The second set grows one item at a time, so the step-by-step update in Add is held to the
    // same result as building the set at once.
    IndexSetForDSO added = NewIndexSetForDSO(*f.obj, {});
    for (int i : s) added.Add(i);
    for (int x = 0; x < Parts<CurrentEdition>::kSize; ++x) {
      const Bitmap want = base::kF1 ? dsotest::Covered(*f.data, s, x)
                                    : dsotest::Excluded(*f.data, s, x);
      EXPECT_EQ(*set.exclude[x], want) << "member " << x;
      EXPECT_EQ(*added.exclude[x], want) << "member " << x << " after Add";
    }
  }
}

TEST(IndexSetForDSOTest, RefreshSkipsRemovedEntries) {
  const Fixture f = MakeFixture();
  // An entry of -1 marks a removed item. It must not affect exclude, so {-1, 2, -1, 0} has to
  // match {2, 0}, and a set of nothing but removed entries has to match the empty set.
  const IndexSetForDSO removed = NewIndexSetForDSO(*f.obj, {-1, -1});
  const IndexSetForDSO some = NewIndexSetForDSO(*f.obj, {-1, 2, -1, 0});
  const IndexSetForDSO same = NewIndexSetForDSO(*f.obj, {2, 0});
  for (int x = 0; x < Parts<CurrentEdition>::kSize; ++x) {
    // The empty set leaves nothing out (F1 edition: covers the whole dataset).
    EXPECT_EQ(*removed.exclude[x], base::kF1 ? f.data->parts[x]->Clone() : Bitmap());
    EXPECT_EQ(*some.exclude[x], *same.exclude[x]);
  }
}

// The contexts of every position equal the naive leave-one-out computation.
TEST(IndexSetForDSOTest, ContextsEqualLeaveOneOut) {
  for (const DataSpec& shape : {DataSpec{.seed = 8}, DataSpec{.seed = 9, .weighted = true}}) {
    const Fixture f = MakeFixture(shape);
    const lattice::Dataset<CurrentEdition>& d = *f.data;
    for (const std::vector<int>& s : dsotest::SampleSets(f.obj->GroundSetSize(), shape.seed)) {
      SCOPED_TRACE(testing::PrintToString(s));
      const IndexSetForDSO set = NewIndexSetForDSO(*f.obj, s);
      std::vector<int> positions, items;
      const bool stopped = set.IterateWithContext(
          [&](int p, int item, const IndexContextForDSO& ctx) {
            positions.push_back(p);
            items.push_back(item);
            for (int x : ContextMembers()) {
              // Take a member with records {1, 2, 3, 4}, where the other items together leave rest
              // = {1, 2} and this item carries {1, 3}. In coverage, other is {3, 4}, shared is
              // {4}, lost to this item as well as to the others, and exclusive is {2}, lost
              // through this item alone. In F1, other is rest itself, so shared becomes {2}.
              const Bitmap rest = Rest(d, s, p, x);
              const Bitmap other = base::kF1 ? base::And(*d.parts[x], rest)
                                             : base::AndNot(*d.parts[x], rest);
              EXPECT_EQ(*ctx.other[x], other) << "Other, member " << x;
              EXPECT_EQ(*ctx.shared[x], base::And(other, *f.obj->complements[item][x]))
                  << "Shared, member " << x;
              EXPECT_EQ(*ctx.exclusive[x], base::AndNot(rest, *d.features[item][x]))
                  << "Exclusive, member " << x;
            }
            if constexpr (!base::kF1) {
              EXPECT_TRUE(ctx.other.nex->IsEmpty());
              EXPECT_TRUE(ctx.shared.nex->IsEmpty());
              EXPECT_TRUE(ctx.exclusive.nex->IsEmpty());
            }
            return false;
          });
      EXPECT_FALSE(stopped);
      // Callbacks must come once per entry in the set's own order, not sorted, with positions
      // counting from 0.
      EXPECT_EQ(items, s);
      std::vector<int> want(s.size());
      for (size_t p = 0; p < s.size(); ++p) want[p] = static_cast<int>(p);
      EXPECT_EQ(positions, want);
    }
  }
}

TEST(IndexSetForDSOTest, SingleMemberContext) {
  if constexpr (base::kF1) GTEST_SKIP() << "the F1 context of one member is the whole dataset";
  const Fixture f = MakeFixture();
  // With no other item, rest is every record: nothing is lost to others, and all that item 3 fails
  // to carry is exclusive to it.
  const IndexSetForDSO set = NewIndexSetForDSO(*f.obj, {3});
  set.IterateWithContext([&](int, int item, const IndexContextForDSO& ctx) {
    for (int x : ContextMembers()) {
      EXPECT_TRUE(ctx.other[x]->IsEmpty());
      EXPECT_TRUE(ctx.shared[x]->IsEmpty());
      EXPECT_EQ(*ctx.exclusive[x], *f.obj->complements[item][x]);
    }
    return false;
  });
}

TEST(IndexSetForDSOTest, IterationStopsWhenTheCallbackSaysSo) {
  const Fixture f = MakeFixture();
  const IndexSetForDSO set = NewIndexSetForDSO(*f.obj, {4, 1, 2});
  std::vector<int> seen;
  // Returning true stops the walk after the current entry, so position 1 is still seen and the
  // third item is not. The iteration returns whether it was stopped.
  EXPECT_TRUE(set.IterateWithContext([&](int p, int item, const IndexContextForDSO&) {
    seen.push_back(item);
    return p == 1;
  }));
  EXPECT_THAT(seen, ElementsAre(4, 1));
  seen.clear();
  EXPECT_TRUE(set.IterateItems([&](int p, int item) {
    seen.push_back(item);
    return p == 1;
  }));
  EXPECT_THAT(seen, ElementsAre(4, 1));
  seen.clear();
  EXPECT_FALSE(set.IterateItems([&](int, int item) {
    seen.push_back(item);
    return false;
  }));
  EXPECT_THAT(seen, ElementsAre(4, 1, 2));
  // An empty set never calls the callback, so the result is false even though this one would
  // return true.
  EXPECT_FALSE(NewIndexSetForDSO(*f.obj, {}).IterateWithContext(
      [](int, int, const IndexContextForDSO&) { return true; }));
}

TEST(IndexSetForDSOTest, Clean) {
  const Fixture f = MakeFixture();
  struct {
    // Clean drops the -1 entries, keeps the order of the rest and reports whether it dropped
    // something.
    std::vector<int> before, after;
    bool removed;
  } cases[] = {
      {{3, -1, 5}, {3, 5}, true},
      {{3, 5}, {3, 5}, false},
      {{-1}, {}, true},
  };
  for (const auto& c : cases) {
    IndexSetForDSO set = NewIndexSetForDSO(*f.obj, c.before);
    EXPECT_EQ(set.Clean(), c.removed);
    EXPECT_EQ(set.indices, c.after);
  }
}

TEST(IndexSetForDSOTest, KeysMasksAndItemsets) {
  const Fixture f = MakeFixture({.seed = 10, .num_features = 14});
  // Index 12 is used below, so the ground set must have at least 13 entries.
  ASSERT_GT(f.obj->GroundSetSize(), 12);
  const IndexSetForDSO set = NewIndexSetForDSO(*f.obj, {12, 3, 7});
  EXPECT_EQ(set.SortedIndices(), (std::vector<int>{3, 7, 12}));
  EXPECT_TRUE(NewIndexSetForDSO(*f.obj, {}).SortedIndices().empty());

  const base::DenseBitSet mask = set.NewMask();
  EXPECT_EQ(mask.Size(), f.data->NumChild());
  EXPECT_EQ(mask.Count(), 3);
  EXPECT_TRUE(mask.Test(3) && mask.Test(7) && mask.Test(12));

  // Itemset gives feature ids in entry order, while SortedIndices gives sorted indices and Equal
  // ignores order.
  EXPECT_THAT(set.Itemset(), ElementsAre(f.data->feature_ids[12], f.data->feature_ids[3],
                                         f.data->feature_ids[7]));
  EXPECT_TRUE(set.Equal(NewIndexSetForDSO(*f.obj, {7, 12, 3})));
  EXPECT_FALSE(set.Equal(NewIndexSetForDSO(*f.obj, {7, 12})));

  const IndexSetForDSO prefix = set.Prefix(2);
  EXPECT_THAT(prefix.indices, ElementsAre(12, 3));
  for (int x = 0; x < Parts<CurrentEdition>::kSize; ++x) {
    // The prefix needs bitmaps of its own two items, without the effect of item 7; their order
    // does not matter.
    EXPECT_EQ(*prefix.exclude[x], *NewIndexSetForDSO(*f.obj, {3, 12}).exclude[x]);
  }
}

TEST(IndexSetForDSOTest, ReplaceRefreshes) {
  const Fixture f = MakeFixture();
  IndexSetForDSO set = NewIndexSetForDSO(*f.obj, {1, 2});
  // The first argument is a position: item 1 at position 0 gives way to item 4. Records affected
  // by item 1 alone must change back, so adding item 4's effect to the old exclude would not be
  // enough.
  set.Replace(0, 4);
  EXPECT_THAT(set.indices, ElementsAre(4, 2));
  for (int x = 0; x < Parts<CurrentEdition>::kSize; ++x) {
    EXPECT_EQ(*set.exclude[x], *NewIndexSetForDSO(*f.obj, {4, 2}).exclude[x]);
  }
}

// Entries end in order of their gain toward the set: the smallest first, or with desc the
// largest first; the items and Exclude stay the same.
TEST(IndexSetForDSOTest, SortItemsetByGain) {
  const Fixture f = MakeFixture();
  for (const std::vector<int>& s : dsotest::SampleSets(f.obj->GroundSetSize(), 11)) {
    for (bool desc : {false, true}) {
      IndexSetForDSO set = NewIndexSetForDSO(*f.obj, s);
      const Parts<CurrentEdition> before = set.exclude;
      std::vector<double> gainOf(f.obj->GroundSetSize());
      // Gains are taken before sorting and stored by item index, so they can be looked up after
      // the entries have moved.
      f.obj->GainsToward(set, [&](int i, double fg, double g) { gainOf[i] = fg - g; });
      set.SortItemsetByGain(desc);
      EXPECT_THAT(set.indices, UnorderedElementsAreArray(s));
      for (size_t p = 1; p < set.indices.size(); ++p) {
        const double prev = gainOf[set.indices[p - 1]], next = gainOf[set.indices[p]];
        EXPECT_TRUE(desc ? prev >= next : prev <= next) << testing::PrintToString(set.indices);
      }
      // Compares the pointers, not the bitmaps behind them: sorting must keep the very same
      // objects, not rebuild equal ones.
      for (int x = 0; x < Parts<CurrentEdition>::kSize; ++x) EXPECT_EQ(set.exclude[x], before[x]);
    }
  }
}

// Copies do not share state that a change of the original would reach.
TEST(IndexSetForDSOTest, CopiesAreIndependent) {
  const Fixture f = MakeFixture();
  IndexSetForDSO set = NewIndexSetForDSO(*f.obj, {1});
  const IndexSetForDSO copy = set;
  // A deep copy is needed as the reference, because a bitmap shared with the original would change
  // along with it and the comparison would still pass.
  const Bitmap before = copy.exclude.neg->Clone();
  set.Add(2);
  EXPECT_THAT(copy.indices, ElementsAre(1));
  EXPECT_EQ(*copy.exclude.neg, before);
}

}  // namespace
}  // namespace ruleset
