#include "tuning/settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "editions.h"

namespace tuning {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

template <typename E>
class SettingsTest : public ::testing::Test {};
TYPED_TEST_SUITE(SettingsTest, Editions, EditionNames);

// The command line reads no NaN or infinity, but the Python package hands over any double:
// each real option is refused by name, whichever edition reads it, before a learning could
// end with no rule and no word.
TYPED_TEST(SettingsTest, EveryRealOptionMustBeFinite) {
  struct Case {
    double Settings::*field;
    double value;
    std::string message;
  } cases[] = {
      {&Settings::beta_pos, kInf, "-pos must be a finite number."},
      {&Settings::beta_neg, kNaN, "-neg must be a finite number."},
      {&Settings::beta_neg, kInf, "-neg must be a finite number."},
      {&Settings::beta_complex, kInf, "-complex must be a finite number."},
      {&Settings::beta_diverse, kNaN, "-diverse must be a finite number."},
      {&Settings::factor_g, kNaN, "-fac must be a finite number."},
      {&Settings::factor_g, -kInf, "-fac must be a finite number."},
  };
  for (const Case& c : cases) {
    Settings s = DefaultSettings<TypeParam>();
    s.*c.field = c.value;
    EXPECT_EQ(RangeComplaint<TypeParam>(s), c.message) << c.value;
  }
  // The message of a NaN -pos stays the one it always was.
  Settings s = DefaultSettings<TypeParam>();
  s.beta_pos = kNaN;
  EXPECT_EQ(RangeComplaint<TypeParam>(s), TypeParam::kWeightsFromOptions
                                              ? "-pos must be greater than 0."
                                              : "-pos must be a finite number.");
}

// The weights a learning values rules with, checked before it starts: from the options for
// an objective that takes them, derived from the class weights for one that does not.
TYPED_TEST(SettingsTest, WeightsTheLearningCannotUseAreNamed) {
  using E = TypeParam;
  struct Case {
    double pos, neg;
    int max_rules;
    std::optional<std::string> start;  // of the message; none: the learning can start
  } cases[] = {
      {5, 5, 4, std::nullopt},
      {0, 0, 4, "Every row weighs 0 by the weight column \"w\""},
      {0, 3, 4, "The positive class weighs 0 in all by the weight column \"w\""},
      // Derived weights divide by the negative weight; option weights do not.
      {5, 0, 4,
       !E::kWeightsFromOptions
           ? std::optional<std::string>("The objective's weight beta_neg derived from the "
                                        "class weights is +Inf (the positive class weighs "
                                        "5, the negative class 0)")
           : std::nullopt},
      // No rule to learn reads no weight (derived ones would divide by the rule budget).
      {5, 5, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    Settings s = DefaultSettings<E>();
    s.weight_column = "w";
    s.max_num_rules = c.max_rules;
    const std::optional<std::string> got = WeightsComplaint<E>(s, c.pos, c.neg);
    ASSERT_EQ(got.has_value(), c.start.has_value())
        << c.pos << "/" << c.neg << ": " << got.value_or("");
    if (got) {
      EXPECT_TRUE(got->starts_with(*c.start)) << *got;
    }
  }
}

}  // namespace
}  // namespace tuning
