/*
 * Tests the datasets of a lattice search over records that are split into positives and negatives,
 * in each edition listed in Editions. A root is built from per-feature bitmaps, and further
 * datasets are derived from it by conditioning on features, by moving covered records to excluded
 * classes, or by projecting onto chosen features. The first tests trace small tables by hand.
 * Later ones walk random tables and compare each derived dataset with classes recomputed from the
 * table's own bitmaps, then compare runs on different thread counts with a serial run. Where the
 * editions keep records differently, the expectations branch on kNodesHoldRuleSetCoverage.
 */
#include "lattice/conditional_dataset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "base/bitmap_ops.h"
#include "editions.h"

namespace lattice {
namespace {

using base::Bitmap;
using base::BitmapPtr;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
using Ids = std::vector<uint32_t>;

// Shared, so a test can tell the same bitmap from an equal one: comparing two BitmapPtr compares
// the pointers, comparing what they point to compares the records.
BitmapPtr Of(std::initializer_list<uint32_t> ids) { return base::Share(Bitmap::Of(ids)); }

RecordWeights WeightsOf(std::vector<float> w) { return RecordWeights(std::move(w)); }

// A loaded table in the shape the loader gives it: per feature its positive and negative
// records; feature k gets id 10 + k so that ids and indices never coincide.
struct Table {
  // Records share one id range: positives take 0 to num_pos - 1 and negatives follow directly. The
  // bitmaps in pos and neg must keep to these ranges, and weights, when given, are indexed by
  // record id. Left empty, they make every record weigh 1.
  uint32_t num_pos = 0, num_neg = 0;
  std::vector<BitmapPtr> pos, neg;
  RecordWeights weights;

