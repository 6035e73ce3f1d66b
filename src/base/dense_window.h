// DenseWindow: the ids of a bitmap as plain words over a window of the id space, from a
// first id (a multiple of 64) for a whole number of words; bit j stands for id first + j.
// Counting a bitmap's ids within such a copy tests one bit per id of the bitmap, instead of
// merging two sorted arrays, and a pair of copies over the same window is counted a word at
// a time by the popcount kernels of bitset.h.
//
// A value type; const members may be called from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/bitmap.h"
#include "base/bitset.h"

namespace base {

class DenseWindow {
 public:
  // No window: nothing is counted within it.
  DenseWindow() = default;
  // The window from the word of bits' least id to the word of its greatest (none for an
  // empty bitmap), holding the ids of bits.
  explicit DenseWindow(const Bitmap& bits);

  // A window over the same ids as this one holding the ids of bits. REQUIRES: every id of
  // bits lies within the window.
  DenseWindow Holding(const Bitmap& bits) const;

  // The window's first id and its ids as positions (id − First()).
  uint32_t First() const { return first_; }
  const DenseBitSet& Bits() const { return bits_; }
  // The positions, for a caller that keeps them without the window.
  DenseBitSet TakeBits() && { return std::move(bits_); }

  // How many ids of bits the window holds; ids outside the window count nothing.
  uint64_t CountIn(const Bitmap& bits) const { return bits.CountIn(first_, bits_.Words()); }

 private:
  DenseWindow(uint32_t first, size_t num_words) : first_(first), bits_(num_words * 64) {}

  uint32_t first_ = 0;
  DenseBitSet bits_;
};

}  // namespace base
