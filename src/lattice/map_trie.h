// Map trie: a search node with up to 64 candidate features, indexed by record keys (see
// record_keys.h) instead of bitmaps. Records with equal keys share one weight entry, and the
// weights of every key prefix are summed once, so stepping into a child only touches the
// keys that carry the child's feature.
//
// Storage. Keys up to 0xFFFF live in a 16-bit storage (ArrayTrieStorage: a dense array
// indexed by key), longer keys in a 64-bit storage (MapTrieStorage: a hash map). Bucket
// i < 16 is S16's bucket i, bucket i >= 16 is S64's bucket i - 16; a key always lives in the
// storage of its bucket. Invariants of a node over d features:
//   - every key is non-zero and below 2^d; every prefix of a record's key (highest bits
//     removed one at a time) is listed exactly once, in the bucket of its highest bit;
//   - the weight entry of key k sums the records whose key restricted to bits 0 .. highest
//     bit of k equals k; a bucket's Weights sum the records that carry its feature;
//   - a record's weight goes to the member of its type code (F1 edition: see AddLeafWeights).
// Versions stamp the keys recorded by the current build or sweep: a trie over n features is
// built with version n + 1, a child conditioned on bucket b is swept with version b + 1.
//
// Storages are views of shared buffers (the storage classes below): a child conditioned
// with reuse, and a shallow array-trie copy, view the buffers of their source.
//
// Thread-safety: a trie is read-only once built and may be read by many threads; conditioning
// without reuse only reads the parent. Conditioning with reuse overwrites the parent's storage
// below the child's bucket and is only allowed within one thread's depth-first walk, which
// takes a node's children in ascending order and finishes each child before the next.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "lattice/record_keys.h"
#include "lattice/weights.h"

namespace lattice {

template <Edition E>
class MapTrie;
template <Edition E>
class ArrayTrie;
template <Edition E>
using MapTriePtr = std::shared_ptr<MapTrie<E>>;
template <Edition E>
using ArrayTriePtr = std::shared_ptr<ArrayTrie<E>>;

// Whether a child with weights w passes a support bound, compared in float32: its Pos weight
// (F1 edition: log(max(0.1, Pos)) - log(max(0.1, Pox)), computed in float64) is greater
// than the bound.
template <Edition E>
bool ExceedsSupportBound(const SumWeights32<E>& w, double bound);

// A key's weight entry and the version of the build or sweep that last recorded it.
template <Edition E>
struct TrieSlot {
  SumWeights32<E>& weights;
  uint8_t& version;
};

// The building steps shared by both storages; Derived provides At(key), BucketOf(key),
// WeightsOf(key), Buckets() and PosLeaves().
template <Edition E, typename Derived, typename Key>
class TrieStorageOps {
 public:
  // Records a leaf key with weights w: its entry and version, its bucket, and (F1 edition)
  // PosLeaves when its Pos weight is above 0. The key must not carry the version yet.
  void SetLeaf(Key key, const SumWeights32<E>& w, uint8_t version) {
    TrieSlot<E> s = Self().At(key);
    s.weights = w;
    s.version = version;
    Self().BucketOf(key).Append(key, w);
    if constexpr (E::kListsPositiveLeaves) {
      if (w.pos > 0) Self().PosLeaves().push_back(key);
    }
  }

  // The weight entry of a leaf key while records are added to it: the first time the key is
  // met in this version it starts from zero and is listed in its bucket. FinishLeaves adds
  // the final weights to the buckets.
  SumWeights32<E>& LeafAt(Key key, uint8_t version) {
    TrieSlot<E> s = Self().At(key);
    if (s.version != version) {
      s.version = version;
      s.weights = {};
      Self().BucketOf(key).records.push_back(key);
    }
    return s.weights;
  }

  // Adds every listed key's weights to its bucket; F1 edition: lists the keys whose Pos
  // weight is above 0 in PosLeaves.
  void FinishLeaves() {
    for (auto& bucket : Self().Buckets()) {
      for (Key key : bucket.records) {
        const SumWeights32<E> w = Self().WeightsOf(key);
        bucket.weights.Add(w);
        if constexpr (E::kListsPositiveLeaves) {
          if (w.pos > 0) Self().PosLeaves().push_back(key);
        }
      }
    }
  }

