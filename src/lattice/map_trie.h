// Map trie: a search node with up to 64 candidate features (see trie_storage_ops.h for how
// a trie indexes records and its invariants). Keys up to 0xFFFF live in a 16-bit storage
// (ArrayTrieStorage, array_trie.h: a dense array indexed by key), longer keys in a 64-bit
// storage (MapTrieStorage: a hash map). Bucket i < 16 is S16's bucket i, bucket i >= 16 is
// S64's bucket i - 16; a key always lives in the storage of its bucket.
//
// Thread-safety: as every trie (trie_storage_ops.h).
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "lattice/array_trie.h"
#include "lattice/conditional_dataset.h"
#include "lattice/record_keys.h"
#include "lattice/trie_storage_ops.h"
#include "lattice/weights.h"

namespace lattice {

template <Edition E>
class MapTrie;
template <Edition E>
using MapTriePtr = std::shared_ptr<MapTrie<E>>;

// A 64-bit key's weight entry; the weights and the version share one map entry so that a
// sweep step hashes once.
template <Edition E>
struct MapTrieNode {
  SumWeights32<E> weights;
  uint8_t version = 0;
};
template <Edition E>
using MapTrieTree = absl::flat_hash_map<uint64_t, MapTrieNode<E>>;

template <Edition E>
struct MapTrieBuffers {
  MapTrieTree<E> tree;
  std::vector<TrieBucket64<E>> buckets;  // entry j is bucket 16 + j
  std::vector<uint64_t> pos_leaves;      // F1 edition only
};

// A view of the first d buckets of shared 64-bit buffers (see ArrayTrieStorage).
template <Edition E>
class MapTrieStorage : public TrieStorageOps<E, MapTrieStorage<E>, uint64_t> {
 public:
  MapTrieStorage() = default;
  // Fresh storage of d buckets, the map presized to hold `presize` keys.
  static MapTrieStorage<E> New(int d, size_t presize, size_t pos_leaves_capacity = 0);

  int NumBuckets() const { return d_; }
  const MapTrieTree<E>& Tree() const { return buf_->tree; }
  std::span<const TrieBucket64<E>> Buckets() const { return {buf_->buckets.data(), size_t(d_)}; }
  std::span<TrieBucket64<E>> Buckets() { return {buf_->buckets.data(), size_t(d_)}; }
  const std::vector<uint64_t>& PosLeaves() const { return buf_->pos_leaves; }
  std::vector<uint64_t>& PosLeaves() { return buf_->pos_leaves; }

  MapTrieStorage<E> Cut(int d) const { return MapTrieStorage<E>(buf_, d); }

  TrieSlot<E> At(uint64_t key) {
    MapTrieNode<E>& n = buf_->tree[key];
    return {n.weights, n.version};
  }
  TrieBucket64<E>& BucketOf(uint64_t key) { return buf_->buckets[TrieBucketIdx64(key) - 16]; }
  // Zero weights for a key without an entry.
  SumWeights32<E> WeightsOf(uint64_t key) const;

  // Buckets and PosLeaves emptied (storage kept). Versions stay: a stale entry never carries
  // the version of a later sweep that reaches it.
  void ResetForReuse();

 private:
  MapTrieStorage(std::shared_ptr<MapTrieBuffers<E>> buf, int d) : buf_(std::move(buf)), d_(d) {}

  std::shared_ptr<MapTrieBuffers<E>> buf_;
  int d_ = 0;
};

template <Edition E>
struct MixedTrieStorage {
  ArrayTrieStorage<E> s16;
  MapTrieStorage<E> s64;

  int NumOfBuckets() const { return s16.NumBuckets() + s64.NumBuckets(); }
  // The Weights of bucket i of either storage.
  const SumWeights32<E>& WeightsOfBucket(int i) const;

  // Prefix weights over both storages, from the last bucket down (see
  // ArrayTrieStorage::SweepB2T); a 64-bit key's parent may be a 16-bit key.
  void SweepB2T(uint8_t version);
  // Records the child of parent's bucket b as this storage's leaves and sweeps.
  void BuildChild(const MixedTrieStorage<E>& parent, int b);
};

struct MapTrieCondition {
  int suffix = 0;  // the bucket b to step into
  bool reuse = false;
};

template <Edition E>
class MapTrie : private MixedTrieStorage<E>, public std::enable_shared_from_this<MapTrie<E>> {
 public:
  using MixedTrieStorage<E>::NumOfBuckets, MixedTrieStorage<E>::WeightsOfBucket;

  MapTrie() = default;
  explicit MapTrie(MixedTrieStorage<E> storage) : MixedTrieStorage<E>(std::move(storage)) {}

  // The dataset whose candidate feature i is key bit i.
  const DatasetPtr<E>& root() const { return root_; }
  // The root's feature indices conditioned on so far, in order.
  const std::vector<int>& prefix() const { return prefix_; }
  // The weights of the records this node covers.
  const SumWeights32<E>& sum_weights() const { return sum_weights_; }
  // The storages of the keys up to 0xFFFF (buckets 0 to 15) and of the longer keys.
  const ArrayTrieStorage<E>& storage16() const { return s16; }
  const MapTrieStorage<E>& storage64() const { return s64; }

  // The child for bucket cond.suffix, over the features below it. With Reuse the child takes
  // over this trie's storage: afterwards this trie is valid only for its buckets Suffix and
  // above, and must not be conditioned on a lower bucket again.
  MapTriePtr<E> Conditioned(const MapTrieCondition& cond) const;
  // The node's records: Root conditioned on Prefix, children above pbound (Jaccard order).
  DatasetPtr<E> ToDataset(double pbound) const;
  int NumChild() const { return NumOfBuckets(); }
  // The feature id of bucket idx.
  int LookUpItem(int idx) const { return root_->feature_ids()[idx]; }
  // Number of buckets that pass the support bound pbound (ExceedsSupportBound).
  int NumChildAfterPruning(double pbound) const;

  // The trie as an array trie; it must have at most 16 buckets. A shallow copy shares this
  // trie's 16-bit storage; a deep one copies it. (Defined with the array trie.)
  ArrayTriePtr<E> CopyToArrayTrie(bool shallow) const;
  // The trie restricted to its buckets that pass the support bound pbound, renumbered in
  // ascending order; aborts (a broken invariant) when more than 16 pass. (Defined with the
  // array trie.)
  ArrayTriePtr<E> ProjectAsArrayTrie(double pbound) const;

 private:
  template <Edition F>
  friend MapTriePtr<F> MakeMapTrie(const DatasetPtr<F>& ds);
  using MixedTrieStorage<E>::s16, MixedTrieStorage<E>::s64;

  MixedTrieStorage<E> FreshCondition(int b) const;
  MixedTrieStorage<E> ReusedCondition(int b) const;

  DatasetPtr<E> root_;
  std::vector<int> prefix_;
  SumWeights32<E> sum_weights_;
};

// The map trie over ds's candidate features; aborts (a broken invariant) when there are
// more than 64.
template <Edition E>
MapTriePtr<E> MakeMapTrie(const DatasetPtr<E>& ds);

}  // namespace lattice
