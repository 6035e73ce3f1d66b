/*
 * Loads small tables, balances the classes and compares the weight of each record id with values
 * worked out by hand.
 */
#include "data/class_weights.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

namespace data {
namespace {

using ::testing::FloatEq;
using ::testing::Pointwise;

struct Case {
  const char* why;
  std::string_view text;
  std::string_view weight;
  std::vector<float> expected;  // by record id: positives first
};

// The factors come from row counts, not from sums of weights: in the second table the one positive
// row of four weighs 3, yet its factor is 4 / (2 * 1) = 2, which gives 6. The negative of weight
// 0.5 becomes 0.5 * 2/3 = 1/3.
TEST(BalanceClassWeightsTest, BothClassesWeighHalfTheRows) {
  const Case cases[] = {
      {"one positive, three negatives: 4 / (2 * 1) and 4 / (2 * 3)",
       "f,label\n1,1\n0,0\n0,0\n1,0\n",
       "",
       {2, 2.f / 3, 2.f / 3, 2.f / 3}},
      {"the classes' factors multiply the rows' own weights",
       "f,w,label\n1,3,1\n0,1,0\n0,0.5,0\n1,2,0\n",
       "w",
       {6, 2.f / 3, 1.f / 3, 4.f / 3}},
      {"a table of one class stays as it is", "f,label\n1,0\n0,0\n", "", {1, 1}},
  };
  for (const Case& c : cases) {
    absl::StatusOr<BinaryDataset> d = LoadBinaryDatasetFromText(c.text, "label", c.weight);
    ASSERT_TRUE(d.ok()) << d.status().message();
    BalanceClassWeights(&*d);
    std::vector<float> got;
    for (int id = 0; id < d->num_pos + d->num_neg; ++id) got.push_back(d->weights.Of(id));
    EXPECT_THAT(got, Pointwise(FloatEq(), c.expected)) << c.why;
  }
}

}  // namespace
}  // namespace data
