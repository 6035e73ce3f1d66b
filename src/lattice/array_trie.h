// Array trie: the last and fastest form of a search node, with at most 16 candidate
// features, so every record key fits 16 bits and the whole prefix tree is one dense array of
// 2^d weight entries (see trie_storage_ops.h for the invariants of a trie; NumChild is the
// number of buckets). Its storage also holds a map trie's short keys.
//
// Stepping into a child rebuilds its prefix weights from one bucket. When many children of
// the new node are hopeless, the node is reordered: hopeless children are dropped, the rest
// renumbered by descending child score and the keys compacted, so deeper steps work on
// smaller arrays. Feature numbers therefore translate back to their origin: through
// parent_idx to the trie it was reordered from, through map_trie_idx to the buckets of the map
// trie it was projected from, and finally to Root's candidate feature indices.
//
// Thread-safety as for the map trie: read-only once built; conditioning with reuse (and a
// reordering under it) overwrites the parent's storage and is only requested within one
// thread's depth-first walk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "lattice/record_keys.h"
#include "lattice/trie_storage_ops.h"
#include "lattice/weights.h"

namespace lattice {

template <Edition E>
class ArrayTrie;
template <Edition E>
using ArrayTriePtr = std::shared_ptr<ArrayTrie<E>>;
template <Edition E>
class MapTrie;  // map_trie.h

// The arrays behind a 16-bit storage.
template <Edition E>
struct ArrayTrieBuffers {
  std::vector<SumWeights32<E>> tree;  // indexed by key
  std::vector<uint8_t> versions;      // indexed by key
  std::vector<TrieBucket16<E>> buckets;
  std::vector<uint16_t> pos_leaves;  // F1 edition only
};

// A view of the first d buckets and 2^d tree and version entries of shared buffers. Like a
// span, copying a view shares the buffers; Cut makes a writable view of the same buffers,
// which is how a child conditioned with reuse takes over its parent's storage.
template <Edition E>
class ArrayTrieStorage : public TrieStorageOps<E, ArrayTrieStorage<E>, uint16_t> {
 public:
  ArrayTrieStorage() = default;
  // Fresh zeroed storage of d buckets (key lists preallocated) and 2^d entries.
  static ArrayTrieStorage<E> New(int d, size_t pos_leaves_capacity = 0);

  int NumBuckets() const { return d_; }
  std::span<const SumWeights32<E>> Tree() const { return {buf_->tree.data(), size_t{1} << d_}; }
  std::span<SumWeights32<E>> Tree() { return {buf_->tree.data(), size_t{1} << d_}; }
  std::span<const uint8_t> Versions() const { return {buf_->versions.data(), size_t{1} << d_}; }
  std::span<uint8_t> Versions() { return {buf_->versions.data(), size_t{1} << d_}; }
  std::span<const TrieBucket16<E>> Buckets() const { return {buf_->buckets.data(), size_t(d_)}; }
  std::span<TrieBucket16<E>> Buckets() { return {buf_->buckets.data(), size_t(d_)}; }
  // F1 edition: the leaf keys whose Pos weight is above 0.
  const std::vector<uint16_t>& PosLeaves() const { return buf_->pos_leaves; }
  std::vector<uint16_t>& PosLeaves() { return buf_->pos_leaves; }

  // A writable view of the first d buckets of the same buffers.
  ArrayTrieStorage<E> Cut(int d) const { return ArrayTrieStorage<E>(buf_, d); }
  // New buffers holding a copy of this view (tree, versions, buckets, PosLeaves).
  ArrayTrieStorage<E> DeepCopy() const;

  TrieSlot<E> At(uint16_t key) { return {buf_->tree[key], buf_->versions[key]}; }
  TrieBucket16<E>& BucketOf(uint16_t key) { return buf_->buckets[TrieBucketIdx16(key)]; }
  SumWeights32<E> WeightsOf(uint16_t key) const { return buf_->tree[key]; }

  // Prepares the view's buffers to hold a new node: versions 0, buckets and PosLeaves empty
  // (their storage kept).
  void ResetForReuse();
  // Records the child of parent's bucket b as the leaves of this storage: every key of that
  // bucket without bit b, with its weights (a key left without bits has no entry).
  void SetChildLeaves(const ArrayTrieStorage<E>& parent, int b, uint8_t version);
  // Completes prefix weights: from the last bucket down to 1, adds every key's weights into
  // its parent (AddToParent). Keys appended meanwhile go to lower buckets.
  void SweepB2T(uint8_t version);

 private:
  ArrayTrieStorage(std::shared_ptr<ArrayTrieBuffers<E>> buf, int d) : buf_(std::move(buf)), d_(d) {}

  std::shared_ptr<ArrayTrieBuffers<E>> buf_;
  int d_ = 0;
};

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

  // For a projected trie, per feature j its bucket index in the map trie it was projected
  // from.
  const std::array<uint8_t, 16>& map_trie_idx() const { return map_trie_idx_; }
  // For a reordered trie, the trie it was reordered from (else null), and per feature j its
  // number there.
  const std::shared_ptr<const ArrayTrie<E>>& parent() const { return parent_; }
  const std::array<uint8_t, 16>& parent_idx() const { return parent_idx_; }
  // The numbers (this trie's own) conditioned on since the last reordering, in order.
  const std::vector<int>& prefix() const { return prefix_; }
  // The weights of the records this node covers.
  const SumWeights32<E>& sum_weights() const { return sum_weights_; }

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
  template <Edition F>
  friend ArrayTriePtr<F> MakeArrayTrie(const DatasetPtr<F>& ds);
  // A map trie copies or projects itself into array tries (CopyToArrayTrie,
  // ProjectAsArrayTrie).
  friend class MapTrie<E>;

  ArrayTrieStorage<E> FreshCondition(int b) const;
  ArrayTrieStorage<E> ReusedCondition(int b) const;
  ArrayTriePtr<E> ReorderCondition(const ArrayTrieCondition<E>& cond, ArrayTrieStorage<E> s) const;
  void Reorder(ArrayTrieStorage<E>& s, const ArrayTrieCondition<E>& cond, int m,
               const std::array<uint8_t, 16>& order) const;

  // The dataset the numbers refer to (through parent_); absent for a projected trie.
  DatasetPtr<E> root_;
  // For a projected trie: the map trie, and per feature j its bucket index there.
  std::shared_ptr<const lattice::MapTrie<E>> map_trie_;
  std::array<uint8_t, 16> map_trie_idx_{};
  // For a reordered trie: the trie it was reordered from, and per feature j its number there.
  std::shared_ptr<const ArrayTrie<E>> parent_;
  std::array<uint8_t, 16> parent_idx_{};
  std::vector<int> prefix_;
  SumWeights32<E> sum_weights_;
};

// The array trie over ds's candidate features; aborts (a broken invariant) when there
// are more than 16.
template <Edition E>
ArrayTriePtr<E> MakeArrayTrie(const DatasetPtr<E>& ds);

}  // namespace lattice
