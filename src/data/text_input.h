// TextInput: the text of a table as a window that moves through it, so that a large file is
// read a block at a time instead of being held whole beside what is made of it. Over text
// already in memory the window is the whole text from the start, and nothing is copied.
//
// The window holds the bytes read and not yet consumed. ReadMore appends the next block; the
// buffer grows only when the window itself outgrows it (a record longer than a block), so a
// reader that consumes what it has converted holds one or two blocks at a time. Views into
// the window stay valid until the next ReadMore.
//
// Standard input and pipes (<(zcat ...)) are read like files: the input is never sought.
//
// Not thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "absl/status/status.h"
#include "absl/status/statusor.h"

namespace data {

class TextInput {
 public:
  // Over text in memory, which must outlive the input.
  explicit TextInput(std::string_view text);
  ~TextInput();
  TextInput(TextInput&& other) noexcept;
  TextInput& operator=(TextInput&&) = delete;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // Large enough that a read costs little beside converting what it brought, small beside
  // the bitmaps of any table worth streaming.
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  // The file at path, standard input when path is empty or "-", read block_bytes at a time.
  // Fails with "open PATH: why".
  static absl::StatusOr<TextInput> Open(const std::string& path, size_t block_bytes = kBlockBytes);

  std::string_view window() const { return Text().substr(begin_, end_ - begin_); }
  // True once no byte follows the window.
  bool at_end() const { return at_end_; }
  // Not OK once a read failed ("read PATH: why"); the input then ends.
  const absl::Status& status() const { return status_; }

  // Drops the first n bytes of the window. REQUIRES: n <= window().size()
  void Consume(size_t n);
  // Appends what the next read brings to the window; false when the input has ended, by
  // its end or a failed read.
  bool ReadMore();

 private:
  TextInput(int fd, std::string name, size_t block_bytes);

  // What the window is cut from: the text in memory, or the buffer.
  std::string_view Text() const { return fd_ < 0 ? memory_ : std::string_view(buffer_); }

  int fd_ = -1;  // owned unless it is standard input; -1 over text in memory
  std::string name_;
  size_t block_bytes_ = 0;
  std::string_view memory_;
  std::string buffer_;
  size_t begin_ = 0;  // the window, as offsets into Text()
  size_t end_ = 0;
  bool at_end_ = true;
  absl::Status status_;  // OK until a read fails
};

// The table at path as TextInput::Open opens it. A table read from a terminal says so first
// on standard error: a run started without -d would otherwise wait for input without a word.
absl::StatusOr<TextInput> OpenTable(const std::string& path);

}  // namespace data
