// The options a model file records, read back as the programs read them on the command
// line: an integer, a real or a duration by the option parser's own syntax, a switch, one of
// the names an option takes, a list of names. A file whose options the programs would have
// refused is edited by hand, and reading its values loosely would hand a learning settings
// that no command gave (a time limit of 0 for "garbage").
#pragma once

#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "model/model_file.h"
#include "tuning/option_table.h"

namespace tuning {

// An option's value once read, of the type its kind in the option table gives.
using RecordedValue = OptionValue;

struct RecordedOption {
  std::string name;
  RecordedValue value;
};

// Every option the model records, in its order, read by its kind in the option table. An
// option the programs do not have is kept as its text. Fails on the first value the command line
// would refuse, as "bad model file: options.NAME: must be ..., not VALUE".
absl::StatusOr<std::vector<RecordedOption>> ReadRecordedOptions(const model::SavedModel& model);

}  // namespace tuning