  // Inside Table this method hides the alias Ids of the enclosing namespace, hence the spelled-out
  // vector type.
  std::vector<int> Ids() const {
    std::vector<int> ids(pos.size());
    for (size_t k = 0; k < ids.size(); ++k) ids[k] = 10 + static_cast<int>(k);
    return ids;
  }
  template <Edition E>
  DatasetPtr<E> Root() const {
    // Hands over the table's own shared bitmaps, so a test can check that the root's features
    // point to them.
    return MakeRootDataset<E>(pos, neg, Ids(), num_pos, num_neg, weights);
  }
};

// Positives 0..3, negatives 4..6.
Table SmallTable() {
  // Feature 11 has no positive and feature 12 no negative, while 10 and 11 meet in negative 4
  // alone. The tests for dropped children, scores and pair sums depend on these overlaps, so a
  // changed bitmap changes their numbers.
  Table t;
  t.num_pos = 4;
  t.num_neg = 3;
  t.pos = {Of({0, 1}), Of({}), Of({0, 1, 2}), Of({3})};
  t.neg = {Of({4}), Of({4, 5}), Of({}), Of({4, 5, 6})};
  return t;
}

// Holds no state; a typed test needs a class template that can be instantiated once per edition.
template <typename E>
class MakeRootDatasetTest : public ::testing::Test {};
TYPED_TEST_SUITE(MakeRootDatasetTest, Editions, EditionNames);

TYPED_TEST(MakeRootDatasetTest, ClassesFeaturesAndStatistics) {
  using E = TypeParam;
  const Table t = SmallTable();
  const DatasetPtr<E> root = t.Root<E>();
  EXPECT_TRUE(root->prefix().empty());
  EXPECT_EQ(root->parts().pos->ToVector(), (Ids{0, 1, 2, 3}));
  EXPECT_EQ(root->parts().neg->ToVector(), (Ids{4, 5, 6}));
  EXPECT_TRUE(root->parts().pox->IsEmpty());
  EXPECT_TRUE(root->parts().nex->IsEmpty());
  EXPECT_THAT(root->feature_ids(), ElementsAre(10, 11, 12, 13));
  EXPECT_EQ(root->IndexOf(12), 2);
  // The loader's bitmaps are taken as they are.
  EXPECT_EQ(root->Features()[3].pos, t.pos[3]);
  EXPECT_EQ(root->Features()[3].neg, t.neg[3]);
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    // Before any exclusion, the rule set extended by the empty itemset covers just what the
    // itemset covers, so Poz equals Pos and Nez equals Neg.
    EXPECT_EQ(*root->parts().poz, *root->parts().pos);
    EXPECT_EQ(*root->parts().nez, *root->parts().neg);
    EXPECT_EQ(root->Features()[3].poz, t.pos[3]);
    EXPECT_EQ(root->Features()[3].nez, t.neg[3]);
    EXPECT_EQ(root->sum_weights().poz, 4.0);
  }
  EXPECT_EQ(root->sum_weights().pos, 4.0);
  EXPECT_EQ(root->sum_weights().neg, 3.0);
  ASSERT_EQ(root->feature_weights().size(), 4u);
  EXPECT_EQ(root->feature_weights()[3].pos, 1.0);
  EXPECT_EQ(root->feature_weights()[3].neg, 3.0);
  // One code per record id, 0 for a positive and 1 for a negative, so the position in the vector
  // is the record.
  EXPECT_THAT(*root->types(), ElementsAre(0, 0, 0, 0, 1, 1, 1));
  // Every class counts in the coverage edition; the F1 edition counts Pos and Neg, which
  // already hold all records.
  EXPECT_EQ(root->TotalCardinality(), 7u);
  EXPECT_EQ(root->MaxRecordId(), 6u);
}

template <typename E>
class ConditionedTest : public ::testing::Test {};
TYPED_TEST_SUITE(ConditionedTest, Editions, EditionNames);

// Conditioning on nothing is still not a copy: the records stay the same, but features without
// positive weight go and the rest are reordered by score. An index into the root therefore means
// nothing in the child.
TYPED_TEST(ConditionedTest, NullConditionIsEmptySuffixBoundZeroAndJaccard) {
  using E = TypeParam;
  const DatasetPtr<E> root = SmallTable().Root<E>();
  DatasetCondition<E> explicit_empty{
      .suffix_indices = {}, .pos_supp_bound = 0, .child_score = JaccardScore<E>};
  for (const DatasetPtr<E>& child :
       {root->Conditioned(nullptr), root->Conditioned(&explicit_empty)}) {
    for (int m = 0; m < Parts<E>::kSize; ++m) EXPECT_EQ(*child->parts()[m], *root->parts()[m]);
    for (int m = 0; m < Parts<E>::kSize; ++m)
      EXPECT_EQ(child->sum_weights()[m], root->sum_weights()[m]);
    // Jaccard against 4 parent positives: id 12 3/4, id 10 2/(4+1), id 13 1/(4+3); id 11
    // has no positive weight and is dropped.
    EXPECT_THAT(child->feature_ids(), ElementsAre(12, 10, 13));
    EXPECT_EQ(child->IndexOf(13), 2);
    // Index 1 is now id 10, which was index 0 in the root. Bitmaps, weights and the id lookup must
    // all have been permuted together for these lines to hold.
    EXPECT_EQ(child->Features()[1].pos->ToVector(), (Ids{0, 1}));
    EXPECT_EQ(child->feature_weights()[1].neg, 1.0);
    // Derived datasets share the record lists of their source.
    EXPECT_EQ(child->weights().span().data(), root->weights().span().data());
    EXPECT_EQ(child->types(), root->types());
  }
}

// The bound is exclusive: a child whose positive weight equals it is dropped. Both cases give
// feature 10 a weight of exactly 2, since 0.75 and 1.25 have exact binary forms.
TYPED_TEST(ConditionedTest, ChildNeedsMorePositiveWeightThanTheBound) {
  using E = TypeParam;
  struct Case {
    const char* name;
    RecordWeights weights;
  };
  // Feature 10 carries positives {0, 1}: weight 2 without weights, 0.75 + 1.25 with them.
  const Case cases[] = {{"unweighted", RecordWeights()},
                        {"weighted", WeightsOf({0.75f, 1.25f, 1, 1, 1, 1, 1})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t = SmallTable();
    t.weights = c.weights;
    const DatasetPtr<E> root = t.Root<E>();
    DatasetCondition<E> at_bound{.pos_supp_bound = 2.0};
    EXPECT_FALSE(root->Conditioned(&at_bound)->HasFeature(10));
    // The largest double below 2, so a weight of 2 just passes and any tolerance in the comparison
    // would show in one of the two checks.
    DatasetCondition<E> just_below{.pos_supp_bound = std::nextafter(2.0, 0.0)};
    EXPECT_TRUE(root->Conditioned(&just_below)->HasFeature(10));
  }
}

// Eight features that all carry every record, so none is dropped and the root keeps
// the loader's order.
Table WideTable() {
  // Identical features also score the same, so tests on this table must not assume an order among
  // a child's features.
  Table t;
  t.num_pos = 3;
  t.num_neg = 2;
  for (int k = 0; k < 8; ++k) {
    t.pos.push_back(Of({0, 1, 2}));
    t.neg.push_back(Of({3, 4}));
  }
  return t;
}

// Suffix entries are indices into the parent, not feature ids. Given {5, 2}, the call rewrites the
// caller's vector as {2, 5}, appends ids 12 and 15 to the prefix, and takes children from index 6
// on, which leaves 16 and 17.
TYPED_TEST(ConditionedTest, SuffixIsSortedInPlaceAndChildrenComeAfterItsLargestIndex) {
  using E = TypeParam;
  const DatasetPtr<E> root = WideTable().Root<E>();
  DatasetCondition<E> cond{.suffix_indices = {5, 2}};
  const DatasetPtr<E> child = root->Conditioned(&cond);
  EXPECT_THAT(cond.suffix_indices, ElementsAre(2, 5));
  EXPECT_THAT(child->prefix(), ElementsAre(12, 15));
  EXPECT_THAT(child->feature_ids(), UnorderedElementsAreArray({16, 17}));

  // Index 0 refers to the child's own order, so the expected id is read from the child and not
  // worked out from the root.
  DatasetCondition<E> grandchild{.suffix_indices = {0}};
  EXPECT_THAT(child->Conditioned(&grandchild)->prefix(),
              ElementsAre(12, 15, child->feature_ids()[0]));
}

// With one suffix index the child's sums must equal the weights the parent already holds for that
// feature; with two, the records have to be intersected first. The weights are powers of two, so
// the sums are exact and can be compared with EXPECT_EQ.
TYPED_TEST(ConditionedTest, SumWeightsOfOneAndOfTwoSuffixIndices) {
  using E = TypeParam;
  Table t = SmallTable();
  t.weights = WeightsOf({0.5f, 0.25f, 2, 4, 0.125f, 8, 16});
  const DatasetPtr<E> root = t.Root<E>();

  DatasetCondition<E> one{.suffix_indices = {3}};
  const DatasetPtr<E> single = root->Conditioned(&one);
  for (int m = 0; m < Parts<E>::kSize; ++m)
    EXPECT_EQ(single->sum_weights()[m], root->feature_weights()[3][m]);

  // Features 10 and 11 share the negative 4 only.
  DatasetCondition<E> two{.suffix_indices = {0, 1}};
  // Positives {0, 1} and {} meet in nothing, negatives {4} and {4, 5} meet in record 4, whose
  // weight is 0.125.
  const DatasetPtr<E> pair = root->Conditioned(&two);
  EXPECT_EQ(pair->parts().pos->ToVector(), Ids{});
  EXPECT_EQ(pair->parts().neg->ToVector(), (Ids{4}));
  EXPECT_EQ(pair->sum_weights().pos, 0.0);
  EXPECT_EQ(pair->sum_weights().neg, 0.125);
}

// The classes and the prefix are filled in as usual; just the feature list and its weights stay
// empty, although features 11 to 13 would otherwise be candidates.
TYPED_TEST(ConditionedTest, WithoutChildrenGivesOnlyTheCoveredRecords) {
  using E = TypeParam;
  const DatasetPtr<E> root = SmallTable().Root<E>();
  DatasetCondition<E> cond{.suffix_indices = {0}, .without_children = true};
  const DatasetPtr<E> child = root->Conditioned(&cond);
  EXPECT_EQ(child->NumChild(), 0);
  EXPECT_TRUE(child->Features().empty());
  EXPECT_TRUE(child->feature_weights().empty());
  EXPECT_EQ(child->parts().pos->ToVector(), (Ids{0, 1}));
  EXPECT_THAT(child->prefix(), ElementsAre(10));
}

// NaN compares false with everything, so a plain greater-than is no valid ordering for a sort once
// some scores are NaN. The comparison has to place them explicitly, and this test pins them to the
// end.
TYPED_TEST(ConditionedTest, NaNScoresSortLast) {
  using E = TypeParam;
  // Feature k carries positive 0 and the negative 40 + k, which weighs k + 1, so a score
  // function sees k in the child's Neg weight. Enough children for the sort to leave its
  // small-range path; every third scores NaN.
  constexpr int kFeatures = 40;
  Table t;
  t.num_pos = 40;
  t.num_neg = kFeatures;
  std::vector<float> weights(80, 1.0f);
  for (int k = 0; k < kFeatures; ++k) {
    t.pos.push_back(Of({0}));
    t.neg.push_back(Of({static_cast<uint32_t>(40 + k)}));
    weights[40 + k] = static_cast<float>(k + 1);
  }
  t.weights = WeightsOf(weights);
  // Multiples of 3 from 0 to 39 give NaN: 14 of the 40 features, leaving 26 with a number.
  auto score_of = [](int k) {
    return k % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(k);
  };
  // The negative of feature k weighs k + 1, so subtracting 1 recovers k. Each feature also carries
  // positive 0 with weight 1, which passes the default bound, so no child is dropped.
  DatasetCondition<E> cond{.child_score = [&](const SumWeights64<E>&, const SumWeights64<E>& cw) {
    return score_of(static_cast<int>(cw.neg) - 1);
  }};
  const DatasetPtr<E> child = t.Root<E>()->Conditioned(&cond);
  ASSERT_EQ(child->NumChild(), kFeatures);
  std::vector<int> numbered, nan;
  // Splits the ids in the child's order, so numbered keeps the relative order of the scored
  // children. Comparing it with the first 26 ids then fails if a NaN child stands anywhere before
  // the last scored one.
  for (int id : child->feature_ids())
    (std::isnan(score_of(id - 10)) ? nan : numbered).push_back(id - 10);
  std::vector<int> head(child->feature_ids().begin(),
                        child->feature_ids().begin() + numbered.size());
  for (int& id : head) id -= 10;
  EXPECT_EQ(head, numbered);  // the numbered children come first ...
  EXPECT_TRUE(std::is_sorted(numbered.rbegin(), numbered.rend()));  // ... highest first
  EXPECT_EQ(nan.size(), 14u);
}

// Positives 0..3, negatives 4..5; feature 10 carries positives {2, 3} and negative 5.
Table ExcludeTable() {
  // The tests exclude positives {1, 2}: record 2 is carried by the feature and record 1 is not,
  // which separates moving a feature's own records from adding the whole excluded set.
  Table t;
  t.num_pos = 4;
  t.num_neg = 2;
  t.pos = {Of({2, 3})};
  t.neg = {Of({5})};
  return t;
}

template <typename E>
class ExcludeTest : public ::testing::Test {};
TYPED_TEST_SUITE(ExcludeTest, Editions, EditionNames);

// In the coverage edition the feature's positives {2, 3} split into Pos {3} and Pox {2}. In the F1
// edition Pos is the union {2, 3} | {1, 2} = {1, 2, 3}, and Pox is the full excluded set, record 1
// included.
TYPED_TEST(ExcludeTest, CoveredPositivesMoveToTheExcludedClass) {
  using E = TypeParam;
  const DatasetPtr<E> root = ExcludeTable().Root<E>();
  const DatasetPtr<E> ex = root->Exclude(Of({1, 2}), nullptr);
  const Parts<E>& f = ex->Features()[0];
  const Parts<E>& root_f = root->Features()[0];
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    // The F1 classes describe the rule set extended by an itemset: the covered records
    // join Pos of every feature and stay in the dataset's Pos.
    EXPECT_EQ(ex->parts().pos->ToVector(), (Ids{0, 1, 2, 3}));
    EXPECT_EQ(ex->parts().pox->ToVector(), (Ids{1, 2}));
    EXPECT_EQ(ex->parts().poz, root->parts().pos);
    EXPECT_EQ(ex->parts().nez, root->parts().neg);
    EXPECT_EQ(f.pos->ToVector(), (Ids{1, 2, 3}));
    EXPECT_EQ(f.pox->ToVector(), (Ids{1, 2}));
    EXPECT_EQ(f.poz, root_f.poz);
    EXPECT_EQ(f.nez, root_f.nez);
    EXPECT_EQ(ex->TypeOf(2), 0);  // only Pos and Neg are typed
  } else {
    EXPECT_EQ(ex->parts().pos->ToVector(), (Ids{0, 3}));
    EXPECT_EQ(ex->parts().pox->ToVector(), (Ids{1, 2}));
    EXPECT_EQ(f.pos->ToVector(), (Ids{3}));
    EXPECT_EQ(f.pox->ToVector(), (Ids{2}));
    // An excluded record's code is its class code plus 2, so an excluded positive is 2 and an
    // excluded negative is 3.
    EXPECT_EQ(ex->TypeOf(2), 2);
    EXPECT_EQ(ex->TypeOf(0), 0);
  }
  EXPECT_EQ(ex->TypeOf(5), 1);
  // An absent neg leaves the negatives' bitmaps as they were (the same bitmaps).
  EXPECT_EQ(ex->parts().neg, root->parts().neg);
  EXPECT_EQ(ex->parts().nex, root->parts().nex);
  EXPECT_EQ(f.neg, root_f.neg);
  EXPECT_EQ(f.nex, root_f.nex);
  // Built lazily: no statistics, but its own types and the shared weights.
  EXPECT_TRUE(ex->sum_weights().IsZero());
  EXPECT_TRUE(ex->feature_weights().empty());
  // Excluding can change classes, so the result gets its own type list, unlike conditioning and
  // projecting, which share the source's list. That holds in the F1 edition too, where the codes
  // come out the same.
  EXPECT_NE(ex->types(), root->types());
  EXPECT_EQ(ex->weights().span().data(), root->weights().span().data());
  EXPECT_THAT(ex->feature_ids(), ElementsAre(10));
}

// The mirror case, with null for the positives. Negative 5 is the feature's one negative, so in
// the coverage edition the feature's Neg becomes empty while the dataset keeps record 4.
TYPED_TEST(ExcludeTest, CoveredNegativesMoveToo) {
  using E = TypeParam;
  const DatasetPtr<E> root = ExcludeTable().Root<E>();
  const DatasetPtr<E> ex = root->Exclude(nullptr, Of({5}));
  const Parts<E>& f = ex->Features()[0];
  EXPECT_EQ(ex->parts().pos, root->parts().pos);
  EXPECT_EQ(ex->parts().nex->ToVector(), (Ids{5}));
  EXPECT_EQ(f.nex->ToVector(), (Ids{5}));
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    EXPECT_EQ(ex->parts().neg->ToVector(), (Ids{4, 5}));
    EXPECT_EQ(f.neg->ToVector(), (Ids{5}));
    EXPECT_EQ(ex->TypeOf(5), 1);
  } else {
    EXPECT_EQ(ex->parts().neg->ToVector(), (Ids{4}));
    EXPECT_TRUE(f.neg->IsEmpty());
    EXPECT_EQ(ex->TypeOf(5), 3);
  }
}

