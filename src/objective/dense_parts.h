// Dense counting for the gains of one objective. Roaring bitmaps store the data, but the
// gains intersect the same few hundred bitmaps over and over, and a plain array of words
// counted with the popcount instruction does that an order of magnitude faster than
// Roaring's container merges when the sets are as dense as coverages and exclusions are.
//
// A DenseFrame knows, for each class a gain reads (GainMembers), the window of words of the
// record id space that holds the class's records in Dataset::parts (a base::DenseWindow); a
// DenseParts keeps each such member as a DenseBitSet over its class's window only
// (positions are ids minus the window's first id). Records of one class lie close together
// (positives first, negatives after), so the spans together are about one bit per record of the
// dataset. Weighted sizes add the weights in ascending id order, exactly as base::IdxSumFloat32s
// does.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/bitset.h"
#include "base/dense_window.h"
#include "lattice/parts.h"
#include "lattice/weights.h"

namespace objective {

// The gain members of a Parts as dense sets over their frame's spans; the other members
// are empty.
template <lattice::Edition E>
using DenseParts = lattice::Members<base::DenseBitSet, E>;

// The words of the given members of dense: what one pass over them reads.
template <lattice::Edition E>
uint64_t WordsOf(const DenseParts<E>& dense, std::span<const int> members) {
  uint64_t words = 0;
  for (int x : members) words += dense[x].Words().size();
  return words;
}

template <lattice::Edition E>
class DenseFrame {
 public:
  // The frame of the records of all (Dataset::parts()), weighted by weights (empty: one each).
  DenseFrame(const lattice::Parts<E>& all, std::span<const float> weights);

  // The gain members of parts, and the frame's records less them. REQUIRES: each is a
  // subset of the same member of the frame's records (true of every exclusion, complement,
  // feature and coverage of a dataset).
  DenseParts<E> Densify(const lattice::Parts<E>& parts) const;
  DenseParts<E> DensifyOutside(const lattice::Parts<E>& parts) const;
  // Densify of each of `parts`, in that order, made on `threads` threads.
  std::vector<std::shared_ptr<const DenseParts<E>>> DensifyEach(
      std::span<const lattice::Parts<E>> parts, int threads) const;

  // Weighted sizes of the given members (others stay 0) of a ∩ b, of a \ b, and of a.
  lattice::SumWeights64<E> WeighAnd(const DenseParts<E>& a, const DenseParts<E>& b,
                                    std::span<const int> members) const;
  lattice::SumWeights64<E> WeighAndNot(const DenseParts<E>& a, const DenseParts<E>& b,
                                       std::span<const int> members) const;
  lattice::SumWeights64<E> Weigh(const DenseParts<E>& a, std::span<const int> members) const;

 private:
  template <lattice::Edition F>
  friend class LeaveOneOut;

  // Per member: the window of its records, and the weights of the window's ids (empty
  // when the records are unweighted).
  lattice::Members<base::DenseWindow, E> windows_;
  lattice::Members<std::vector<float>, E> weights_;
};

// The leave-one-out sets of a list of features over a frame: for each p, the records of the
// frame's given members that carry every feature except perhaps the p-th, a draft rule's
// coverage without its p-th entry. Two dense sets per member, the records lacking at least
// one and at least two of the features, give each of them in one pass, where intersecting
// the other features would hold prefix and suffix chains.
//
// Keeps references: the frame and the features must outlive it.
template <lattice::Edition E>
class LeaveOneOut {
 public:
  // Made, and weighed, on `threads` threads.
  LeaveOneOut(const DenseFrame<E>& frame, std::vector<const DenseParts<E>*> features,
              std::span<const int> members, int threads);

  // For every p, the weighted sizes of the given members of the p-th set
  // (E::kHeuristicKeepsCoverage false: of the frame's other records).
  std::vector<lattice::SumWeights64<E>> WeighEach() const;
  // The p-th set (only the given members are filled).
  DenseParts<E> CoverageWithout(int p) const;

 private:
  // Per word of a member's window: the records lacking at least one of the features, and
  // those lacking at least two.
  struct Lacking {
    std::vector<uint64_t> one, two;
  };

  // The words the member x of the p-th set is formed from.
  struct SetWords {
    std::span<const uint64_t> all, one, two, feature;
    // Left out: lacking two, or lacking one that is not the p-th (so carrying the p-th).
    uint64_t Covered(size_t w) const { return all[w] & ~(two[w] | (one[w] & feature[w])); }
  };
  SetWords WordsOf(int x, int p) const;
  // The weighted size of the member x of the p-th set (kCoverage false: of the other
  // records of x).
  template <bool kCoverage>
  double WeighMember(int x, int p) const;

  // The threads worth a pass over every feature that reads `arrays` words per word of the
  // members.
  int ThreadsFor(int arrays) const;

  const DenseFrame<E>& frame_;
  std::vector<const DenseParts<E>*> features_;
  std::vector<int> members_;
  int threads_;
  lattice::Members<Lacking, E> lacking_;
};

}  // namespace objective
