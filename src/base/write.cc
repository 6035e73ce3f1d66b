/*
 * Repeats writev, trimming the parts in place so that each call starts at the first unwritten
 * byte.
 */
#include "base/write.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace base {

int WriteAll(int fd, std::span<iovec> parts) {
  while (!parts.empty()) {
    // Without this, a list of only empty parts would write 0 bytes and return EIO.
    if (parts.front().iov_len == 0) {
      parts = parts.subspan(1);
      continue;
    }
    const ssize_t n = ::writev(fd, parts.data(), static_cast<int>(parts.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    // With lengths 3 and 5 and n = 4, the first part is dropped and 4 bytes of the second remain.
    for (size_t written = static_cast<size_t>(n); written > 0;) {
      if (written < parts.front().iov_len) {
        parts.front().iov_base = static_cast<char*>(parts.front().iov_base) + written;
        parts.front().iov_len -= written;
        break;
      }
      written -= parts.front().iov_len;
      parts = parts.subspan(1);
    }
  }
  return 0;
}

}  // namespace base
