/*
 * Lays sets of records out as dense bit sets over one fixed window per member, and weighs their
 * intersections and differences word by word. A DenseFrame takes the windows from one Parts and
 * cuts the weights to match; sets densified by the same frame line up bit for bit, which the
 * weighing relies on. LeaveOneOut notes which records lack at least one and at least two of a list
 * of features, so that the coverage with any single feature dropped is found without intersecting
 * all the others again.
 */
#include "objective/dense_parts.h"

#include <algorithm>

#include "base/parallel.h"
#include "objective/draft_rule.h"

namespace objective {

using lattice::Parts;
using lattice::SumWeights64;

// Weights are indexed by record id, and bit i of a window stands for record First() + i, so each
// member keeps its own slice, shifted to start at its window.
template <lattice::Edition E>
DenseFrame<E>::DenseFrame(const Parts<E>& all, std::span<const float> weights) {
  for (int x : GainMembers<E>()) {
    windows_[x] = base::DenseWindow(*all[x]);
    const size_t size = windows_[x].Bits().Size();
    // An empty weights_[x] tells the weighing code to count records instead of summing weights.
    if (weights.empty() || size == 0) continue;
    const size_t first = windows_[x].First();
    // The window may reach past the last weight. With First() 64, a size of 128 and 150 weights,
    // 86 are copied and the last 42 entries stay 0.
    const size_t end = std::min(weights.size(), first + size);
    weights_[x].assign(size, 0.0f);
    std::copy(weights.begin() + first, weights.begin() + end, weights_[x].begin());
  }
}

template <lattice::Edition E>
DenseParts<E> DenseFrame<E>::Densify(const Parts<E>& parts) const {
  DenseParts<E> dense;
  for (int x : GainMembers<E>()) dense[x] = windows_[x].Holding(*parts[x]).TakeBits();
  return dense;
}

template <lattice::Edition E>
DenseParts<E> DenseFrame<E>::DensifyOutside(const Parts<E>& parts) const {
  DenseParts<E> dense;
  for (int x : GainMembers<E>()) {
    // Starts from a copy of the whole window and clears the records of the part, leaving those of
    // the window outside it.
    dense[x] = windows_[x].Bits();
    parts[x]->AndNotInto(windows_[x].First(), dense[x].MutableWords());
  }
  return dense;
}

template <lattice::Edition E>
std::vector<std::shared_ptr<const DenseParts<E>>> DenseFrame<E>::DensifyEach(
    std::span<const Parts<E>> parts, int threads) const {
  // Result i belongs to parts[i].
  return base::ParallelMap(static_cast<int>(parts.size()), threads, [&](int i) {
    return std::make_shared<const DenseParts<E>>(Densify(parts[i]));
  });
}

namespace {

// Weighted sizes of the given members of a ∩ b (a \ b when kAndNot): the count when the
// member is unweighted.
template <bool kAndNot, lattice::Edition E>
SumWeights64<E> WeighPairs(const DenseParts<E>& a, const DenseParts<E>& b,
                           const lattice::Members<std::vector<float>, E>& weights,
                           std::span<const int> members) {
  SumWeights64<E> w;
  // Only the listed members are weighed. For words 1101 and 0101 without weights, the intersection
  // counts 2 and the difference 1.
  for (int x : members) {
    if (weights[x].empty()) {
      w[x] =
          static_cast<double>(kAndNot ? base::CountAndNot(a[x], b[x]) : base::CountAnd(a[x], b[x]));
    } else {
      w[x] = kAndNot ? base::WeightedSumAndNot(a[x], b[x], weights[x])
                     : base::WeightedSumAnd(a[x], b[x], weights[x]);
    }
  }
  return w;
}

}  // namespace

template <lattice::Edition E>
SumWeights64<E> DenseFrame<E>::WeighAnd(const DenseParts<E>& a, const DenseParts<E>& b,
                                        std::span<const int> members) const {
  return WeighPairs<false>(a, b, weights_, members);
}

template <lattice::Edition E>
SumWeights64<E> DenseFrame<E>::WeighAndNot(const DenseParts<E>& a, const DenseParts<E>& b,
                                           std::span<const int> members) const {
  return WeighPairs<true>(a, b, weights_, members);
}

template <lattice::Edition E>
SumWeights64<E> DenseFrame<E>::Weigh(const DenseParts<E>& a, std::span<const int> members) const {
  // A set intersected with itself is the set, so this gives its own weight.
  return WeighAnd(a, a, members);
}

// Only pointers to the feature sets are kept, so those sets must outlive this object. They must
// come from the given frame, and members must not repeat, since two tasks would then write the
// same sets.
template <lattice::Edition E>
LeaveOneOut<E>::LeaveOneOut(const DenseFrame<E>& frame,
                            std::vector<const DenseParts<E>*> features,
                            std::span<const int> members, int threads)
    : frame_(frame),
      features_(std::move(features)),
      members_(members.begin(), members.end()),
      threads_(threads) {
  // Each member is a task: it reads its window, every feature's words and its own sets.
  base::ParallelFor(static_cast<int>(members_.size()), ThreadsFor(3), [&](int m) {
    const int x = members_[m];
    const std::span<const uint64_t> all = frame_.windows_[x].Bits().Words();
    Lacking& lacking = lacking_[x];
    lacking.one.assign(all.size(), 0);
    lacking.two.assign(all.size(), 0);
    for (const DenseParts<E>* feature : features_) {
      const std::span<const uint64_t> carried = (*feature)[x].Words();
      for (size_t w = 0; w < all.size(); ++w) {
        const uint64_t missing = all[w] & ~carried[w];
        // Must come before one is updated: a record enters two only if an earlier feature already
        // lacked it. In the other order its first miss would count as a second.
        lacking.two[w] |= lacking.one[w] & missing;
        lacking.one[w] |= missing;
      }
    }
  });
}

// Estimates the work as window words times features times the word arrays read for each: 200
// words, 5 features and 4 arrays make 4000.
template <lattice::Edition E>
int LeaveOneOut<E>::ThreadsFor(int arrays) const {
  uint64_t words = 0;
  for (int x : members_) words += frame_.windows_[x].Bits().Words().size();
  return base::ThreadsForWords(threads_, words * features_.size() * arrays);
}

// Returns views, not copies. A record carries all features but p when it lacks none, or lacks
// exactly one and that one is p; these four word arrays are enough to tell.
template <lattice::Edition E>
typename LeaveOneOut<E>::SetWords LeaveOneOut<E>::WordsOf(int x, int p) const {
  return {frame_.windows_[x].Bits().Words(), lacking_[x].one, lacking_[x].two,
          (*features_[p])[x].Words()};
}

// The words are formed a block at a time, so that an unweighted count goes through the
// popcount kernel of bitset.cc.
template <lattice::Edition E>
template <bool kCoverage>
double LeaveOneOut<E>::WeighMember(int x, int p) const {
  const SetWords words = WordsOf(x, p);
  const std::span<const float> weights = frame_.weights_[x];
  constexpr size_t kBlock = 256;
  uint64_t block[kBlock];
  double sum = 0;
  for (size_t start = 0; start < words.all.size(); start += kBlock) {
    // The last block may be shorter than kBlock.
    const size_t n = std::min(kBlock, words.all.size() - start);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t covered = words.Covered(start + i);
      // Without kCoverage the sum is over the window's records that are not covered.
      block[i] = kCoverage ? covered : words.all[start + i] & ~covered;
    }
    const std::span<const uint64_t> bits(block, n);
    if (weights.empty()) {
      // ANDing the block with itself leaves it unchanged, so this is a plain popcount.
      sum += static_cast<double>(base::CountAndWords(bits, bits));
    } else {
      // The word's position in the window, not in the block, selects its weights: word 3 goes with
      // weights 192 to 255.
      for (size_t i = 0; i < n; ++i) base::AddWeightsOfWord(bits[i], start + i, weights, sum);
    }
  }
  return sum;
}

