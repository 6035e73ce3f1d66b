#include "objective/dense_parts.h"

#include <algorithm>

#include "objective/index_set.h"

namespace ruleset {

using lattice::Parts;
using lattice::SumWeights64;

template <lattice::Edition E>
DenseFrame<E>::DenseFrame(const Parts<E>& all, std::span<const float> weights) {
  uint32_t end = 0;
  for (int x : GainMembers<E>()) {
    if (!all[x]->IsEmpty()) end = std::max(end, all[x]->Maximum() + 1);
  }
  position_.assign(end, kNone);
  member_.assign(end, -1);
  for (int x : GainMembers<E>()) {
    uint32_t next = 0;
    all[x]->ForEach([&](uint32_t id) {
      position_[id] = next++;
      member_[id] = static_cast<int8_t>(x);
      if (!weights.empty()) weights_[x].push_back(weights[id]);
    });
    sizes_[x] = next;
  }
}

template <lattice::Edition E>
DenseParts<E> DenseFrame<E>::Densify(const Parts<E>& parts) const {
  DenseParts<E> dense;
  for (int x : GainMembers<E>()) {
    base::DenseBitSet bits(sizes_[x]);
    parts[x]->ForEach([&](uint32_t id) {
      if (id < member_.size() && member_[id] == x) bits.Set(position_[id]);
    });
    dense[x] = std::move(bits);
  }
  return dense;
}

template <lattice::Edition E>
SumWeights64<E> DenseFrame<E>::WeighAnd(const DenseParts<E>& a, const DenseParts<E>& b,
                                        std::span<const int> members) const {
  SumWeights64<E> w;
  for (int x : members) {
    w[x] = weights_[x].empty() ? static_cast<double>(base::CountAnd(a[x], b[x]))
                               : base::WeightedSumAnd(a[x], b[x], weights_[x]);
  }
  return w;
}

template <lattice::Edition E>
SumWeights64<E> DenseFrame<E>::WeighAndNot(const DenseParts<E>& a, const DenseParts<E>& b,
                                           std::span<const int> members) const {
  SumWeights64<E> w;
  for (int x : members) {
    w[x] = weights_[x].empty() ? static_cast<double>(base::CountAndNot(a[x], b[x]))
                               : base::WeightedSumAndNot(a[x], b[x], weights_[x]);
  }
  return w;
}

template <lattice::Edition E>
SumWeights64<E> DenseFrame<E>::Weigh(const DenseParts<E>& a, std::span<const int> members) const {
  return WeighAnd(a, a, members);
}

template class DenseFrame<lattice::Coverage>;
template class DenseFrame<lattice::F1>;

}  // namespace ruleset
