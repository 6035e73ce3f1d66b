#include "base/log.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <span>

namespace base {

namespace {

std::mutex& LogMutex() {
  static std::mutex mu;
  return mu;
}

// Writes every part to standard error, going on after a short write.
void WriteAll(std::span<iovec> parts) {
  while (!parts.empty()) {
    const ssize_t n = ::writev(STDERR_FILENO, parts.data(), static_cast<int>(parts.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    for (size_t written = static_cast<size_t>(n); !parts.empty();) {
      if (written < parts.front().iov_len) {
        parts.front().iov_base = static_cast<char*>(parts.front().iov_base) + written;
        parts.front().iov_len -= written;
        break;
      }
      written -= parts.front().iov_len;
      parts = parts.subspan(1);
    }
  }
}

}  // namespace

// Writes the line in one call without allocating, so that a line still gets out when
// memory has run out.
void Log(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  const size_t stampSize = std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S ", &local);
  char lineEnd = '\n';
  iovec parts[] = {{stamp, stampSize},
                   {const_cast<char*>(message.data()), message.size()},
                   {&lineEnd, message.empty() || message.back() != '\n' ? size_t{1} : 0}};
  std::lock_guard<std::mutex> lock(LogMutex());
  WriteAll(parts);
}

void InvariantBroken(std::string_view message) {
  Log(message);
  std::abort();
}

void Exit(std::string_view message, int status) {
  Log(message);
  std::exit(status);
}

}  // namespace base
