#include "objective/dense_parts.h"

#include <algorithm>

#include "base/parallel.h"
#include "objective/draft_rule.h"

namespace objective {

using lattice::Parts;
using lattice::SumWeights64;

template <lattice::Edition E>
DenseFrame<E>::DenseFrame(const Parts<E>& all, std::span<const float> weights) {
  for (int x : GainMembers<E>()) {
    windows_[x] = base::DenseWindow(*all[x]);
    const size_t size = windows_[x].Bits().Size();
    if (weights.empty() || size == 0) continue;
    const size_t first = windows_[x].First();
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
    dense[x] = windows_[x].Bits();
    parts[x]->AndNotInto(windows_[x].First(), dense[x].MutableWords());
  }
  return dense;
}

template <lattice::Edition E>
std::vector<std::shared_ptr<const DenseParts<E>>> DenseFrame<E>::DensifyEach(
    std::span<const Parts<E>> parts, int threads) const {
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
  return WeighAnd(a, a, members);
}

namespace {

// Per word of a window: lacking_one holds the records that lack at least one of the
// features, lacking_two those that lack at least two.
struct Lacking {
  std::vector<uint64_t> one, two;
};

Lacking LackingOf(std::span<const uint64_t> all,
                  std::span<const std::span<const uint64_t>> features) {
  Lacking lacking{std::vector<uint64_t>(all.size(), 0), std::vector<uint64_t>(all.size(), 0)};
  for (const std::span<const uint64_t> feature : features) {
    for (size_t w = 0; w < all.size(); ++w) {
      const uint64_t missing = all[w] & ~feature[w];
      lacking.two[w] |= lacking.one[w] & missing;
      lacking.one[w] |= missing;
    }
  }
  return lacking;
}

// The weighted size (the count when weights is empty) of the records of all that carry
// every feature except perhaps `feature` (kCoverage false: of the other records of all).
// The words are formed a block at a time, so that an unweighted count goes through the
// popcount kernel of bitset.cc.
template <bool kCoverage>
double WeighWithout(std::span<const uint64_t> all, const Lacking& lacking,
                    std::span<const uint64_t> feature, std::span<const float> weights) {
  constexpr size_t kBlock = 256;
  uint64_t block[kBlock];
  double sum = 0;
  for (size_t start = 0; start < all.size(); start += kBlock) {
    const size_t n = std::min(kBlock, all.size() - start);
    for (size_t i = 0; i < n; ++i) {
      const size_t w = start + i;
      // Left out: lacking two, or lacking one that is not `feature` (so carrying `feature`).
      const uint64_t out = lacking.two[w] | (lacking.one[w] & feature[w]);
      block[i] = all[w] & (kCoverage ? ~out : out);
    }
    const std::span<const uint64_t> bits(block, n);
    if (weights.empty()) {
      sum += static_cast<double>(base::CountAndWords(bits, bits));
    } else {
      for (size_t i = 0; i < n; ++i) base::AddWeightsOfWord(bits[i], start + i, weights, sum);
    }
  }
  return sum;
}

}  // namespace

template <lattice::Edition E>
std::vector<SumWeights64<E>> DenseFrame<E>::WeighWithoutEach(
    std::span<const DenseParts<E>* const> features, std::span<const int> members,
    int threads) const {
  const int k = static_cast<int>(features.size());
  std::vector<SumWeights64<E>> out(k);
  std::vector<std::span<const uint64_t>> words(k);
  for (int x : members) {
    const std::span<const uint64_t> all = windows_[x].Bits().Words();
    for (int p = 0; p < k; ++p) words[p] = (*features[p])[x].Words();
    const Lacking lacking = LackingOf(all, words);
    base::ParallelFor(k, threads, [&](int p) {
      out[p][x] = WeighWithout<E::kHeuristicKeepsCoverage>(all, lacking, words[p], weights_[x]);
    });
  }
  return out;
}

#define INSTANTIATE(E) template class DenseFrame<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace objective
