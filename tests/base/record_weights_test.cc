#include "base/record_weights.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A table without a weight column: every record weighs 1, whichever way it is asked.
TEST(RecordWeightsTest, NoWeightsMeanOneEach) {
  const Bitmap bits = Bitmap::Of({0, 3, 7});
  for (const RecordWeights& none : {RecordWeights(), RecordWeights(std::vector<float>{})}) {
    EXPECT_TRUE(none.unit());
    EXPECT_EQ(none.Of(7), 1.0f);
    EXPECT_THAT(none.span(), IsEmpty()) << "the form the weighted sizes take for unit weights";
    EXPECT_EQ(none.SizeOf(bits), 3.0);
    EXPECT_TRUE(none.Select(std::vector<uint32_t>{3, 7}).unit());
  }
}

TEST(RecordWeightsTest, GivenWeightsAreReadById) {
  const RecordWeights weights({0.5f, 2, 0, 4});
  EXPECT_FALSE(weights.unit());
  EXPECT_EQ(weights.Of(1), 2.0f);
  EXPECT_EQ(weights.SizeOf(Bitmap::Of({0, 2, 3})), 4.5);
  EXPECT_THAT(weights.Select(std::vector<uint32_t>{3, 0}).span(), ElementsAre(4.0f, 0.5f))
      << "a selection is numbered in the order of the ids given";
}

// Copies share one array: every dataset derived from a table reads the loaded weights.
TEST(RecordWeightsTest, CopiesShareTheArray) {
  const RecordWeights weights({1, 2, 3});
  const RecordWeights copy = weights;
  EXPECT_EQ(copy.span().data(), weights.span().data());
}

}  // namespace
}  // namespace base
