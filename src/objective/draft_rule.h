// DraftRule: a set of items of a DiffSubmodularObjective (a rule under construction) kept
// together with its exclusion parts E(S), the records that lack some feature of the set,
// so that F(S), G(S) and every marginal gain cost one bitmap operation. When the objective
// keeps a set as its coverage (E::kHeuristicKeepsCoverage), exclude holds the coverage
// C(S) instead, the records carrying every feature (C of the empty set is Dataset::parts()).
//
// Invariant: the gain members of exclude (GainMembers) equal those of Dataset::parts() minus
// the member-wise intersection of the features of the non-negative entries (kept as
// coverage: that intersection); its other members are empty, as nothing reads them. An
// entry −1 marks a removed position during local search; it never counts. The order of indices matters for
// prefixes and for the order of visits; comparisons between sets ignore it.
//
// A value type: copying is cheap and safe, because exclude refers to immutable bitmaps and
// every change (Add, refresh) replaces them instead of writing into them. A copy is equal
// to copying indices and refreshing.
//
// REQUIRES: external synchronization (one thread at a time).
#pragma once

#include <span>
#include <vector>

#include "base/bitset.h"
#include "lattice/parts.h"

namespace objective {

template <lattice::Edition E>
class DiffSubmodularObjective;

template <lattice::Edition E>
class DraftRule;

// A new set over indices (taken, not copied), refreshed. obj must be owned by a
// DiffSubmodularObjectivePtr (every objective is).
template <lattice::Edition E>
DraftRule<E> MakeDraftRule(const DiffSubmodularObjective<E>& obj, std::vector<int> indices);

template <lattice::Edition E>
class DraftRule {
 public:
  // An empty set of no objective, only to be assigned a set made by MakeDraftRule.
  DraftRule() = default;

  // The entries in the set's order; −1 marks a removed position.
  const std::vector<int>& indices() const { return indices_; }
  // The set's exclusion parts E(S) (kept as coverage: C(S)); see the invariant above.
  const lattice::Parts<E>& exclude() const { return exclude_; }
  int size() const { return static_cast<int>(indices_.size()); }
  // Appends idx and unites exclude with its complement parts (kept as coverage: intersects
  // it with its coverage parts).
  void Add(int idx);
  // indices[i] = idx, then refresh.
  void Replace(int i, int idx);
  // Drops the negative entries, keeping the order of the rest; true when any was dropped.
  bool Clean();
  // The same items, order ignored.
  bool Equal(const DraftRule<E>& t) const;
  // The feature ids of the entries, in the set's order.
  std::vector<int> Itemset() const;
  // A new set of the first l (at most size()) entries.
  DraftRule<E> Prefix(int l) const;
  // The entries sorted ascending: the key of the gradient cache.
  std::vector<int> SortedIndices() const;
  // A bit set sized to the dataset's candidate features (larger when an entry lies beyond),
  // with the bit of every entry set.
  base::DenseBitSet MakeMask() const;
  // Reorders indices by each entry's gain toward the set (f − g of GainsToward): the
  // largest gain first when desc, the smallest first otherwise. exclude is unchanged.
  void SortItemsetByGain(bool desc);

 private:
  template <lattice::Edition F>
  friend DraftRule<F> MakeDraftRule(const DiffSubmodularObjective<F>& obj,
                                    std::vector<int> indices);

  // Recomputes exclude_ from indices_, skipping negative entries.
  void Refresh();

  std::vector<int> indices_;
  lattice::Parts<E> exclude_;
  // The objective whose items the set holds; not owned: it outlives every set made of it.
  const DiffSubmodularObjective<E>* obj_ = nullptr;
};

// The members the gains read (E::kGainMembers).
template <lattice::Edition E>
std::span<const int> GainMembers() {
  return E::kGainMembers;
}

}  // namespace objective
