/*
 * Runs whole learnings for each edition on a small synthetic table, with and without
 * cross-validation: the same settings go to BinarizeWith and then, with the table it returns, to
 * Learn. The tests check what the saved model records, that a raised interrupt flag ends in a
 * cancelled status, and that the default settings equal those parsed from a command line giving
 * only a label.
 */
#include "tuning/learning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "cli/program_settings.h"
#include "data/raw_table.h"
#include "editions.h"

namespace tuning {
namespace {

// Rows whose label is 1 exactly when x > 50, with a noise column.
data::RawTable PlantedTable() {
  std::string text = "x,noise,y\n";
  // x runs through 0 to 99 twice, so 98 of the 200 rows are positive (x from 51 to 99), while
  // noise cycles through 0 to 10 with a period of 11 rows, unrelated to the label.
  for (int i = 0; i < 200; ++i) {
    text += std::to_string(i % 100) + "," + std::to_string((i * 37) % 11) + "," +
            (i % 100 > 50 ? "1" : "0") + "\n";
  }
  return data::ReadRawTable(text).value();
}

template <typename E>
Settings SettingsFor(int cv_folds) {
  Settings s = DefaultSettings<E>();
  s.label = "y";
  s.bins = 4;
  s.parallelism = 2;
  s.cv_folds = cv_folds;
  return s;
}

template <typename E>
class LearnTest : public ::testing::Test {};
TYPED_TEST_SUITE(LearnTest, Editions, EditionNames);

TYPED_TEST(LearnTest, LearnsWithAndWithoutCrossValidation) {
  for (int folds : {0, 3}) {
    const data::RawTable raw = PlantedTable();
    const Settings settings = SettingsFor<TypeParam>(folds);
    data::BinarizedTable table = BinarizeWith(settings, raw).value();
    absl::StatusOr<model::SavedModel> saved =
        Learn<TypeParam>(settings, table, &raw, [](std::string) {});
    ASSERT_TRUE(saved.ok()) << saved.status();
    EXPECT_EQ(saved->program, kProgram<TypeParam>);
    EXPECT_FALSE(saved->rules.empty());
    // Only cross-validation has a choice of settings to record, so a learning without folds leaves
    // the selection empty.
    EXPECT_EQ(saved->selection.has_value(), folds > 0);
  }
}

TYPED_TEST(LearnTest, AnInterruptedLearningIsCancelled) {
  for (int folds : {0, 3}) {
    const data::RawTable raw = PlantedTable();
    // Raised before the learning starts, so the outcome does not depend on timing. The settings
    // hold only a pointer to it, so it has to outlive the Learn call.
    const std::atomic<bool> interrupted = true;
    Settings settings = SettingsFor<TypeParam>(folds);
    settings.interrupt = &interrupted;
    data::BinarizedTable table = BinarizeWith(settings, raw).value();
    absl::StatusOr<model::SavedModel> saved =
        Learn<TypeParam>(settings, table, &raw, [](std::string) {});
    EXPECT_EQ(saved.status().code(), absl::StatusCode::kCancelled) << "folds " << folds;
  }
}

// The Python package takes its defaults from DefaultSettings: they must be the options'.
TYPED_TEST(LearnTest, DefaultsAreTheProgramsOptionDefaults) {
  using E = TypeParam;
  const cli::Options options =
      clitest::ProgramOptions<E>({kProgram<E>, "-l", "y"});
  Settings defaults = DefaultSettings<E>();
  defaults.label = "y";
  // Both sides are compared field by field, so a setting added later is covered only once it gets
  // its own line below.
  const Settings& given = options;
  EXPECT_EQ(given.max_num_rules, defaults.max_num_rules);
  EXPECT_EQ(given.time_limit, defaults.time_limit);
  EXPECT_EQ(given.run_budget, defaults.run_budget);
  EXPECT_EQ(given.beta_pos, defaults.beta_pos);
  EXPECT_EQ(given.beta_neg, defaults.beta_neg);
  EXPECT_EQ(given.beta_complex, defaults.beta_complex);
  EXPECT_EQ(given.beta_diverse, defaults.beta_diverse);
  EXPECT_EQ(given.bins, defaults.bins);
  EXPECT_EQ(given.cv_folds, defaults.cv_folds);
  EXPECT_EQ(given.verbosity, defaults.verbosity);
  EXPECT_EQ(given.exact_depth, defaults.exact_depth);
}

}  // namespace
}  // namespace tuning
