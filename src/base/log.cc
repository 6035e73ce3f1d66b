#include "base/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "base/write.h"

namespace base {

namespace {

std::mutex& LogMutex() {
  static std::mutex mu;
  return mu;
}

std::atomic<int> quiet{0};
std::atomic<int> verbosity{static_cast<int>(LogLevel::kDetail)};

// Writes the line in one call without allocating, so that a line still gets out when
// memory has run out.
void WriteLine(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  const size_t stamp_size = std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S ", &local);
  char line_end = '\n';
  iovec parts[] = {{stamp, stamp_size},
                   {const_cast<char*>(message.data()), message.size()},
                   {&line_end, message.empty() || message.back() != '\n' ? size_t{1} : 0}};
  std::lock_guard<std::mutex> lock(LogMutex());
  WriteAll(STDERR_FILENO, parts);  // a log line that cannot be written has nowhere to go
}

}  // namespace

QuietLog::QuietLog() { quiet.fetch_add(1); }
QuietLog::~QuietLog() { quiet.fetch_sub(1); }

void SetLogVerbosity(int v) {
  verbosity.store(
      std::clamp(v, static_cast<int>(LogLevel::kWarning), static_cast<int>(LogLevel::kDetail)));
}

void Log(LogLevel level, std::string_view message) {
  if (quiet.load(std::memory_order_relaxed) == 0 &&
      static_cast<int>(level) <= verbosity.load(std::memory_order_relaxed)) {
    WriteLine(message);
  }
}

void LogAnyway(std::string_view message) { WriteLine(message); }

void InvariantBroken(std::string_view message) {
  WriteLine(message);  // even inside a QuietLog
  std::abort();
}

}  // namespace base
