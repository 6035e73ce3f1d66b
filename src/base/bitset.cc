#include "base/bitset.h"

#include <bit>
#include <cassert>

namespace base {

namespace {

// The counting loops are compiled twice, for the baseline x86-64 and for processors with
// the popcnt instruction, and the second is chosen at start-up when the processor has it
// (the baseline's software popcount costs several times more on the hot gain loops).

template <bool kAndNot>
[[gnu::always_inline]] inline size_t CountWords(const uint64_t* a, const uint64_t* b, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    count += static_cast<size_t>(__builtin_popcountll(kAndNot ? a[i] & ~b[i] : a[i] & b[i]));
  }
  return count;
}

using CountFn = size_t (*)(const uint64_t*, const uint64_t*, size_t);

#if defined(__x86_64__)
template <bool kAndNot>
[[gnu::target("popcnt")]] size_t CountWordsPopcnt(const uint64_t* a, const uint64_t* b, size_t n) {
  return CountWords<kAndNot>(a, b, n);
}

template <bool kAndNot>
CountFn PickCount() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("popcnt")) return &CountWordsPopcnt<kAndNot>;
  return &CountWords<kAndNot>;
}
#else
template <bool kAndNot>
CountFn PickCount() {
  return &CountWords<kAndNot>;
}
#endif

// Picked on first use, so that counting from other files' static initialisers is safe.
template <bool kAndNot>
size_t CountPicked(const uint64_t* a, const uint64_t* b, size_t n) {
  static const CountFn fn = PickCount<kAndNot>();
  return fn(a, b, n);
}

template <bool kAndNot>
double WeightedSum(const DenseBitSet& a, const DenseBitSet& b, std::span<const float> weights) {
  assert(a.Size() == b.Size() && weights.size() >= a.Size());
  const std::span<const uint64_t> x = a.Words(), y = b.Words();
  double sum = 0;
  for (size_t w = 0; w < x.size(); ++w) {
    AddWeightsOfWord(kAndNot ? x[w] & ~y[w] : x[w] & y[w], w, weights, sum);
  }
  return sum;
}

}  // namespace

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

std::vector<int> DenseBitSet::Positions() const {
  std::vector<int> positions;
  for (size_t i = NextSet(0); i < n_; i = NextSet(i + 1)) positions.push_back(static_cast<int>(i));
  return positions;
}

std::vector<int> DenseBitSet::ClearPositions() const {
  DenseBitSet clear = *this;
  clear.Complement();
  return clear.Positions();
}

std::vector<int> DenseBitSet::ClearPositionsAnd(size_t i) const {
  DenseBitSet clear = *this;
  clear.Clear(i);
  clear.Complement();
  return clear.Positions();
}

size_t DenseBitSet::Count() const {
  return CountPicked<false>(words_.data(), words_.data(), words_.size());
}

DenseBitSet& DenseBitSet::operator|=(const DenseBitSet& other) {
  assert(other.n_ == n_);
  for (size_t w = 0; w < words_.size(); ++w) words_[w] |= other.words_[w];
  return *this;
}

DenseBitSet& DenseBitSet::operator&=(const DenseBitSet& other) {
  assert(other.n_ == n_);
  for (size_t w = 0; w < words_.size(); ++w) words_[w] &= other.words_[w];
  return *this;
}

size_t CountAndWords(std::span<const uint64_t> a, std::span<const uint64_t> b) {
  assert(a.size() == b.size());
  return CountPicked<false>(a.data(), b.data(), a.size());
}

size_t CountAnd(const DenseBitSet& a, const DenseBitSet& b) {
  assert(a.Size() == b.Size());
  return CountPicked<false>(a.Words().data(), b.Words().data(), a.Words().size());
}

size_t CountAndNot(const DenseBitSet& a, const DenseBitSet& b) {
  assert(a.Size() == b.Size());
  return CountPicked<true>(a.Words().data(), b.Words().data(), a.Words().size());
}

double WeightedSumAnd(const DenseBitSet& a, const DenseBitSet& b, std::span<const float> weights) {
  return WeightedSum<false>(a, b, weights);
}

double WeightedSumAndNot(const DenseBitSet& a, const DenseBitSet& b,
                         std::span<const float> weights) {
  return WeightedSum<true>(a, b, weights);
}

}  // namespace base
