// How a program's run ends: the message of an early exit, and the net around each stage
// that turns running out of memory or a failing system call into a logged line and status 1
// instead of an abort.
#pragma once

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "base/log.h"
#include "base/out_of_memory.h"
#include "cli/options.h"

namespace cli {

// Writes the exit's text to standard error and returns its status.
inline int Stop(const EarlyExit& exit) {
  if (exit.logged) {
    base::Log(base::LogLevel::kWarning, exit.text);
  } else {
    std::fputs(exit.text.c_str(), stderr);
  }
  return exit.status;
}

// Runs one stage of the program; running out of memory or a failing system call ends the run
// with a line that names the stage rather than with an abort.
template <typename Stage>
int Guarded(std::string_view doing, const Stage& stage) {
  // Made before the stage runs: once memory has run out, building it could fail too.
  const std::string out_of_memory = "out of memory while " + std::string(doing);
  // For allocations that fail where no exception can be thrown (inside C libraries).
  const base::OutOfMemoryLine out_of_memory_line(out_of_memory);
  try {
    return stage();
  } catch (const std::bad_alloc&) {
    base::Log(base::LogLevel::kWarning, out_of_memory);
  } catch (const std::system_error& e) {
    // Refused threads never get here (the parallel loops go on without them); this is the
    // net for any other failing system call.
    base::Log(base::LogLevel::kWarning,
              "system error while " + std::string(doing) + ": " + e.what());
  }
  return 1;
}

}  // namespace cli
