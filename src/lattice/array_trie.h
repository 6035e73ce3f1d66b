// Array trie: the last and fastest form of a search node, with at most 16 candidate
// features, so every record key fits 16 bits and the whole prefix tree is one dense array of
// 2^d weight entries (see map_trie.h for the storage and its invariants; NumChild is the
// number of buckets).
//
// Stepping into a child rebuilds its prefix weights from one bucket. When many children of
// the new node are hopeless, the node is reordered: hopeless children are dropped, the rest
// renumbered by descending child score and the keys compacted, so deeper steps work on
// smaller arrays. Feature numbers therefore translate back to their origin: through
// ParentIdx to the trie it was reordered from, through MapTrieIdx to the buckets of the map
// trie it was projected from, and finally to Root's candidate feature indices.
//
// Thread-safety as for the map trie: read-only once built; conditioning with reuse (and a
// reordering under it) overwrites the parent's storage and is only requested within one
// thread's depth-first walk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "lattice/map_trie.h"
#include "lattice/weights.h"

namespace lattice {

template <Edition E>
struct ArrayTrieCondition {
  int suffix = 0;  // the bucket b to step into
  bool reuse = false;
  int reorder_gap = 8;            // reorder once this many children are hopeless
  double pos_supp_bound = 0;      // children must pass it (ExceedsSupportBound)
  ChildScoreFunc<E> child_score;  // orders the kept children of a reordering, higher first
};

template <Edition E>
class ArrayTrie : public ArrayTrieStorage<E>, public std::enable_shared_from_this<ArrayTrie<E>> {
 public:
  using ArrayTrieStorage<E>::NumBuckets, ArrayTrieStorage<E>::Tree, ArrayTrieStorage<E>::Versions,
      ArrayTrieStorage<E>::Buckets, ArrayTrieStorage<E>::PosLeaves, ArrayTrieStorage<E>::Cut;

  explicit ArrayTrie(ArrayTrieStorage<E> storage) : ArrayTrieStorage<E>(std::move(storage)) {}

  // The dataset the numbers refer to (through Parent); absent for a projected trie.
  DatasetPtr<E> root;
  // For a projected trie: the map trie, and per feature j its bucket index there.
  std::shared_ptr<const lattice::MapTrie<E>> map_trie;
  std::array<uint8_t, 16> map_trie_idx{};
  // For a reordered trie: the trie it was reordered from, and per feature j its number there.
  std::shared_ptr<const ArrayTrie<E>> parent;
  std::array<uint8_t, 16> parent_idx{};
  // The numbers (this trie's own) conditioned on since the last reordering, in order.
  std::vector<int> prefix;
  SumWeights32<E> sum_weights;  // the records covered by this node

  int NumChild() const { return NumBuckets(); }

  // The child for bucket cond.suffix, reordered when at least cond.reorder_gap of its
  // children fail the support bound (or none passes). With Reuse the child takes over this
  // trie's storage: afterwards this trie is valid only for its buckets Suffix and above.
  ArrayTriePtr<E> Conditioned(const ArrayTrieCondition<E>& cond) const;
  // The feature id of bucket idx.
  int LookUpItem(int idx) const;
  // The node's records: the origin dataset conditioned on this node's itemset, children
  // above pbound (Jaccard order).
  DatasetPtr<E> ToDataset(double pbound) const;

 private:
  ArrayTrieStorage<E> NewCond(int b) const;
  ArrayTrieStorage<E> ReusedCond(int b) const;
  ArrayTriePtr<E> ReorderCond(const ArrayTrieCondition<E>& cond, ArrayTrieStorage<E> s) const;
  void Reorder(ArrayTrieStorage<E>& s, const ArrayTrieCondition<E>& cond, int m,
               const std::array<uint8_t, 16>& order) const;
};

// The array trie over ds's candidate features; aborts (a broken invariant) when there
// are more than 16.
template <Edition E>
ArrayTriePtr<E> NewArrayTrie(const DatasetPtr<E>& ds);

}  // namespace lattice
