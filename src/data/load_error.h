// LoadError: how loading reports failure. Every failure of the loader is a status, never an
// exception and never a partial dataset: an InvalidArgument whose message is one line, with
// at most a hint, a second line logged after it that points to the fix.
#pragma once

#include <string>

#include "absl/status/status.h"

namespace data {

// The failure with text as its message and hint (none when empty) carried beside it.
absl::Status LoadError(std::string text, std::string hint = "");

// The hint of a failure; empty when it has none.
std::string HintOf(const absl::Status& status);

}  // namespace data
