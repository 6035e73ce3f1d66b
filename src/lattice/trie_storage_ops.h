// What the storages of both tries share. A trie is indexed by record keys (see
// record_keys.h) instead of bitmaps: records with equal keys share one weight entry, and the
// weights of every key prefix are summed once, so stepping into a child only touches the
// keys that carry the child's feature. Invariants of a node over d features:
//   - every key is non-zero and below 2^d; every prefix of a record's key (highest bits
//     removed one at a time) is listed exactly once, in the bucket of its highest bit;
//   - the weight entry of key k sums the records whose key restricted to bits 0 .. highest
//     bit of k equals k; a bucket's Weights sum the records that carry its feature;
//   - a record's weight goes to the member of its type code (F1 edition: see AddLeafWeights
//     in trie_leaves.h).
// Versions stamp the keys recorded by the current build or sweep: a trie over n features is
// built with version n + 1, a child conditioned on bucket b is swept with version b + 1.
//
// Storages are views of shared buffers: a child conditioned with reuse, and a shallow
// array-trie copy, view the buffers of their source.
//
// Thread-safety: a trie is read-only once built and may be read by many threads; conditioning
// without reuse only reads the parent. Conditioning with reuse overwrites the parent's storage
// below the child's bucket and is only allowed within one thread's depth-first walk, which
// takes a node's children in ascending order and finishes each child before the next.
#pragma once

#include <cstdint>

#include "lattice/edition.h"
#include "lattice/weights.h"

namespace lattice {

// Whether a child with weights w passes a support bound, compared in float32: its Pos weight
// (F1 edition: log(max(0.1, Pos)) - log(max(0.1, Pox)), computed in float64) is greater
// than the bound.
template <Edition E>
bool ExceedsSupportBound(const SumWeights32<E>& w, double bound) {
  return static_cast<float>(E::SupportScore(w.pos, w.pox)) > static_cast<float>(bound);
}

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

}  // namespace lattice
