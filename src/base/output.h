// Writing a result. A result is written whole or not at all as far as the program can tell:
// a failed or short write is an error for the caller to report, and the signals that usually
// stop a run (SIGINT, SIGTERM, SIGHUP) are held back while the text is written (see
// stop_signals.h), so they end the program before its first byte or after its last.
//
// A closed reading end (SIGPIPE) still ends the program at once, as it does for other
// filters in a pipeline.
#pragma once

#include <string>
#include <string_view>

#include "absl/status/status.h"

namespace base {

// Writes text to the file descriptor (standard output by default) and returns an error
// naming `what` when any of it cannot be written.
absl::Status WriteWhole(std::string_view text, int fd = 1,
                        std::string_view what = "standard output");

// Writes text as the whole content of the file at path: into a new file in the same
// directory, flushed to the disk, then renamed over the path. The path so holds its old
// content or all of the new one, never a part: not when the write fails, nor when a stop
// signal comes (the signals are held from the making of the new file to its rename or its
// removal), nor when two runs write to it at once; the new file is removed on every failure.
//
// The file keeps its permission bits (a new one gets those of the umask). A file the user may
// not write is refused, as cp refuses it, rather than replaced. A symbolic link, dangling or
// not, is kept and the file it points to made or replaced. A hard link is not kept: the path
// gets the new file and the other names of the old one keep the old content, the price of a
// path that never holds half a model. A device or a pipe is written to in place.
absl::Status WriteFile(const std::string& path, std::string_view text);

// Checks that WriteFile can write path: once symbolic links are followed, its directory
// exists and may be written, its name is not too long for a file (the new file written
// beside it takes a shorter name when need be), and it is not a directory nor a file the
// user may not write.
// So a run can refuse before doing the work it would write. The error is one line,
// "cannot write PATH: ...".
absl::Status CheckWritable(const std::string& path);

}  // namespace base
