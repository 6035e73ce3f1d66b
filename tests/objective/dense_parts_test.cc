#include "objective/dense_parts.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "base/bitmap_ops.h"
#include "data/binary_dataset.h"
#include "editions.h"
#include "objective/draft_rule.h"
#include "objective/objective_fixture.h"
#include "train/fit.h"

namespace objective {
namespace {

using lattice::Parts;
using objectivetest::DataSpec;

// Every gain member of a ∩ b, a \ b, a and the records outside a, weighed by the frame and
// by the Roaring path, must be equal to the last bit: the gains compare them exactly.
template <lattice::Edition E>
void ExpectFrameMatchesRoaring(const lattice::Dataset<E>& d, const Parts<E>& a, const Parts<E>& b) {
  const DenseFrame<E> frame(d.parts(), d.WeightSpan());
  const DenseParts<E> da = frame.Densify(a), db = frame.Densify(b);
  const auto weigh_and = frame.WeighAnd(da, db, GainMembers<E>());
  const auto weigh_and_not = frame.WeighAndNot(da, db, GainMembers<E>());
  const auto weigh = frame.Weigh(da, GainMembers<E>());
  const auto weigh_outside = frame.Weigh(frame.DensifyOutside(a), GainMembers<E>());
  for (int x : GainMembers<E>()) {
    SCOPED_TRACE(x);
    EXPECT_EQ(weigh_outside[x], base::WeightedSizeAndNot(*d.parts()[x], *a[x], d.WeightSpan()));
    EXPECT_EQ(weigh_and[x], base::WeightedSizeAnd(*a[x], *b[x], d.WeightSpan()));
    EXPECT_EQ(weigh_and_not[x], base::WeightedSizeAndNot(*a[x], *b[x], d.WeightSpan()));
    EXPECT_EQ(weigh[x], base::WeightedSize(*a[x], d.WeightSpan()));
  }
}

// Pairs of the shapes the gains count: the records lacking a feature against those lacking
// any of a few others, and the records carrying a feature against those carrying another.
template <lattice::Edition E>
void ExpectFrameMatchesRoaringOnFeaturePairs(const lattice::Dataset<E>& d, int max_features) {
  const int n = std::min<int>(max_features, d.Features().size());
  for (int i = 0; i < n; ++i) {
    const Parts<E> lacking = d.parts().AndNotWith(d.Features()[i]);
    const Parts<E> carrying = d.parts().AndWith(d.Features()[i]);
    Parts<E> union_of_others = Parts<E>::MakeEmptyParts();
    for (int j = i + 1; j < std::min(n, i + 4); ++j) {
      union_of_others.Or(d.parts().AndNotWith(d.Features()[j]));
      ExpectFrameMatchesRoaring(d, lacking, union_of_others);
      ExpectFrameMatchesRoaring(d, carrying, d.parts().AndWith(d.Features()[j]));
    }
  }
}

template <typename E>
class DenseFrameTest : public ::testing::Test {};
TYPED_TEST_SUITE(DenseFrameTest, Editions, EditionNames);

TYPED_TEST(DenseFrameTest, CountsEqualRoaringOnRandomData) {
  using E = TypeParam;
  const DataSpec shapes[] = {
      {.seed = 11},
      {.seed = 12, .weighted = true},
      // More than one word per class, a class size that is not a multiple of 64.
      {.seed = 13, .num_pos = 130, .num_neg = 71, .num_features = 6, .weighted = true},
      {.seed = 14, .num_pos = 200, .num_neg = 3, .num_features = 5, .density = 0.95},
      // Classes over several Roaring containers, with sparse and dense features.
      {.seed = 15, .num_pos = 70000, .num_neg = 140000, .num_features = 3, .density = 0.02},
      {.seed = 16, .num_pos = 70000, .num_neg = 140000, .num_features = 3, .weighted = true},
  };
  for (const DataSpec& shape : shapes) {
    SCOPED_TRACE(shape.seed);
    const lattice::DatasetPtr<E> d = objectivetest::RandomDataset<E>(shape);
    ExpectFrameMatchesRoaringOnFeaturePairs(*d, shape.num_features);
  }
}

// The real data: adult's training split, unweighted and with random weights.
TYPED_TEST(DenseFrameTest, CountsEqualRoaringOnRealData) {
  using E = TypeParam;
  for (bool weighted : {false, true}) {
    SCOPED_TRACE(weighted ? "weighted" : "unweighted");
    auto loaded = data::LoadBinaryDatasetFromCSV(SHARED_DATA_DIR "/adult.train.csv", "label", "");
    ASSERT_TRUE(loaded.ok()) << loaded.status().message();
    data::BinaryDataset& bds = loaded.value();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> draw(0, 3);
    if (weighted) {
      std::vector<float> weights(bds.num_pos + bds.num_neg);
      for (float& w : weights) w = draw(rng);
      bds.weights = base::RecordWeights(std::move(weights));
    }
    ExpectFrameMatchesRoaringOnFeaturePairs(*train::RawRoot<E>(bds), 24);
  }
}

}  // namespace
}  // namespace objective