// Exclude leaves the sums at zero, and conditioning passes them to the score function as they are.
// The resulting dataset does get real sums, so a score that divides by parent weight sees zeros on
// this first step alone.
TYPED_TEST(ExcludeTest, ConditioningTheResultScoresAgainstZeroParentWeights) {
  using E = TypeParam;
  Table t = ExcludeTable();
  t.weights = WeightsOf({1, 2, 4, 8, 16, 32});
  const DatasetPtr<E> ex = t.Root<E>()->Exclude(Of({1, 2}), nullptr);
  std::vector<SumWeights64<E>> parents;
  DatasetCondition<E> cond{
      .child_score = [&](const SumWeights64<E>& pw, const SumWeights64<E>& cw) {
        parents.push_back(pw);
        return cw.pos;
      }};
  const DatasetPtr<E> d = ex->Conditioned(&cond);
  // The table has one feature, so one score call is expected.
  ASSERT_EQ(parents.size(), 1u);
  EXPECT_TRUE(parents[0].IsZero());
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    // Positives weigh 1, 2, 4 and 8, together 15. The feature's Pos {1, 2, 3} weighs 2 + 4 + 8 =
    // 14 and its Pox {1, 2} weighs 6.
    EXPECT_EQ(d->sum_weights().pos, 15.0);
    EXPECT_EQ(d->sum_weights().poz, 15.0);
    EXPECT_EQ(d->feature_weights()[0].pos, 14.0);
    EXPECT_EQ(d->feature_weights()[0].pox, 6.0);
  } else {
    // Pos {0, 3} weighs 1 + 8 = 9. The feature keeps record 3 in Pos, weight 8, and record 2 in
    // Pox, weight 4.
    EXPECT_EQ(d->sum_weights().pos, 9.0);
    EXPECT_EQ(d->feature_weights()[0].pos, 8.0);
    EXPECT_EQ(d->feature_weights()[0].pox, 4.0);
  }
  EXPECT_EQ(d->sum_weights().pox, 6.0);
  EXPECT_EQ(d->sum_weights().neg, 48.0);
}

