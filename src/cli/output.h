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

// Writes text as the whole content of the file at path: into a new file in the same
// directory, flushed to the disk, then renamed over the path. The path so holds its old
// content or all of the new one, never a part: not when the write fails (the new file is
// removed), nor when two runs write to it at once. A symbolic link is kept (the file it
// points to is replaced); a device or a pipe is written to in place.
absl::Status WriteFile(const std::string& path, std::string_view text);

// Checks that WriteFile can make a file at path (its directory exists and may be written,
// the path is not a directory), so that a run can refuse before doing the work it would
// write.
absl::Status CheckWritable(const std::string& path);

}  // namespace cli
