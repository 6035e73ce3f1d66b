#include "base/bitset.h"

#include <bit>

namespace base {

void DenseBitSet::Complement() {
  for (uint64_t& w : words_) w = ~w;
  // Positions at and past Size() in the last word stay clear, so Count and NextSet see none.
  if (size_t tail = n_ & 63) words_.back() &= (uint64_t{1} << tail) - 1;
}

size_t DenseBitSet::NextSet(size_t i) const {
  if (i >= n_) return n_;
  size_t w = i >> 6;
  uint64_t word = words_[w] & (~uint64_t{0} << (i & 63));
  while (word == 0) {
    if (++w == words_.size()) return n_;
    word = words_[w];
  }
  return (w << 6) + static_cast<size_t>(std::countr_zero(word));
}

size_t DenseBitSet::Count() const {
  size_t count = 0;
  for (uint64_t w : words_) count += static_cast<size_t>(std::popcount(w));
  return count;
}

}  // namespace base