template <typename E>
class ProjectTest : public ::testing::Test {};
TYPED_TEST_SUITE(ProjectTest, Editions, EditionNames);

// Unlike conditioning, projecting neither sorts nor filters: the indices {3, 0} give ids 13 and 10
// in that order. The records do not change, so classes, types and sums carry over, and the feature
// bitmaps are the same objects.
TYPED_TEST(ProjectTest, KeepsTheGivenFeaturesInTheGivenOrder) {
  using E = TypeParam;
  const DatasetPtr<E> root = SmallTable().Root<E>();
  const std::vector<int> indices = {3, 0};
  const DatasetPtr<E> p = root->Project(indices);
  EXPECT_THAT(p->feature_ids(), ElementsAre(13, 10));
  EXPECT_EQ(p->IndexOf(13), 0);
  EXPECT_EQ(p->IndexOf(10), 1);
  EXPECT_FALSE(p->HasFeature(12));
  EXPECT_EQ(p->Features()[0].neg, root->Features()[3].neg);
  EXPECT_EQ(p->feature_weights()[0].neg, root->feature_weights()[3].neg);
  EXPECT_EQ(p->parts().pos, root->parts().pos);
  EXPECT_EQ(p->types(), root->types());
  EXPECT_EQ(p->sum_weights().pos, root->sum_weights().pos);
}