template <lattice::Edition E>
std::vector<SumWeights64<E>> LeaveOneOut<E>::WeighEach() const {
  // Each p reads the window, the two lacking sets and its feature.
  const int k = static_cast<int>(features_.size());
  return base::ParallelMap(k, ThreadsFor(4), [&](int p) {
    SumWeights64<E> w;
    // The edition decides at compile time whether the covered or the uncovered records are
    // weighed.
    for (int x : members_) w[x] = WeighMember<E::kHeuristicKeepsCoverage>(x, p);
    return w;
  });
}

template <lattice::Edition E>
DenseParts<E> LeaveOneOut<E>::CoverageWithout(int p) const {
  DenseParts<E> coverage;
  for (int x : members_) {
    const SetWords words = WordsOf(x, p);
    // Sized like the window, so the result lines up with the other sets of the frame.
    coverage[x] = base::DenseBitSet(frame_.windows_[x].Bits().Size());
    const std::span<uint64_t> out = coverage[x].MutableWords();
    for (size_t w = 0; w < out.size(); ++w) out[w] = words.Covered(w);
  }
  return coverage;
}

// The template bodies are in this .cc file, so each edition has to be instantiated here for other
// files to link against it.
#define INSTANTIATE(E) \
  template class DenseFrame<E>; \
  template class LeaveOneOut<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace objective