  // One sweep step: child weights c go into parent key p. A p that does not carry the
  // version yet starts from zero (whatever an earlier, stale node left there) and is listed.
  void AddToParent(Key p, const SumWeights32<E>& c, uint8_t version) {
    TrieSlot<E> s = Self().At(p);
    const bool exist = s.version == version;
    if (exist) {
      s.weights.Add(c);
    } else {
      s.weights = c;
      s.version = version;
    }
    Self().BucketOf(p).AddWeightsAndAppendIfNot(exist, p, c);
  }

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
};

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
  static ArrayTrieStorage<E> New(int d, size_t posLeavesCapacity = 0);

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
  static MapTrieStorage<E> New(int d, size_t presize, size_t posLeavesCapacity = 0);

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
class MapTrie : public MixedTrieStorage<E>, public std::enable_shared_from_this<MapTrie<E>> {
 public:
  using MixedTrieStorage<E>::s16, MixedTrieStorage<E>::s64, MixedTrieStorage<E>::NumOfBuckets,
      MixedTrieStorage<E>::WeightsOfBucket;

  MapTrie() = default;
  explicit MapTrie(MixedTrieStorage<E> storage) : MixedTrieStorage<E>(std::move(storage)) {}

  DatasetPtr<E> root;           // key bit i is Root's candidate feature i
  std::vector<int> prefix;      // Root feature indices conditioned on so far, in order
  SumWeights32<E> sum_weights;  // the records covered by this node

  // The child for bucket cond.suffix, over the features below it. With Reuse the child takes
  // over this trie's storage: afterwards this trie is valid only for its buckets Suffix and
  // above, and must not be conditioned on a lower bucket again.
  MapTriePtr<E> Conditioned(const MapTrieCondition& cond) const;
  // The node's records: Root conditioned on Prefix, children above pbound (Jaccard order).
  DatasetPtr<E> ToDataset(double pbound) const;
  int NumChild() const { return NumOfBuckets(); }
  const SumWeights32<E>& WeightsOfBuckets(int i) const { return WeightsOfBucket(i); }
  // The feature id of bucket idx.
  int LookUpItem(int idx) const { return root->feature_ids[idx]; }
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
  MixedTrieStorage<E> NewCond(int b) const;
  MixedTrieStorage<E> ReusedCond(int b) const;
};

// The map trie over ds's candidate features; aborts (a broken invariant) when there are
// more than 64.
template <Edition E>
MapTriePtr<E> NewMapTrie(const DatasetPtr<E>& ds);

// The keys of ds's records over its candidate features, from every class of every feature.
template <typename Key, Edition E>
RecordKeys<Key> RecordKeysOf(const Dataset<E>& ds) {
  RecordKeys<Key> keys(RecordIds(ds.parts));
  for (int i = 0; i < ds.NumChild(); ++i) {
    for (int m : {kPos, kNeg, kPox, kNex}) {
      const base::BitmapPtr& bits = ds.features[i][m];
      if (!bits) continue;
      if constexpr (sizeof(Key) == 2) {
        Record16sOfBits(*bits, keys, i);
      } else {
        Record64sOfBits(*bits, keys, i);
      }
    }
  }
  return keys;
}

// The leaf weights of a trie build: every record with a key adds its weight to leafAt(key),
// the entry of its key, in the member of its type code. F1 edition: a positive (type 0 or 2)
// adds to Pos, a negative (1 or 3) to Neg, and the records covered by the rule set (ds's Pox
// and Nex) also add to Pox and Nex. Those carry every candidate feature (exclusion unites
// them into every feature), so their leaf lies below every node, and every node reports the
// same Pos, Neg, Pox and Nex as the dataset conditioned on the same itemset.
template <typename Key, Edition E, typename LeafAt>
void AddLeafWeights(const Dataset<E>& ds, const RecordKeys<Key>& keys, LeafAt leafAt) {
  for (size_t r = 0; r < keys.ids.size(); ++r) {
    if (keys.keys[r] == 0) continue;  // no candidate feature
    const uint8_t type = ds.TypeOf(keys.ids[r]);
    const int member =
        E::kTracksRuleSetCoverage ? (type % 2 == 0 ? int{kPos} : int{kNeg}) : int{type};
    leafAt(keys.keys[r])[member] += ds.WeightOf32(keys.ids[r]);
  }
  if constexpr (E::kTracksRuleSetCoverage) {
    for (int m : {kPox, kNex}) {
      if (!ds.parts[m]) continue;
      keys.ForEachRecordOf(*ds.parts[m], [&](size_t r) {
        if (keys.keys[r] != 0) leafAt(keys.keys[r])[m] += ds.WeightOf32(keys.ids[r]);
      });
    }
  }
}

}  // namespace lattice
