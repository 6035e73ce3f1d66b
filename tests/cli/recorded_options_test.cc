// The model file's options are read back with the command line's syntax: a recorded value
// is refused exactly where the program would refuse it as given, for every option either
// program records (an option added to one table and not the other shows here).
#include "tuning/recorded_options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "editions.h"

namespace cli {
namespace {

template <typename E>
class RecordedOptionsAgreementTest : public ::testing::Test {};
TYPED_TEST_SUITE(RecordedOptionsAgreementTest, Editions, EditionNames);

TYPED_TEST(RecordedOptionsAgreementTest, AValueIsRefusedWhereTheCommandLineRefusesIt) {
  using E = TypeParam;
  // Options recorded only when given are given, so that every option is recorded.
  std::vector<std::string_view> every = {"-l", "label", "-cv", "2", "-cv-sample", "10"};
  if constexpr (E::kExactSearch) {
    every.insert(every.end(), {"-e", "1", "-walk", "beam", "-beam-width", "2",
                               "-warm-heuristic", "1", "-max-children", "2"});
  }
  const std::variant<Options, EarlyExit> read = ReadOptions<E>(every, "prog");
  ASSERT_TRUE(std::holds_alternative<Options>(read)) << std::get<EarlyExit>(read).text;
  const std::vector<std::pair<std::string, std::string>> recorded = std::get<Options>(read).values;
  for (const auto& [name, value] : recorded) {
    // Read as given, a recorded value is taken.
    model::SavedModel saved;
    saved.options = {{name, value}};
    EXPECT_TRUE(tuning::ReadRecordedOptions(saved).ok()) << name << " " << value;
    // The output format is a name only the command line knows, and no reader of a model
    // file uses it.
    if (name == "o") continue;
    for (const std::string text : {"garbage", "1.5"}) {
      saved.options = {{name, text}};
      const bool reader_refuses = !tuning::ReadRecordedOptions(saved).ok();
      const std::string arg = "-" + name + "=" + text;
      std::vector<std::string_view> args = {"-l", "label", arg};
      const std::variant<Options, EarlyExit> given = ReadOptions<E>(args, "prog");
      const EarlyExit* exit = std::get_if<EarlyExit>(&given);
      // A syntax error, or a value that is not one of the option's names.
      const bool program_refuses =
          exit != nullptr && (exit->status == 2 || exit->text.starts_with("-" + name + " must be"));
      EXPECT_EQ(reader_refuses, program_refuses) << arg << (exit ? ": " + exit->text : "");
    }
  }
}

}  // namespace
}  // namespace cli
