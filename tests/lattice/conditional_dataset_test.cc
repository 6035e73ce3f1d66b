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
#include "base/edition.h"

namespace lattice {
namespace {

using base::Bitmap;
using base::BitmapPtr;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
using Ids = std::vector<uint32_t>;

BitmapPtr Of(std::initializer_list<uint32_t> ids) { return base::Share(Bitmap::Of(ids)); }

RecordWeights WeightsOf(std::vector<float> w) {
  return std::make_shared<const std::vector<float>>(std::move(w));
}

// A loaded table in the shape the loader gives it: per feature its positive and negative
// records; feature k gets id 10 + k so that ids and indices never coincide.
struct Table {
  uint32_t numPos = 0, numNeg = 0;
  std::vector<BitmapPtr> pos, neg;
  RecordWeights weights;

  std::vector<int> Ids() const {
    std::vector<int> ids(pos.size());
    for (size_t k = 0; k < ids.size(); ++k) ids[k] = 10 + static_cast<int>(k);
    return ids;
  }
  DatasetPtr Root() const { return NewRootDataset(pos, neg, Ids(), numPos, numNeg, weights); }
};

// Positives 0..3, negatives 4..6.
Table SmallTable() {
  Table t;
  t.numPos = 4;
  t.numNeg = 3;
  t.pos = {Of({0, 1}), Of({}), Of({0, 1, 2}), Of({3})};
  t.neg = {Of({4}), Of({4, 5}), Of({}), Of({4, 5, 6})};
  return t;
}

TEST(NewRootDatasetTest, ClassesFeaturesAndStatistics) {
  const Table t = SmallTable();
  const DatasetPtr root = t.Root();
  EXPECT_TRUE(root->Prefix.empty());
  EXPECT_EQ(root->Parts.Pos->ToVector(), (Ids{0, 1, 2, 3}));
  EXPECT_EQ(root->Parts.Neg->ToVector(), (Ids{4, 5, 6}));
  EXPECT_TRUE(root->Parts.Pox->IsEmpty());
  EXPECT_TRUE(root->Parts.Nex->IsEmpty());
  EXPECT_THAT(root->FeatureIDs, ElementsAre(10, 11, 12, 13));
  EXPECT_EQ(root->Map.at(12), 2);
  // The loader's bitmaps are taken as they are.
  EXPECT_EQ(root->Features[3].Pos, t.pos[3]);
  EXPECT_EQ(root->Features[3].Neg, t.neg[3]);
  if constexpr (base::kF1) {
    EXPECT_EQ(*root->Parts.Poz, *root->Parts.Pos);
    EXPECT_EQ(*root->Parts.Nez, *root->Parts.Neg);
    EXPECT_EQ(root->Features[3].Poz, t.pos[3]);
    EXPECT_EQ(root->Features[3].Nez, t.neg[3]);
    EXPECT_EQ(root->SumWeights.Poz, 4.0);
  }
  EXPECT_EQ(root->SumWeights.Pos, 4.0);
  EXPECT_EQ(root->SumWeights.Neg, 3.0);
  ASSERT_EQ(root->FeatureWeights.size(), 4u);
  EXPECT_EQ(root->FeatureWeights[3].Pos, 1.0);
  EXPECT_EQ(root->FeatureWeights[3].Neg, 3.0);
  EXPECT_THAT(*root->Types, ElementsAre(0, 0, 0, 0, 1, 1, 1));
  // Every class counts in the coverage edition; the F1 edition counts Pos and Neg, which
  // already hold all records.
  EXPECT_EQ(root->TotalCardinality(), 7u);
  EXPECT_EQ(root->MaxRID(), 6u);
}

TEST(ConditionedTest, NullConditionIsEmptySuffixBoundZeroAndJaccard) {
  const DatasetPtr root = SmallTable().Root();
  DatasetCondition explicitEmpty{.SuffixIndices = {}, .PosSuppBound = 0, .ChildScore = JaccardScore};
  for (const DatasetPtr& child : {root->Conditioned(nullptr), root->Conditioned(&explicitEmpty)}) {
    for (int m = 0; m < Parts::kSize; ++m) EXPECT_EQ(*child->Parts[m], *root->Parts[m]);
    for (int m = 0; m < Parts::kSize; ++m) EXPECT_EQ(child->SumWeights[m], root->SumWeights[m]);
    // Jaccard against 4 parent positives: id 12 3/4, id 10 2/(4+1), id 13 1/(4+3); id 11
    // has no positive weight and is dropped.
    EXPECT_THAT(child->FeatureIDs, ElementsAre(12, 10, 13));
    EXPECT_EQ(child->Map.at(13), 2);
    EXPECT_EQ(child->Features[1].Pos->ToVector(), (Ids{0, 1}));
    EXPECT_EQ(child->FeatureWeights[1].Neg, 1.0);
    // Derived datasets share the record lists of their source.
    EXPECT_EQ(child->Weights, root->Weights);
    EXPECT_EQ(child->Types, root->Types);
  }
}

TEST(ConditionedTest, ChildNeedsMorePositiveWeightThanTheBound) {
  struct Case {
    const char* name;
    RecordWeights weights;
  };
  // Feature 10 carries positives {0, 1}: weight 2 without weights, 0.75 + 1.25 with them.
  const Case cases[] = {{"unweighted", nullptr},
                        {"weighted", WeightsOf({0.75f, 1.25f, 1, 1, 1, 1, 1})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t = SmallTable();
    t.weights = c.weights;
    const DatasetPtr root = t.Root();
    DatasetCondition atBound{.PosSuppBound = 2.0};
    EXPECT_FALSE(root->Conditioned(&atBound)->Map.contains(10));
    DatasetCondition justBelow{.PosSuppBound = std::nextafter(2.0, 0.0)};
    EXPECT_TRUE(root->Conditioned(&justBelow)->Map.contains(10));
  }
}

// Eight features that all carry every record, so none is dropped and the root keeps
// the loader's order.
Table WideTable() {
  Table t;
  t.numPos = 3;
  t.numNeg = 2;
  for (int k = 0; k < 8; ++k) {
    t.pos.push_back(Of({0, 1, 2}));
    t.neg.push_back(Of({3, 4}));
  }
  return t;
}

TEST(ConditionedTest, SuffixIsSortedInPlaceAndChildrenComeAfterItsLargestIndex) {
  const DatasetPtr root = WideTable().Root();
  DatasetCondition cond{.SuffixIndices = {5, 2}};
  const DatasetPtr child = root->Conditioned(&cond);
  EXPECT_THAT(cond.SuffixIndices, ElementsAre(2, 5));
  EXPECT_THAT(child->Prefix, ElementsAre(12, 15));
  EXPECT_THAT(child->FeatureIDs, UnorderedElementsAreArray({16, 17}));

  DatasetCondition grandchild{.SuffixIndices = {0}};
  EXPECT_THAT(child->Conditioned(&grandchild)->Prefix, ElementsAre(12, 15, child->FeatureIDs[0]));
}

TEST(ConditionedTest, SumWeightsOfOneAndOfTwoSuffixIndices) {
  Table t = SmallTable();
  t.weights = WeightsOf({0.5f, 0.25f, 2, 4, 0.125f, 8, 16});
  const DatasetPtr root = t.Root();

  DatasetCondition one{.SuffixIndices = {3}};
  const DatasetPtr single = root->Conditioned(&one);
  for (int m = 0; m < Parts::kSize; ++m) EXPECT_EQ(single->SumWeights[m], root->FeatureWeights[3][m]);

  // Features 10 and 11 share the negative 4 only.
  DatasetCondition two{.SuffixIndices = {0, 1}};
  const DatasetPtr pair = root->Conditioned(&two);
  EXPECT_EQ(pair->Parts.Pos->ToVector(), Ids{});
  EXPECT_EQ(pair->Parts.Neg->ToVector(), (Ids{4}));
  EXPECT_EQ(pair->SumWeights.Pos, 0.0);
  EXPECT_EQ(pair->SumWeights.Neg, 0.125);
}

TEST(ConditionedTest, WithoutChildrenGivesOnlyTheCoveredRecords) {
  const DatasetPtr root = SmallTable().Root();
  DatasetCondition cond{.SuffixIndices = {0}, .WithoutChildren = true};
  const DatasetPtr child = root->Conditioned(&cond);
  EXPECT_EQ(child->NumChild(), 0);
  EXPECT_TRUE(child->Features.empty());
  EXPECT_TRUE(child->FeatureWeights.empty());
  EXPECT_EQ(child->Parts.Pos->ToVector(), (Ids{0, 1}));
  EXPECT_THAT(child->Prefix, ElementsAre(10));
}

TEST(ConditionedTest, NaNScoresSortLast) {
  // Feature k carries positive 0 and the negative 40 + k, which weighs k + 1, so a score
  // function sees k in the child's Neg weight. Enough children for the sort to leave its
  // small-range path; every third scores NaN.
  constexpr int kFeatures = 40;
  Table t;
  t.numPos = 40;
  t.numNeg = kFeatures;
  std::vector<float> weights(80, 1.0f);
  for (int k = 0; k < kFeatures; ++k) {
    t.pos.push_back(Of({0}));
    t.neg.push_back(Of({static_cast<uint32_t>(40 + k)}));
    weights[40 + k] = static_cast<float>(k + 1);
  }
  t.weights = WeightsOf(weights);
  auto scoreOf = [](int k) {
    return k % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(k);
  };
  DatasetCondition cond{.ChildScore = [&](const SumWeights64&, const SumWeights64& cw) {
    return scoreOf(static_cast<int>(cw.Neg) - 1);
  }};
  const DatasetPtr child = t.Root()->Conditioned(&cond);
  ASSERT_EQ(child->NumChild(), kFeatures);
  std::vector<int> numbered, nan;
  for (int id : child->FeatureIDs) (std::isnan(scoreOf(id - 10)) ? nan : numbered).push_back(id - 10);
  std::vector<int> head(child->FeatureIDs.begin(), child->FeatureIDs.begin() + numbered.size());
  for (int& id : head) id -= 10;
  EXPECT_EQ(head, numbered);  // the numbered children come first ...
  EXPECT_TRUE(std::is_sorted(numbered.rbegin(), numbered.rend()));  // ... highest first
  EXPECT_EQ(nan.size(), 14u);
}

// Positives 0..3, negatives 4..5; feature 10 carries positives {2, 3} and negative 5.
Table ExcludeTable() {
  Table t;
  t.numPos = 4;
  t.numNeg = 2;
  t.pos = {Of({2, 3})};
  t.neg = {Of({5})};
  return t;
}

TEST(ExcludeTest, CoveredPositivesMoveToTheExcludedClass) {
  const DatasetPtr root = ExcludeTable().Root();
  const DatasetPtr ex = root->Exclude(Of({1, 2}), nullptr);
  const Parts& f = ex->Features[0];
  const Parts& rootF = root->Features[0];
  if constexpr (base::kF1) {
    // The F1 classes describe the rule set extended by an itemset: the covered records
    // join Pos of every feature and stay in the dataset's Pos.
    EXPECT_EQ(ex->Parts.Pos->ToVector(), (Ids{0, 1, 2, 3}));
    EXPECT_EQ(ex->Parts.Pox->ToVector(), (Ids{1, 2}));
    EXPECT_EQ(ex->Parts.Poz, root->Parts.Pos);
    EXPECT_EQ(ex->Parts.Nez, root->Parts.Neg);
    EXPECT_EQ(f.Pos->ToVector(), (Ids{1, 2, 3}));
    EXPECT_EQ(f.Pox->ToVector(), (Ids{1, 2}));
    EXPECT_EQ(f.Poz, rootF.Poz);
    EXPECT_EQ(f.Nez, rootF.Nez);
    EXPECT_EQ(ex->TypeOf(2), 0);  // only Pos and Neg are typed
  } else {
    EXPECT_EQ(ex->Parts.Pos->ToVector(), (Ids{0, 3}));
    EXPECT_EQ(ex->Parts.Pox->ToVector(), (Ids{1, 2}));
    EXPECT_EQ(f.Pos->ToVector(), (Ids{3}));
    EXPECT_EQ(f.Pox->ToVector(), (Ids{2}));
    EXPECT_EQ(ex->TypeOf(2), 2);
    EXPECT_EQ(ex->TypeOf(0), 0);
  }
  EXPECT_EQ(ex->TypeOf(5), 1);
  // An absent neg leaves the negatives' bitmaps as they were (the same bitmaps).
  EXPECT_EQ(ex->Parts.Neg, root->Parts.Neg);
  EXPECT_EQ(ex->Parts.Nex, root->Parts.Nex);
  EXPECT_EQ(f.Neg, rootF.Neg);
  EXPECT_EQ(f.Nex, rootF.Nex);
  // Built lazily: no statistics, but its own types and the shared weights.
  EXPECT_TRUE(ex->SumWeights.IsZero());
  EXPECT_TRUE(ex->FeatureWeights.empty());
  EXPECT_NE(ex->Types, root->Types);
  EXPECT_EQ(ex->Weights, root->Weights);
  EXPECT_THAT(ex->FeatureIDs, ElementsAre(10));
}

TEST(ExcludeTest, CoveredNegativesMoveToo) {
  const DatasetPtr root = ExcludeTable().Root();
  const DatasetPtr ex = root->Exclude(nullptr, Of({5}));
  const Parts& f = ex->Features[0];
  EXPECT_EQ(ex->Parts.Pos, root->Parts.Pos);
  EXPECT_EQ(ex->Parts.Nex->ToVector(), (Ids{5}));
  EXPECT_EQ(f.Nex->ToVector(), (Ids{5}));
  if constexpr (base::kF1) {
    EXPECT_EQ(ex->Parts.Neg->ToVector(), (Ids{4, 5}));
    EXPECT_EQ(f.Neg->ToVector(), (Ids{5}));
    EXPECT_EQ(ex->TypeOf(5), 1);
  } else {
    EXPECT_EQ(ex->Parts.Neg->ToVector(), (Ids{4}));
    EXPECT_TRUE(f.Neg->IsEmpty());
    EXPECT_EQ(ex->TypeOf(5), 3);
  }
}

TEST(ExcludeTest, ConditioningTheResultScoresAgainstZeroParentWeights) {
  Table t = ExcludeTable();
  t.weights = WeightsOf({1, 2, 4, 8, 16, 32});
  const DatasetPtr ex = t.Root()->Exclude(Of({1, 2}), nullptr);
  std::vector<SumWeights64> parents;
  DatasetCondition cond{.ChildScore = [&](const SumWeights64& pw, const SumWeights64& cw) {
    parents.push_back(pw);
    return cw.Pos;
  }};
  const DatasetPtr d = ex->Conditioned(&cond);
  ASSERT_EQ(parents.size(), 1u);
  EXPECT_TRUE(parents[0].IsZero());
  if constexpr (base::kF1) {
    EXPECT_EQ(d->SumWeights.Pos, 15.0);
    EXPECT_EQ(d->SumWeights.Poz, 15.0);
    EXPECT_EQ(d->FeatureWeights[0].Pos, 14.0);
    EXPECT_EQ(d->FeatureWeights[0].Pox, 6.0);
  } else {
    EXPECT_EQ(d->SumWeights.Pos, 9.0);
    EXPECT_EQ(d->FeatureWeights[0].Pos, 8.0);
    EXPECT_EQ(d->FeatureWeights[0].Pox, 4.0);
  }
  EXPECT_EQ(d->SumWeights.Pox, 6.0);
  EXPECT_EQ(d->SumWeights.Neg, 48.0);
}

TEST(ProjectTest, KeepsTheGivenFeaturesInTheGivenOrder) {
  const DatasetPtr root = SmallTable().Root();
  const std::vector<int> indices = {3, 0};
  const DatasetPtr p = root->Project(indices);
  EXPECT_THAT(p->FeatureIDs, ElementsAre(13, 10));
  EXPECT_EQ(p->Map.at(13), 0);
  EXPECT_EQ(p->Map.at(10), 1);
  EXPECT_FALSE(p->Map.contains(12));
  EXPECT_EQ(p->Features[0].Neg, root->Features[3].Neg);
  EXPECT_EQ(p->FeatureWeights[0].Neg, root->FeatureWeights[3].Neg);
  EXPECT_EQ(p->Parts.Pos, root->Parts.Pos);
  EXPECT_EQ(p->Types, root->Types);
  EXPECT_EQ(p->SumWeights.Pos, root->SumWeights.Pos);
}

TEST(DatasetTest, DatasetWithoutRecords) {
  RawDataset rds;
  rds.Parts = Parts::NewEmptyParts();
  const DatasetPtr d = Dataset::NewDataset(std::move(rds));
  EXPECT_EQ(d->MaxRID(), 0u);
  EXPECT_EQ(d->Types->size(), 1u);
  EXPECT_EQ(d->TotalCardinality(), 0u);
  EXPECT_TRUE(d->SumWeights.IsZero());
}

TEST(DatasetTest, RecordSizeRoundsDown) {
  // 10 records; three features holding 7, 8 and 6 of them: 21 / 10.
  Table t;
  t.numPos = 6;
  t.numNeg = 4;
  t.pos = {Of({0, 1, 2, 3, 4}), Of({0, 1, 2, 3, 4, 5}), Of({0, 1, 2})};
  t.neg = {Of({6, 7}), Of({6, 7}), Of({7, 8, 9})};
  EXPECT_EQ(t.Root()->RecordSize(), 2);
}

TEST(DatasetTest, FillTypesWritesClassCodesLaterClassesWinning) {
  RawDataset rds;
  rds.Parts = Parts::NewEmptyParts();
  rds.Parts.Pos = Of({0, 1, 5});
  rds.Parts.Neg = Of({2});
  rds.Parts.Pox = Of({1});
  rds.Parts.Nex = Of({2, 3});
  const DatasetPtr d = Dataset::NewDataset(std::move(rds));
  // Record 4 belongs to no class and gets 0.
  if constexpr (base::kF1) {
    EXPECT_THAT(*d->Types, ElementsAre(0, 0, 1, 0, 0, 0));
  } else {
    EXPECT_THAT(*d->Types, ElementsAre(0, 2, 3, 3, 0, 0));
  }
}

TEST(DatasetTest, NewDatasetKeepsGivenStatisticsAndHonoursLazyMode) {
  auto raw = [] {
    RawDataset rds;
    rds.Parts = Parts::NewEmptyParts();
    rds.Parts.Pos = Of({0, 1});
    rds.FeatureIDs = {7, 8, 7};  // a repeated id keeps its last index
    rds.Features = {rds.Parts, rds.Parts, rds.Parts};
    return rds;
  };
  RawDataset known = raw();
  known.SumWeights.Pos = 99;
  EXPECT_EQ(Dataset::NewDataset(std::move(known))->SumWeights.Pos, 99.0);

  const DatasetPtr full = Dataset::NewDataset(raw());
  EXPECT_EQ(full->SumWeights.Pos, 2.0);
  EXPECT_EQ(full->FeatureWeights.size(), 3u);
  EXPECT_EQ(full->Map.at(7), 2);

  const DatasetPtr lazy = Dataset::NewDataset(raw(), {DatasetLazyMode(true)});
  EXPECT_TRUE(lazy->SumWeights.IsZero());
  EXPECT_TRUE(lazy->FeatureWeights.empty());
  EXPECT_EQ(lazy->Types->size(), 2u);
}

TEST(DatasetTest, LookupsByIdIndexAndRecord) {
  Table t = SmallTable();
  const DatasetPtr unweighted = t.Root();
  t.weights = WeightsOf({0.5f, 0.25f, 2, 4, 0.125f, 8, 16});
  const DatasetPtr d = t.Root();
  const std::vector<int> present = {13, 10}, absent = {10, 99};
  EXPECT_TRUE(d->ExistFIDs(present));
  EXPECT_FALSE(d->ExistFIDs(absent));
  EXPECT_THAT(d->FIDsToIndices(present), ElementsAre(3, 0));
  const std::vector<int> indices = {1, 2};
  EXPECT_THAT(d->IndicesToFIDs(indices), ElementsAre(11, 12));
  EXPECT_EQ(d->WeightOf32(3), 4.0f);
  EXPECT_EQ(unweighted->WeightOf32(3), 1.0f);
  EXPECT_EQ(d->TypeOf(4), 1);
  EXPECT_EQ(d->WeightOfBits(Bitmap::Of({0, 6})), 16.5);
  EXPECT_EQ(unweighted->WeightOfBits(Bitmap::Of({0, 6})), 2.0);
}

TEST(JaccardScoreTest, Formula) {
  SumWeights64 pw, cw;
  pw.Pos = 6;
  pw.Neg = 100;  // not part of the score
  cw.Pos = 3;
  cw.Neg = 2;
  cw.Pox = 2;
  EXPECT_EQ(JaccardScore(pw, cw), 0.3);
}

// Random tables whose conditioned datasets are checked against the classes computed
// straight from the loader's bitmaps: for an itemset S with covered records cov(S) and the
// excluded positives P and negatives N,
//   coverage edition: Pos = pos(S) \ P, Neg = neg(S) \ N, Pox = pos(S) & P, Nex = neg(S) & N;
//   F1 edition: Pos = pos(S) | P, Neg = neg(S) | N, Pox = P, Nex = N, Poz = pos(S), Nez = neg(S);
// with pos(S), neg(S) the positives and negatives of cov(S).
class CrossCheck {
 public:
  CrossCheck(uint32_t seed, bool weighted, bool exclude) : rng_(seed) {
    t_.numPos = 60;
    t_.numNeg = 70;
    const uint32_t n = t_.numPos + t_.numNeg;
    for (int k = 0; k < 14; ++k) {
      const double density = std::uniform_real_distribution<double>(0.2, 0.6)(rng_);
      t_.pos.push_back(base::Share(Draw(0, t_.numPos, density)));
      t_.neg.push_back(base::Share(Draw(t_.numPos, n, density)));
    }
    if (weighted) {
      std::uniform_real_distribution<float> w(0.1f, 2.0f);
      for (uint32_t r = 0; r < n; ++r) weights_.push_back(w(rng_));
      t_.weights = WeightsOf(weights_);
    }
    excludedPos_ = base::Share(exclude ? Draw(0, t_.numPos, 0.3) : Bitmap());
    excludedNeg_ = base::Share(exclude ? Draw(t_.numPos, n, 0.3) : Bitmap());
    root_ = t_.Root();
    source_ = exclude ? root_->Exclude(excludedPos_, excludedNeg_) : root_;
  }

  void Run() {
    const DatasetPtr base = source_->Conditioned(nullptr);
    CheckStep(*source_, *base, {}, 0);
    CheckTypes(*base);
    for (int walk = 0; walk < 25; ++walk) {
      DatasetPtr d = base;
      for (int depth = 0; depth < 3 && d->NumChild() > 0; ++depth) {
        DatasetCondition cond = RandomCondition(*d);
        const DatasetPtr child = d->Conditioned(&cond);
        CheckStep(*d, *child, cond.SuffixIndices, cond.PosSuppBound);
        d = child;
      }
    }
  }

 private:
  Bitmap Draw(uint32_t lo, uint32_t hi, double density) {
    std::bernoulli_distribution in(density);
    Bitmap b;
    for (uint32_t r = lo; r < hi; ++r) {
      if (in(rng_)) b.Add(r);
    }
    return b;
  }

  DatasetCondition RandomCondition(const Dataset& d) {
    std::uniform_int_distribution<int> index(0, d.NumChild() - 1);
    DatasetCondition cond;
    cond.SuffixIndices = {index(rng_)};
    if (d.NumChild() >= 2 && std::bernoulli_distribution(0.3)(rng_)) {
      while (cond.SuffixIndices.size() < 2) {
        const int i = index(rng_);
        if (i != cond.SuffixIndices[0]) cond.SuffixIndices.insert(cond.SuffixIndices.begin(), i);
      }
    }
    if (std::bernoulli_distribution(0.5)(rng_)) {
      cond.PosSuppBound = std::uniform_real_distribution<double>(0, 0.4)(rng_) * d.SumWeights.Pos;
    }
    return cond;
  }

  std::vector<Bitmap> Expected(const std::vector<int>& itemset) const {
    Bitmap cov = Bitmap::Range(0, t_.numPos + t_.numNeg);
    for (int fid : itemset) cov.AndInPlace(base::Or(*t_.pos[fid - 10], *t_.neg[fid - 10]));
    Bitmap pos = base::And(cov, *root_->Parts.Pos);
    Bitmap neg = base::And(cov, *root_->Parts.Neg);
    const Bitmap& p = *excludedPos_;
    const Bitmap& n = *excludedNeg_;
    std::vector<Bitmap> e;
    if constexpr (base::kF1) {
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

  void ExpectParts(const std::vector<int>& itemset, const Parts& parts, const SumWeights64& w) const {
    const std::vector<Bitmap> e = Expected(itemset);
    for (int m = 0; m < Parts::kSize; ++m) {
      SCOPED_TRACE(m);
      EXPECT_EQ(parts[m]->ToVector(), e[m].ToVector());
      EXPECT_EQ(w[m], bitutil::WeightedSize(e[m], weights_));
    }
  }

  // child = parent conditioned on the (sorted) suffix with the given bound.
  void CheckStep(const Dataset& parent, const Dataset& child, const std::vector<int>& suffix,
                 double bound) const {
    ASSERT_TRUE(std::is_sorted(suffix.begin(), suffix.end()));
    std::vector<int> prefix = parent.Prefix;
    for (int idx : suffix) prefix.push_back(parent.FeatureIDs[idx]);
    ASSERT_EQ(child.Prefix, prefix);
    EXPECT_EQ(child.Types, parent.Types);
    ExpectParts(prefix, child.Parts, child.SumWeights);

    std::vector<int> wanted;
    for (int i = suffix.empty() ? 0 : suffix.back() + 1; i < parent.NumChild(); ++i) {
      std::vector<int> itemset = prefix;
      itemset.push_back(parent.FeatureIDs[i]);
      if (bitutil::WeightedSize(Expected(itemset)[kPos], weights_) > bound) wanted.push_back(itemset.back());
    }
    EXPECT_THAT(child.FeatureIDs, UnorderedElementsAreArray(wanted));
    ASSERT_EQ(child.FeatureWeights.size(), child.FeatureIDs.size());
    for (int j = 0; j < child.NumChild(); ++j) {
      SCOPED_TRACE(child.FeatureIDs[j]);
      std::vector<int> itemset = prefix;
      itemset.push_back(child.FeatureIDs[j]);
      ExpectParts(itemset, child.Features[j], child.FeatureWeights[j]);
      EXPECT_EQ(child.Map.at(child.FeatureIDs[j]), j);
      if (j > 0) {
        EXPECT_GE(JaccardScore(parent.SumWeights, child.FeatureWeights[j - 1]),
                  JaccardScore(parent.SumWeights, child.FeatureWeights[j]));
      }
    }
  }

  void CheckTypes(const Dataset& d) const {
    for (uint32_t r = 0; r < t_.numPos + t_.numNeg; ++r) {
      const bool positive = r < t_.numPos;
      int code = positive ? 0 : 1;
      if (!base::kF1 && (excludedPos_->Contains(r) || excludedNeg_->Contains(r))) code += 2;
      EXPECT_EQ(d.TypeOf(r), code) << r;
    }
  }

  std::mt19937 rng_;
  Table t_;
  std::vector<float> weights_;
  BitmapPtr excludedPos_, excludedNeg_;
  DatasetPtr root_, source_;
};

TEST(ConditionedTest, RandomItemsetsMatchDirectIntersections) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (bool weighted : {false, true}) {
      for (bool exclude : {false, true}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " weighted " << weighted
                                        << " exclude " << exclude);
        CrossCheck(seed, weighted, exclude).Run();
      }
    }
  }
}

}  // namespace
}  // namespace lattice
