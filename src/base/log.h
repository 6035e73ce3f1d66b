// The log facility: every line goes to standard error as "YYYY/MM/DD HH:MM:SS " (local
// time) followed by the message; a line end is added when the message has none.
//
// Thread-safe: lines written by several threads never interleave. Log itself allocates no
// memory, so it can still report that memory has run out.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace base {

// What a line is to the user; a line is written when its level is at most the verbosity.
enum class LogLevel {
  kWarning = 0,  // errors and warnings: what the user must see (ignored rows, a stop, ...)
  kStage = 1,    // the run's stages and their summary lines
  kDetail = 2,   // the steps of the learning
};

// The verbosity of the whole process, 2 (every line) until set; values outside 0..2 are
// clamped.
void SetLogVerbosity(int verbosity);

void Log(LogLevel level, std::string_view message);
// A detail line.
inline void Log(std::string_view message) { Log(LogLevel::kDetail, message); }

template <typename... Args>
void Logf(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
  Log(level, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Logf(fmt::format_string<Args...> format, Args&&... args) {
  Log(LogLevel::kDetail, fmt::format(format, std::forward<Args>(args)...));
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
