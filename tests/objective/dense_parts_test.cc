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

// Every gain member of a ∩ b, b \ a and b, with a counted a Roaring container at a time
// against a dense copy of b, and of b made dense from the records outside it or intersected
// in place, must equal the Roaring path's to the last bit: the gains compare them exactly.
template <lattice::Edition E>
void ExpectFrameMatchesRoaring(const lattice::Dataset<E>& d, const Parts<E>& a, const Parts<E>& b) {
  const std::span<const float> weights = d.WeightSpan();
  const DenseFrame<E> frame(d.parts(), weights);
  const DenseParts<E> db = frame.Densify(b);
  const auto weigh_and = frame.WeighAnd(a, db, GainMembers<E>());
  const auto weigh_outside = frame.WeighOutside(a, db, GainMembers<E>());
  const auto weigh = frame.Weigh(db, GainMembers<E>());
  const auto weigh_rest = frame.Weigh(frame.DensifyOutside(b), GainMembers<E>());
  DenseParts<E> both = db;
  frame.Intersect(both, a);
  const auto weigh_both = frame.Weigh(both, GainMembers<E>());
  for (int x : GainMembers<E>()) {
    SCOPED_TRACE(x);
    const double want_and = base::WeightedSizeAnd(*a[x], *b[x], weights);
    EXPECT_EQ(weigh_and[x], want_and);
    EXPECT_EQ(weigh_both[x], want_and);
    EXPECT_EQ(weigh_outside[x], base::WeightedSizeAndNot(*b[x], *a[x], weights));
    EXPECT_EQ(weigh[x], base::WeightedSize(*b[x], weights));
    EXPECT_EQ(weigh_rest[x], base::WeightedSizeAndNot(*d.parts()[x], *b[x], weights));
  }
}

// The pairs the gains meet: features against the coverage of others (records carrying them
// all) and against the exclusion of others (records lacking one of them).
template <lattice::Edition E>
void ExpectFrameMatchesRoaringOnFeaturePairs(const lattice::Dataset<E>& d, int max_features) {
  const int n = std::min<int>(max_features, d.Features().size());
  for (int i = 0; i < n; ++i) {
    const Parts<E>& feature = d.Features()[i];
    Parts<E> union_of_others = Parts<E>::MakeEmptyParts();
    Parts<E> coverage_of_others = d.parts().AndWith(d.parts());
    for (int j = i + 1; j < std::min(n, i + 4); ++j) {
      union_of_others.Or(d.parts().AndNotWith(d.Features()[j]));
      coverage_of_others = coverage_of_others.AndWith(d.Features()[j]);
      ExpectFrameMatchesRoaring(d, feature, union_of_others);
      ExpectFrameMatchesRoaring(d, feature, coverage_of_others);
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