template <typename E>
class DatasetTest : public ::testing::Test {};
TYPED_TEST_SUITE(DatasetTest, Editions, EditionNames);

// The largest id of an empty dataset is reported as 0 and the type list still has one entry, its
// length being the largest id plus one. To tell an empty dataset from one that holds just record
// 0, use the cardinality.
TYPED_TEST(DatasetTest, DatasetWithoutRecords) {
  using E = TypeParam;
  RawDataset<E> rds;
  rds.parts = Parts<E>::MakeEmptyParts();
  const DatasetPtr<E> d = Dataset<E>::MakeDataset(std::move(rds));
  EXPECT_EQ(d->MaxRecordId(), 0u);
  EXPECT_EQ(d->types()->size(), 1u);
  EXPECT_EQ(d->TotalCardinality(), 0u);
  EXPECT_TRUE(d->sum_weights().IsZero());
}

TYPED_TEST(DatasetTest, RecordSizeRoundsDown) {
  using E = TypeParam;
  // 10 records; three features holding 7, 8 and 6 of them: 21 / 10.
  Table t;
  t.num_pos = 6;
  t.num_neg = 4;
  t.pos = {Of({0, 1, 2, 3, 4}), Of({0, 1, 2, 3, 4, 5}), Of({0, 1, 2})};
  t.neg = {Of({6, 7}), Of({6, 7}), Of({7, 8, 9})};
  EXPECT_EQ(t.Root<E>()->RecordSize(), 2);
}

// Classes are written in the order Pos, Neg, Pox, Nex. In the coverage edition record 1 goes from
// 0 to 2 and record 2 from 1 to 3. The F1 edition writes just Pos and Neg, so record 3, found in
// Nex alone, keeps 0. A 0 therefore does not prove that a record is positive.
TYPED_TEST(DatasetTest, FillTypesWritesClassCodesLaterClassesWinning) {
  using E = TypeParam;
  RawDataset<E> rds;
  rds.parts = Parts<E>::MakeEmptyParts();
  rds.parts.pos = Of({0, 1, 5});
  rds.parts.neg = Of({2});
  rds.parts.pox = Of({1});
  rds.parts.nex = Of({2, 3});
  const DatasetPtr<E> d = Dataset<E>::MakeDataset(std::move(rds));
  // Record 4 belongs to no class and gets 0.
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    EXPECT_THAT(*d->types(), ElementsAre(0, 0, 1, 0, 0, 0));
  } else {
    EXPECT_THAT(*d->types(), ElementsAre(0, 2, 3, 3, 0, 0));
  }
}

TYPED_TEST(DatasetTest, MakeDatasetKeepsGivenStatisticsAndHonoursLazyMode) {
  using E = TypeParam;
  // A fresh copy per call, since MakeDataset takes its argument by move.
  auto raw = [] {
    RawDataset<E> rds;
    rds.parts = Parts<E>::MakeEmptyParts();
    rds.parts.pos = Of({0, 1});
    rds.feature_ids = {7, 8, 7};  // a repeated id keeps its last index
    rds.features = {rds.parts, rds.parts, rds.parts};
    return rds;
  };
  RawDataset<E> known = raw();
  // The positives {0, 1} really weigh 2, so reading back 99 shows that a given sum is not
  // recomputed.
  known.sum_weights.pos = 99;
  EXPECT_EQ(Dataset<E>::MakeDataset(std::move(known))->sum_weights().pos, 99.0);

  const DatasetPtr<E> full = Dataset<E>::MakeDataset(raw());
  EXPECT_EQ(full->sum_weights().pos, 2.0);
  EXPECT_EQ(full->feature_weights().size(), 3u);
  EXPECT_EQ(full->IndexOf(7), 2);

  // Lazy mode skips the sums and the feature weights but still builds the types, here for records
  // 0 and 1.
  const DatasetPtr<E> lazy = Dataset<E>::MakeDataset(raw(), {DatasetLazyMode(true)});
  EXPECT_TRUE(lazy->sum_weights().IsZero());
  EXPECT_TRUE(lazy->feature_weights().empty());
  EXPECT_EQ(lazy->types()->size(), 2u);
}

