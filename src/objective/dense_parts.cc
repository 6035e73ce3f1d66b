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

#define INSTANTIATE(E) template class DenseFrame<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace objective
