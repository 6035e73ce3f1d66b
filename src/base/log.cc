#include "base/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

#include "base/write.h"

namespace base {

namespace {

std::mutex& LogMutex() {
  static std::mutex mu;
  return mu;
}

std::atomic<int> verbosity{static_cast<int>(LogLevel::kDetail)};

// The log of the thread's learning, if it has one of its own.
thread_local const LogContext* current = nullptr;

// Nothing is written at this verbosity.
constexpr int kSilent = -1;

int Clamped(int v) {
  return std::clamp(v, static_cast<int>(LogLevel::kWarning), static_cast<int>(LogLevel::kDetail));
}

// The time stamp that opens a line, written into stamp; returns its length.
size_t Stamp(char (&stamp)[32]) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S ", &local);
}

bool NeedsLineEnd(std::string_view message) { return message.empty() || message.back() != '\n'; }

// Writes the line in one call without allocating, so that a line still gets out when
// memory has run out.
void WriteLine(std::string_view message) {
  char stamp[32];
  const size_t stamp_size = Stamp(stamp);
  char line_end = '\n';
  iovec parts[] = {{stamp, stamp_size},
                   {const_cast<char*>(message.data()), message.size()},
                   {&line_end, NeedsLineEnd(message) ? size_t{1} : 0}};
  std::lock_guard<std::mutex> lock(LogMutex());
  WriteAll(STDERR_FILENO, parts);  // a log line that cannot be written has nowhere to go
}

// A sink's line is a string of its own; when memory has run out, the line goes to standard
// error instead, since Log throws nothing.
void WriteLineTo(LogSink& sink, std::string_view message) {
  try {
    char stamp[32];
    std::string line(stamp, Stamp(stamp));
    line += message;
    if (NeedsLineEnd(message)) line += '\n';
    sink.Write(line);
  } catch (const std::bad_alloc&) {
    WriteLine(message);
  }
}

}  // namespace

const LogContext* CurrentLog() { return current; }

LogScope::LogScope(int v, LogSink* sink) : context_{Clamped(v), sink}, outer_(current) {
  current = &context_;
}
LogScope::~LogScope() { current = outer_; }

AdoptLog::AdoptLog(const LogContext* context) : outer_(current) { current = context; }
AdoptLog::~AdoptLog() { current = outer_; }

QuietLog::QuietLog() : context_{kSilent, nullptr}, outer_(current) { current = &context_; }
QuietLog::~QuietLog() { current = outer_; }

void SetLogVerbosity(int v) { verbosity.store(Clamped(v)); }

void Log(LogLevel level, std::string_view message) {
  const LogContext* context = current;
  const int limit =
      context != nullptr ? context->verbosity : verbosity.load(std::memory_order_relaxed);
  if (static_cast<int>(level) > limit) return;
  if (context != nullptr && context->sink != nullptr) {
    WriteLineTo(*context->sink, message);
  } else {
    WriteLine(message);
  }
}

void LogAnyway(std::string_view message) { WriteLine(message); }

void InvariantBroken(std::string_view message) {
  WriteLine(message);  // even inside a QuietLog
  std::abort();
}

}  // namespace base