// Lookups by id or index answer in the order asked, not in the dataset's order. The unweighted
// root serves as contrast: there a record weighs 1, so the set {0, 6} weighs 2 instead of 0.5 +
// 16.
TYPED_TEST(DatasetTest, LookupsByIdIndexAndRecord) {
  using E = TypeParam;
  Table t = SmallTable();
  const DatasetPtr<E> unweighted = t.Root<E>();
  t.weights = WeightsOf({0.5f, 0.25f, 2, 4, 0.125f, 8, 16});
  const DatasetPtr<E> d = t.Root<E>();
  const std::vector<int> present = {13, 10}, absent = {10, 99};
  EXPECT_TRUE(d->HasAllFeatures(present));
  EXPECT_FALSE(d->HasAllFeatures(absent));
  EXPECT_THAT(d->FeatureIdsToIndices(present), ElementsAre(3, 0));
  const std::vector<int> indices = {1, 2};
  EXPECT_THAT(d->IndicesToFeatureIds(indices), ElementsAre(11, 12));
  EXPECT_EQ(d->WeightOf32(3), 4.0f);
  EXPECT_EQ(unweighted->WeightOf32(3), 1.0f);
  EXPECT_EQ(d->TypeOf(4), 1);
  EXPECT_EQ(d->WeightOfBits(Bitmap::Of({0, 6})), 16.5);
  EXPECT_EQ(unweighted->WeightOfBits(Bitmap::Of({0, 6})), 2.0);
}

template <typename E>
class JaccardScoreTest : public ::testing::Test {};
TYPED_TEST_SUITE(JaccardScoreTest, Editions, EditionNames);

// The child's positive weight over the parent's positives plus the child's negatives and excluded
// positives: 3 / (6 + 2 + 2) = 0.3.
TYPED_TEST(JaccardScoreTest, Formula) {
  using E = TypeParam;
  SumWeights64<E> pw, cw;
  pw.pos = 6;
  pw.neg = 100;  // not part of the score
  cw.pos = 3;
  cw.neg = 2;
  cw.pox = 2;
  EXPECT_EQ(JaccardScore(pw, cw), 0.3);
}

// Random tables whose conditioned datasets are checked against the classes computed
// straight from the loader's bitmaps: for an itemset S with covered records cov(S) and the
// excluded positives P and negatives N,
//   coverage edition: Pos = pos(S) \ P, Neg = neg(S) \ N, Pox = pos(S) & P, Nex = neg(S) & N;
//   F1 edition: Pos = pos(S) | P, Neg = neg(S) | N, Pox = P, Nex = N, Poz = pos(S), Nez = neg(S);
// with pos(S), neg(S) the positives and negatives of cov(S). The exclusion and every
// conditioning run on `threads` threads.
template <Edition E>
class CrossCheck {
 public:
  // Every random draw comes from rng_ in a fixed order that does not depend on threads, so equal
  // seeds and flags give equal tables. The thread-count test compares separate instances and needs
  // this; a draw made conditional on threads would break it.
  CrossCheck(uint32_t seed, bool weighted, bool exclude, int threads = 1)
      : rng_(seed), threads_(threads) {
    t_.num_pos = 60;
    t_.num_neg = 70;
    const uint32_t n = t_.num_pos + t_.num_neg;
    for (int k = 0; k < 14; ++k) {
      const double density = std::uniform_real_distribution<double>(0.2, 0.6)(rng_);
      t_.pos.push_back(base::Share(Draw(0, t_.num_pos, density)));
      t_.neg.push_back(base::Share(Draw(t_.num_pos, n, density)));
    }
    if (weighted) {
      std::uniform_real_distribution<float> w(0.1f, 2.0f);
      for (uint32_t r = 0; r < n; ++r) weights_.push_back(w(rng_));
      t_.weights = WeightsOf(weights_);
    }
    // Empty bitmaps rather than null stand for no exclusion, so the set formulas in Expected need
    // no special case.
    excluded_pos_ = base::Share(exclude ? Draw(0, t_.num_pos, 0.3) : Bitmap());
    excluded_neg_ = base::Share(exclude ? Draw(t_.num_pos, n, 0.3) : Bitmap());
    root_ = t_.Root<E>();
    source_ = exclude ? root_->Exclude(excluded_pos_, excluded_neg_, threads_) : root_;
  }

  // The root with the excluded records moved (the root itself without exclusion).
  const DatasetPtr<E>& Source() const { return source_; }

  // The first step conditions on nothing, because an excluded source has no sums yet and
  // RandomCondition scales its bound by them. Types are checked once, on that base: CheckStep then
  // requires each child to share its parent's type list.
  void Run() {
    DatasetCondition<E> none{.parallelism = threads_};
    const DatasetPtr<E> base = source_->Conditioned(&none);
    CheckStep(*source_, *base, none);
    CheckTypes(*base);
    for (int walk = 0; walk < 25; ++walk) {
      DatasetPtr<E> d = base;
      for (int depth = 0; depth < 3 && d->NumChild() > 0; ++depth) {
        DatasetCondition<E> cond = RandomCondition(*d);
        const DatasetPtr<E> child = d->Conditioned(&cond);
        CheckStep(*d, *child, cond);
        d = child;
      }
    }
  }

