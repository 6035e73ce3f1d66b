/*
 * Checks, once per edition in Editions, that each listed Reselection value resolves to the
 * matching procedure template and to its fixed log name. One table drives both lookups, so a
 * value, its function and its name stay together in a single row.
 */
#include "post/reselection.h"

#include <gtest/gtest.h>

#include <string>

#include "editions.h"

namespace post {
namespace {

template <typename E>
class ReselectionTest : public ::testing::Test {};
TYPED_TEST_SUITE(ReselectionTest, Editions, EditionNames);

// Every value runs its own procedure under the name the log has always given it.
TYPED_TEST(ReselectionTest, EachValueNamesItsProcedure) {
  using E = TypeParam;
  const struct Case {
    Reselection procedure;
    ReselectionProcedure<E> function;
    std::string name;
  } cases[] = {
      {Reselection::kDistortedGreedy, ReselectByDistortedGreedy<E>, "PostDG"},
      {Reselection::kCostScaledGreedy, ReselectByCostScaledGreedy<E>, "PostCSG"},
      {Reselection::kGreedyRatio, ReselectByGreedyRatio<E>, "PostGreedyRatio"},
      {Reselection::kTwoSetGreedy, ReselectByTwoSetGreedy<E>, "PostSG"},
      {Reselection::kUnboundedDistortedGreedy, ReselectByUnboundedDistortedGreedy<E>, "PostUDG"},
      {Reselection::kDoubleGreedy, ReselectByDoubleGreedy<E>, "PostUSM"},
      {Reselection::kRandomGreedy, ReselectByRandomGreedy<E>, "PostRG"},
  };
  for (const Case& c : cases) {
    // Compares the function itself without running it, so two procedures that would select the
    // same rules still count as different.
    EXPECT_EQ(ReselectionFunction<E>(c.procedure), c.function) << c.name;
    EXPECT_EQ(ReselectionName(c.procedure), c.name);
  }
}

}  // namespace
}  // namespace post
