#include "lattice/itemset.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace lattice {

namespace {

// The bytes of "[a b c]", one at a time, from the ids without a buffer for the whole text.
class PrintedBytes {
 public:
  explicit PrintedBytes(std::span<const int> ids) : ids_(ids) {}

  // The next byte; 0 after the closing bracket (the texts hold no NUL, and a text that ends
  // first sorts first, as 0 does).
  char Next() {
    if (!started_) {
      started_ = true;
      return '[';
    }
    if (pos_ < len_) return digits_[pos_++];
    if (next_ < ids_.size()) {
      const bool blank = next_ > 0;
      len_ = std::to_chars(digits_.data(), digits_.data() + digits_.size(), ids_[next_]).ptr -
             digits_.data();
      pos_ = 0;
      ++next_;
      return blank ? ' ' : digits_[pos_++];
    }
    if (!closed_) {
      closed_ = true;
      return ']';
    }
    return 0;
  }

 private:
  std::span<const int> ids_;
  size_t next_ = 0;  // the id whose digits come after the current ones
  std::array<char, 12> digits_{};
  size_t pos_ = 0, len_ = 0;
  bool started_ = false, closed_ = false;
};

}  // namespace

std::vector<int> SortedItems(std::span<const int> x) {
  std::vector<int> out(x.begin(), x.end());
  std::sort(out.begin(), out.end());
  return out;
}

std::string ItemsetText(std::span<const int> ids) { return fmt::format("{}", fmt::join(ids, " ")); }

bool SameItems(std::span<const int> x, std::span<const int> y) {
  return x.size() == y.size() && SortedItems(x) == SortedItems(y);
}

bool PrintedBefore(std::span<const int> x, std::span<const int> y) {
  PrintedBytes a(x), b(y);
  while (true) {
    const unsigned char ca = a.Next(), cb = b.Next();
    if (ca != cb) return ca < cb;
    if (ca == 0) return false;
  }
}

}  // namespace lattice
