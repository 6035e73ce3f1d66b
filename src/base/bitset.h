// A dense set of small non-negative positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace base {

class DenseBitSet {
 public:
  explicit DenseBitSet(size_t n = 0) : n_(n), words_((n + 63) / 64, 0) {}

  size_t Size() const { return n_; }
  void Set(size_t i) { words_[i >> 6] |= uint64_t{1} << (i & 63); }
  void Clear(size_t i) { words_[i >> 6] &= ~(uint64_t{1} << (i & 63)); }
  bool Test(size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }

  // Flips every position below Size().
  void Complement();

  // The first set position at or after i; Size() when there is none.
  size_t NextSet(size_t i) const;

  size_t Count() const;

 private:
  size_t n_;
  std::vector<uint64_t> words_;
};

}  // namespace base
