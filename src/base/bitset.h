// A dense set of small non-negative positions, and the counting kernels over pairs of them
// that the gain computations run on (hardware popcount where the processor has it).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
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
  // Every set position, in increasing order.
  std::vector<int> Positions() const;
  // Every position below Size() that is not set, in increasing order.
  std::vector<int> ClearPositions() const;
  // ClearPositions() with position i among them, set or not: the items that could take the
  // place of member i of a set.
  std::vector<int> ClearPositionsAnd(size_t i) const;

  size_t Count() const;

  // In place union and intersection with a set of the same size.
  DenseBitSet& operator|=(const DenseBitSet& other);
  DenseBitSet& operator&=(const DenseBitSet& other);

  std::span<const uint64_t> Words() const { return words_; }
  // For filling whole words at once; positions at and past Size() must stay clear.
  std::span<uint64_t> MutableWords() { return words_; }

 private:
  size_t n_;
  std::vector<uint64_t> words_;
};

// |a ∩ b| of two word arrays of the same length.
size_t CountAndWords(std::span<const uint64_t> a, std::span<const uint64_t> b);

// |a ∩ b| and |a \ b| of two sets of the same size.
size_t CountAnd(const DenseBitSet& a, const DenseBitSet& b);
size_t CountAndNot(const DenseBitSet& a, const DenseBitSet& b);

// Sum of weights[i] over the positions i of a ∩ b (a \ b), each widened to float64 and
// added in ascending order; weights has one entry per position.
double WeightedSumAnd(const DenseBitSet& a, const DenseBitSet& b, std::span<const float> weights);
double WeightedSumAndNot(const DenseBitSet& a, const DenseBitSet& b,
                         std::span<const float> weights);

// Adds to sum weights[64·word + j] for every set bit j of bits, in ascending j: the step of
// the weighted sums above, for callers that form their own words in ascending order.
inline void AddWeightsOfWord(uint64_t bits, size_t word, std::span<const float> weights,
                             double& sum) {
  for (; bits != 0; bits &= bits - 1) {
    sum += static_cast<double>(weights[(word << 6) + static_cast<size_t>(std::countr_zero(bits))]);
  }
}

}  // namespace base
