// The log facility: every line goes to standard error as "YYYY/MM/DD HH:MM:SS " (local
// time) followed by the message; a line end is added when the message has none.
//
// A learning that runs beside others (a Python fit on one of several threads) gives its
// lines a verbosity and a destination of its own with a LogScope: they hold on the thread
// that made it and in the tasks of that thread's parallel loops, whichever worker runs them.
// Elsewhere the process-wide verbosity holds and lines go to standard error.
//
// Thread-safe: lines written by several threads never interleave. Log itself allocates no
// memory on its way to standard error, so it can still report that memory has run out.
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

// Where the lines of a LogScope go: each whole line, with its time stamp and its line end.
// Called by any thread of the scope's loops, so Write must be thread-safe; it may throw
// std::bad_alloc only (the line then goes to standard error).
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(std::string_view line) = 0;
};

// The log of the thread that runs a learning; see the file comment. Made by LogScope and
// QuietLog, handed to the workers of a parallel loop by AdoptLog.
struct LogContext {
  int verbosity = 0;        // a line is written when its level is at most this (-1: none)
  LogSink* sink = nullptr;  // null: standard error
};

// The calling thread's log: null outside any scope.
const LogContext* CurrentLog();

// While an instance lives, lines logged on this thread and in the tasks of its parallel
// loops obey verbosity (clamped to 0..2) and go to sink (standard error when null), which
// must outlive the instance. Instances nest; the innermost holds.
class LogScope {
 public:
  explicit LogScope(int verbosity, LogSink* sink = nullptr);
  ~LogScope();
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  LogContext context_;
  const LogContext* outer_;
};

// Makes a worker thread log as the thread whose tasks it runs, while the instance lives.
class AdoptLog {
 public:
  explicit AdoptLog(const LogContext* context);
  ~AdoptLog();
  AdoptLog(const AdoptLog&) = delete;
  AdoptLog& operator=(const AdoptLog&) = delete;

 private:
  const LogContext* outer_;
};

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

// While an instance lives, Log writes nothing on this thread nor in the tasks of its
// parallel loops: the dozens of learnings of a cross-validation would drown the log, and a
// learning beside it must still log. Instances nest.
class QuietLog {
 public:
  QuietLog();
  ~QuietLog();
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

 private:
  LogContext context_;
  const LogContext* outer_;
};

// Ends the process for a broken internal invariant, a fault of this program and never of
// its input or options: logs the message and aborts, so that a core dump or a debugger shows
// where it happened. Library code stops this way; exit statuses are the programs' business.
[[noreturn]] void InvariantBroken(std::string_view message);

}  // namespace base