 private:
  // Takes each record of the half-open range from lo to hi with probability density.
  Bitmap Draw(uint32_t lo, uint32_t hi, double density) {
    std::bernoulli_distribution in(density);
    Bitmap b;
    for (uint32_t r = lo; r < hi; ++r) {
      if (in(rng_)) b.Add(r);
    }
    return b;
  }

  // Needs at least one child, as the index range would otherwise end at -1; the loop in Run checks
  // this first.
  DatasetCondition<E> RandomCondition(const Dataset<E>& d) {
    std::uniform_int_distribution<int> index(0, d.NumChild() - 1);
    DatasetCondition<E> cond{.parallelism = threads_};
    cond.suffix_indices = {index(rng_)};
    if (d.NumChild() >= 2 && std::bernoulli_distribution(0.3)(rng_)) {
      while (cond.suffix_indices.size() < 2) {
        const int i = index(rng_);
        // The second index goes in front, so the suffix may arrive unsorted, as with 3 drawn first
        // and then 7, giving {7, 3}. This exercises the in-place sort.
        if (i != cond.suffix_indices[0]) cond.suffix_indices.insert(cond.suffix_indices.begin(), i);
      }
    }
    if (std::bernoulli_distribution(0.5)(rng_)) {
      cond.pos_supp_bound =
          std::uniform_real_distribution<double>(0, 0.4)(rng_) * d.sum_weights().pos;
    }
    // Lazy children are the walk's last level: their own children are never asked for.
    cond.without_children = d.HasLazyChildren();
    cond.lazy_children = !cond.without_children && std::bernoulli_distribution(0.5)(rng_);
    return cond;
  }

  // Works from the table and the root's classes, not from the derived dataset under test. An empty
  // itemset covers every record, and each further feature narrows the cover to records it carries
  // in either class. The result follows the member order of Parts, since ExpectParts matches the
  // two by position.
  std::vector<Bitmap> Expected(const std::vector<int>& itemset) const {
    Bitmap cov = Bitmap::Range(0, t_.num_pos + t_.num_neg);
    for (int fid : itemset) cov.AndInPlace(base::Or(*t_.pos[fid - 10], *t_.neg[fid - 10]));
    Bitmap pos = base::And(cov, *root_->parts().pos);
    Bitmap neg = base::And(cov, *root_->parts().neg);
    const Bitmap& p = *excluded_pos_;
    const Bitmap& n = *excluded_neg_;
    std::vector<Bitmap> e;
    if constexpr (E::kNodesHoldRuleSetCoverage) {
      // The excluded records join even where the itemset does not cover them. pos and neg are
      // moved out last because these unions still read them.
      e.push_back(base::Or(pos, p));
      e.push_back(base::Or(neg, n));
      e.push_back(p.Clone());
      e.push_back(n.Clone());
      e.push_back(std::move(pos));
      e.push_back(std::move(neg));
    } else {
      e.push_back(base::AndNot(pos, p));
      e.push_back(base::AndNot(neg, n));
      e.push_back(base::And(pos, p));
      e.push_back(base::And(neg, n));
    }
    return e;
  }

  void ExpectParts(const std::vector<int>& itemset, const Parts<E>& parts,
                   const SumWeights64<E>& w) const {
    const std::vector<Bitmap> e = Expected(itemset);
    for (int m = 0; m < Parts<E>::kSize; ++m) {
      SCOPED_TRACE(m);
      EXPECT_EQ(parts[m]->ToVector(), e[m].ToVector());
      // Exact equality holds in whatever order the weights are added: a float of at least 0.1 is a
      // multiple of 2^-27, and 130 weights of at most 2 stay below 2^9, so a double keeps the sum
      // without rounding. Much smaller weights could need a tolerance.
      EXPECT_EQ(w[m], base::WeightedSize(e[m], weights_));
    }
  }

  // child = parent conditioned on the (sorted) suffix with the given bound; lazy children
  // (without weights) hold the same records once made.
  void CheckStep(const Dataset<E>& parent, const Dataset<E>& child,
                 const DatasetCondition<E>& cond) const {
    // cond must be the object that was passed to Conditioned, because that call sorts its suffix
    // and the checks below read the indices in sorted order.
    const std::vector<int>& suffix = cond.suffix_indices;
    ASSERT_TRUE(std::is_sorted(suffix.begin(), suffix.end()));
    std::vector<int> prefix = parent.prefix();
    for (int idx : suffix) prefix.push_back(parent.feature_ids()[idx]);
    ASSERT_EQ(child.prefix(), prefix);
    EXPECT_EQ(child.types(), parent.types());
    ExpectParts(prefix, child.parts(), child.sum_weights());

    std::vector<int> wanted;
    // Candidates start just after the largest suffix index, or at 0 for an empty suffix.
    for (int i = suffix.empty() ? 0 : suffix.back() + 1;
         i < parent.NumChild() && !cond.without_children; ++i) {
      std::vector<int> itemset = prefix;
      itemset.push_back(parent.feature_ids()[i]);
      // The bound applies to the Pos class, which in the F1 edition includes the excluded
      // positives, so there their weight counts towards every candidate.
      if (base::WeightedSize(Expected(itemset)[kPos], weights_) > cond.pos_supp_bound)
        wanted.push_back(itemset.back());
    }
    EXPECT_THAT(child.feature_ids(), UnorderedElementsAreArray(wanted));
    // Children are lazy just when this was asked for, the records are unweighted and at least one
    // child remains.
    EXPECT_EQ(child.HasLazyChildren(), cond.lazy_children && weights_.empty() && !wanted.empty());
    ASSERT_EQ(child.feature_weights().size(), child.feature_ids().size());
    for (int j = 0; j < child.NumChild(); ++j) {
      SCOPED_TRACE(child.feature_ids()[j]);
      std::vector<int> itemset = prefix;
      itemset.push_back(child.feature_ids()[j]);
      // FeatureParts yields the bitmaps of lazy children too, so both kinds go through the same
      // check.
      ExpectParts(itemset, child.FeatureParts(j), child.feature_weights()[j]);
      EXPECT_EQ(child.IndexOf(child.feature_ids()[j]), j);
      if (j > 0) {
        // Scores may not rise from one child to the next, while ties may fall either way. This
        // relies on the conditions here leaving the default Jaccard score in place.
        EXPECT_GE(JaccardScore(parent.sum_weights(), child.feature_weights()[j - 1]),
                  JaccardScore(parent.sum_weights(), child.feature_weights()[j]));
      }
    }
  }

