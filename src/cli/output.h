// Writing the result. A result is written whole or not at all as far as the program can
// tell: a failed or short write is an error for the caller to report, and the signals that
// usually stop a run (SIGINT, SIGTERM, SIGHUP) are held back while the text is written, so
// they end the program before its first byte or after its last.
//
// A closed reading end (SIGPIPE) still ends the program at once, as it does for other
// filters in a pipeline.
#pragma once

#include <string>
#include <string_view>

#include "absl/status/status.h"

namespace cli {

// Writes text to the file descriptor (standard output by default) and returns an error
// naming `what` when any of it cannot be written.
absl::Status WriteWhole(std::string_view text, int fd = 1,
                        std::string_view what = "standard output");

// Writes text as the whole content of the file at path, creating or truncating it.
absl::Status WriteFile(const std::string& path, std::string_view text);

}  // namespace cli
