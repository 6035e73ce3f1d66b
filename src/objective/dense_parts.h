// Dense counting for the gains of one objective. Roaring bitmaps store the data, but the
// gains intersect the same few hundred bitmaps over and over, and a plain array of words
// counted with the popcount instruction does that an order of magnitude faster than
// Roaring's container merges when the sets are as dense as complements and exclusions are.
//
// A DenseFrame numbers the records of each class a gain reads (GainMembers) in id order,
// so that a set of those records is a DenseBitSet of one bit per record of the class:
// the words of the classes together are about one bit per record of the dataset. The
// weights are kept in the same order, so weighted sizes are added in ascending id order,
// exactly as bitutil::IdxSumFloat32s adds them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/bitset.h"
#include "lattice/parts.h"
#include "lattice/weights.h"

namespace ruleset {

// The gain members of a Parts as dense sets of a DenseFrame; the other members are empty.
template <lattice::Edition E>
using DenseParts = lattice::Members<base::DenseBitSet, E>;

template <lattice::Edition E>
class DenseFrame {
 public:
  // The frame of the records of all (Dataset.parts), weighted by weights (empty: one each).
  DenseFrame(const lattice::Parts<E>& all, std::span<const float> weights);

  // The records of parts that lie in the frame's class of the same member; parts' records
  // of other classes are left out.
  DenseParts<E> Densify(const lattice::Parts<E>& parts) const;

  // Weighted sizes of the given members (others stay 0) of a ∩ b, of a \ b, and of a.
  lattice::SumWeights64<E> WeighAnd(const DenseParts<E>& a, const DenseParts<E>& b,
                                    std::span<const int> members) const;
  lattice::SumWeights64<E> WeighAndNot(const DenseParts<E>& a, const DenseParts<E>& b,
                                       std::span<const int> members) const;
  lattice::SumWeights64<E> Weigh(const DenseParts<E>& a, std::span<const int> members) const;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Per record id: its position within its class, and its member code (−1: none read).
  std::vector<uint32_t> position_;
  std::vector<int8_t> member_;
  // Per member: the number of its records, and their weights by position (empty when the
  // records are unweighted).
  lattice::Members<size_t, E> sizes_;
  lattice::Members<std::vector<float>, E> weights_;
};

}  // namespace ruleset
