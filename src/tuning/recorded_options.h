// The options a model file records, read back as the programs read them on the command
// line: an integer, a real or a duration by the option parser's own syntax, a switch, one of
// the names an option takes, a list of names. A file whose options the programs would have
// refused is edited by hand, and reading its values loosely would hand a learning settings
// that no command gave (a time limit of 0 for "garbage").
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "absl/status/statusor.h"
#include "model/model_file.h"

namespace tuning {

// An option's value once read: -t and -budget are durations, -quiet a switch (bool), the
// list options their items, the options taking names (-walk, -cuts, -metric) and the texts
// (-l, -positive, ...) strings, the others numbers.
using RecordedValue = std::variant<int, double, std::chrono::nanoseconds, bool, std::string,
                                   std::vector<std::string>>;

struct RecordedOption {
  std::string name;
  RecordedValue value;
};

// Every option the model records, in its order. An option the programs do not have is kept
// as its text. Fails on the first value the command line would refuse, as
// "bad model file: options.NAME: must be ..., not VALUE".
absl::StatusOr<std::vector<RecordedOption>> ReadRecordedOptions(const model::SavedModel& model);

// The items of a comma-separated list option (-na, -numeric, -categorical, -ignore), as the
// command line takes them: each without the blanks around it, empty ones left out.
std::vector<std::string> ListItems(std::string_view text);

}  // namespace tuning
