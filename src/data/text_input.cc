/*
 * Serves a table's text through a sliding window, from memory or from a file descriptor. Consume
 * moves the window's start; ReadMore shifts the unread bytes to the front of the buffer and reads
 * one block behind them. A failed read ends the input like a normal end, so callers must look at
 * status() once ReadMore returns false.
 */
#include "data/text_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/log.h"
#include "data/load_error.h"

namespace data {

namespace {

absl::Status SystemError(std::string_view operation, std::string_view name) {
  return LoadError(std::string(operation) + " " + std::string(name) + ": " + std::strerror(errno));
}

}  // namespace

TextInput::TextInput(std::string_view text) : memory_(text), end_(text.size()) {}

// The window starts empty: nothing is read before the first ReadMore.
TextInput::TextInput(int fd, std::string name, size_t block_bytes)
    : fd_(fd), name_(std::move(name)), block_bytes_(block_bytes), at_end_(false) {}

TextInput::~TextInput() {
  if (fd_ > STDIN_FILENO) ::close(fd_);
}

// The source gives up its descriptor, or its destructor would close the file under the new object.
// The window is kept as offsets, which stay right when the buffer's characters move.
TextInput::TextInput(TextInput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      block_bytes_(other.block_bytes_),
      memory_(other.memory_),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_(other.end_),
      at_end_(other.at_end_),
      status_(std::move(other.status_)) {}

absl::StatusOr<TextInput> TextInput::Open(const std::string& path, size_t block_bytes) {
  if (path.empty() || path == "-") return TextInput(STDIN_FILENO, "standard input", block_bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path);
  return TextInput(fd, path, block_bytes);
}

void TextInput::Consume(size_t n) { begin_ += n; }

bool TextInput::ReadMore() {
  if (at_end_) return false;
  // The unread bytes move to the front; the buffer grows only when they fill most of it.
  const size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  // Room for a whole block is needed behind the kept bytes. With blocks of 100 the buffer starts
  // at 100; 30 kept bytes need 130, so it becomes 160. Doubling the kept part makes growth rare
  // while one long record is gathered.
  if (buffer_.size() < kept + block_bytes_) buffer_.resize(2 * kept + block_bytes_);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + kept, block_bytes_);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      end_ += n;
      return true;
    }
    if (n < 0) status_ = SystemError("read", name_);
    // Set only when a read brings nothing, so a window that already holds the last bytes may still
    // report more to come until the next ReadMore.
    at_end_ = true;
    return false;
  }
}

absl::StatusOr<TextInput> OpenTable(const std::string& path) {
  if ((path.empty() || path == "-") && ::isatty(STDIN_FILENO)) {
    base::Log(base::LogLevel::kWarning, "reading the table from standard input (use -d FILE)...");
  }
  return TextInput::Open(path);
}

}  // namespace data