  void CheckTypes(const Dataset<E>& d) const {
    for (uint32_t r = 0; r < t_.num_pos + t_.num_neg; ++r) {
      const bool positive = r < t_.num_pos;
      int code = positive ? 0 : 1;
      if (!E::kNodesHoldRuleSetCoverage &&
          (excluded_pos_->Contains(r) || excluded_neg_->Contains(r)))
        code += 2;
      EXPECT_EQ(d.TypeOf(r), code) << r;
    }
  }

  std::mt19937 rng_;
  int threads_;
  Table t_;
  // Empty for an unweighted run, in which case a set's weight is its number of records.
  std::vector<float> weights_;
  BitmapPtr excluded_pos_, excluded_neg_;
  // Without exclusion, source_ is the same dataset as root_.
  DatasetPtr<E> root_, source_;
};

TYPED_TEST(ConditionedTest, RandomItemsetsMatchDirectIntersections) {
  using E = TypeParam;
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (bool weighted : {false, true}) {
      for (bool exclude : {false, true}) {
        for (int threads : {1, 3}) {
          SCOPED_TRACE(testing::Message() << "seed " << seed << " weighted " << weighted
                                          << " exclude " << exclude << " threads " << threads);
          CrossCheck<E>(seed, weighted, exclude, threads).Run();
        }
      }
    }
  }
}

// The two datasets come from separately built tables, so bitmaps are compared by content. The
// ASSERT lines come before the loops because those index b by a's sizes.
template <Edition E>
void ExpectSameDataset(const Dataset<E>& a, const Dataset<E>& b) {
  ASSERT_EQ(a.feature_ids(), b.feature_ids());
  EXPECT_EQ(a.HasLazyChildren(), b.HasLazyChildren());
  ASSERT_EQ(a.feature_weights().size(), b.feature_weights().size());
  for (int j = 0; j < a.NumChild(); ++j) {
    SCOPED_TRACE(a.feature_ids()[j]);
    const Parts<E> pa = a.FeatureParts(j), pb = b.FeatureParts(j);
    for (int m = 0; m < Parts<E>::kSize; ++m) EXPECT_EQ(*pa[m], *pb[m]) << "member " << m;
  }
  // An exclusion leaves the features unweighed.
  for (size_t j = 0; j < a.feature_weights().size(); ++j) {
    for (int m = 0; m < Parts<E>::kSize; ++m) {
      EXPECT_EQ(a.feature_weights()[j][m], b.feature_weights()[j][m])
          << a.feature_ids()[j] << " " << m;
    }
  }
}

// Exclusion and conditioning give the same features in the same order, ties of the child
// score included, whatever the number of threads that measure them. The classes end and
// start inside a word of the bitmaps (positives 0..59, negatives 60..129).
TYPED_TEST(ConditionedTest, SameChildrenOnAnyNumberOfThreads) {
  using E = TypeParam;
  for (bool weighted : {false, true}) {
    for (bool lazy : {false, true}) {
      SCOPED_TRACE(testing::Message() << "weighted " << weighted << " lazy " << lazy);
      // Copies the pointer out of a temporary CrossCheck, which keeps the dataset alive after the
      // checker is gone; a reference would dangle.
      const DatasetPtr<E> serial = CrossCheck<E>(4, weighted, true, 1).Source();
      // Many equal scores: each child scores by its positive weight alone.
      auto score = [](const SumWeights64<E>&, const SumWeights64<E>& c) {
        // Weights from 16 up to but not including 24 all score 2, for instance, so the order among
        // many children rests on how ties are settled.
        return std::floor(c.pos / 8);
      };
      DatasetCondition<E> one{.lazy_children = lazy, .child_score = score};
      const DatasetPtr<E> expected = serial->Conditioned(&one);
      // The table has 14 features, so 64 asks for far more threads than there are features to
      // measure.
      for (int threads : {2, 3, 8, 64}) {
        SCOPED_TRACE(threads);
        const DatasetPtr<E> source = CrossCheck<E>(4, weighted, true, threads).Source();
        ExpectSameDataset(*serial, *source);
        DatasetCondition<E> cond{
            .lazy_children = lazy, .child_score = score, .parallelism = threads};
        ExpectSameDataset(*expected, *source->Conditioned(&cond));
      }
    }
  }
}

}  // namespace
}  // namespace lattice
