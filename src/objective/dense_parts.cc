#include "objective/dense_parts.h"

#include <algorithm>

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
void DenseFrame<E>::Intersect(DenseParts<E>& dense, const Parts<E>& parts) const {
  for (int x : GainMembers<E>()) parts[x]->AndInto(windows_[x].First(), dense[x].MutableWords());
}

template <lattice::Edition E>
SumWeights64<E> DenseFrame<E>::WeighAnd(const Parts<E>& parts, const DenseParts<E>& dense,
                                        std::span<const int> members) const {
  SumWeights64<E> w;
  for (int x : members) {
    const uint32_t first = windows_[x].First();
    const std::span<const uint64_t> words = dense[x].Words();
    w[x] = weights_[x].empty() ? static_cast<double>(parts[x]->CountIn(first, words))
                               : parts[x]->WeighIn(first, words, weights_[x]);
  }
  return w;
}

template <lattice::Edition E>
SumWeights64<E> DenseFrame<E>::WeighOutside(const Parts<E>& parts, const DenseParts<E>& dense,
                                            std::span<const int> members) const {
  SumWeights64<E> w;
  for (int x : members) {
    const uint32_t first = windows_[x].First();
    const std::span<const uint64_t> words = dense[x].Words();
    w[x] = weights_[x].empty()
               ? static_cast<double>(dense[x].Count() - parts[x]->CountIn(first, words))
               : parts[x]->WeighOutside(first, words, weights_[x]);
  }
  return w;
}

template <lattice::Edition E>
SumWeights64<E> DenseFrame<E>::Weigh(const DenseParts<E>& dense,
                                     std::span<const int> members) const {
  SumWeights64<E> w;
  for (int x : members) {
    w[x] = weights_[x].empty() ? static_cast<double>(dense[x].Count())
                               : base::WeightedSumAnd(dense[x], dense[x], weights_[x]);
  }
  return w;
}

#define INSTANTIATE(E) template class DenseFrame<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace objective
