// The log facility: every line goes to standard error as "YYYY/MM/DD HH:MM:SS " (local
// time) followed by the message; a line end is added when the message has none.
//
// Thread-safe: lines written by several threads never interleave. Log itself allocates no
// memory, so it can still report that memory has run out.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace base {

void Log(std::string_view message);

template <typename... Args>
void Logf(fmt::format_string<Args...> format, Args&&... args) {
  Log(fmt::format(format, std::forward<Args>(args)...));
}

// Logs the line even inside a QuietLog: the last line of a program that is ending.
void LogAnyway(std::string_view message);

// While an instance lives, Log writes nothing, whichever thread calls it: the dozens of
// learnings of a cross-validation would drown the log. Instances may nest and overlap.
class QuietLog {
 public:
  QuietLog();
  ~QuietLog();
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
};

// Ends the process for a broken internal invariant, a fault of this program and never of
// its input or options: logs the message and aborts, so that a core dump or a debugger shows
// where it happened. Library code stops this way; exit statuses are the programs' business.
[[noreturn]] void InvariantBroken(std::string_view message);

}  // namespace base
