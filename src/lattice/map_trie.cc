/*
 * Builds prefix-weight tries over bit-packed records and steps from a trie to the child for one
 * bucket. Keys enter the 16-bit or 64-bit storage as leaves, chosen by value; a sweep from the
 * highest bucket down then adds each key's weights to its parent. A child's leaves are the keys of
 * bucket b with bit b cleared, so bucket numbers keep their meaning at every depth.
 */
#include "lattice/map_trie.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/log.h"
#include "lattice/trie_leaves.h"

namespace lattice {

template <Edition E>
MapTrieStorage<E> MapTrieStorage<E>::New(int d, size_t presize, size_t pos_leaves_capacity) {
  auto buf = std::make_shared<MapTrieBuffers<E>>();
  buf->tree.reserve(presize);
  buf->buckets.reserve(d);
  for (int i = 0; i < d; ++i) buf->buckets.push_back(MakeTrieBucket64<E>());
  buf->pos_leaves.reserve(pos_leaves_capacity);
  return MapTrieStorage<E>(std::move(buf), d);
}

template <Edition E>
SumWeights32<E> MapTrieStorage<E>::WeightsOf(uint64_t key) const {
  const auto it = buf_->tree.find(key);
  return it == buf_->tree.end() ? SumWeights32<E>{} : it->second.weights;
}

template <Edition E>
void MapTrieStorage<E>::ResetForReuse() {
  for (TrieBucket64<E>& bucket : Buckets()) bucket.Reset();
  PosLeaves().clear();
}

template <Edition E>
const SumWeights32<E>& MixedTrieStorage<E>::WeightsOfBucket(int i) const {
  return i < 16 ? s16.Buckets()[i].weights : s64.Buckets()[i - 16].weights;
}

template <Edition E>
void MixedTrieStorage<E>::SweepB2T(uint8_t version) {
  std::span<TrieBucket64<E>> buckets = s64.Buckets();
  // A parent lies in a lower bucket, so descending order completes a key's weights before they are
  // passed on. Key 2^18 + 2^17 + 5 (j = 2) adds to 2^17 + 5 (j = 1), which adds to 5 in s16.
  for (int j = s64.NumBuckets() - 1; j >= 0; --j) {
    for (uint64_t key : buckets[j].records) {
      // Its parent would be 0, which no bucket can hold.
      if (std::has_single_bit(key)) continue;
      // A copy: adding the parent may rehash the map.
      const SumWeights32<E> c = s64.WeightsOf(key);
      const uint64_t parent = TrieParentNode64(key);
      if (parent > 0xFFFF) {
        s64.AddToParent(parent, c, version);
      } else {
        s16.AddToParent(static_cast<uint16_t>(parent), c, version);
      }
    }
  }
  // Runs last, since 64-bit keys may have added weights to 16-bit parents.
  s16.SweepB2T(version);
}

template <Edition E>
void MixedTrieStorage<E>::BuildChild(const MixedTrieStorage<E>& parent, int b) {
  // One more than the child's bucket count: at least 1, so it differs from a new map entry's 0,
  // and below the version its parent was built with.
  const uint8_t version = static_cast<uint8_t>(b + 1);
  if (b < 16) {
    s16.SetChildLeaves(parent.s16, b, version);
  } else {
    const uint64_t bit = uint64_t{1} << b;
    for (uint64_t key : parent.s64.Buckets()[b - 16].records) {
      // With b = 20, key 2^20 + 2^17 gives leaf 2^17 for s64, and 2^20 + 8 gives leaf 8 for s16.
      const uint64_t leaf = key ^ bit;
      // No feature below b is set; these records count in the bucket's weights but get no key in
      // the child.
      if (leaf == 0) continue;
      const SumWeights32<E> c = parent.s64.WeightsOf(key);
      if (leaf > 0xFFFF) {
        s64.SetLeaf(leaf, c, version);
      } else {
        s16.SetLeaf(static_cast<uint16_t>(leaf), c, version);
      }
    }
  }
  SweepB2T(version);
}

template <Edition E>
MapTriePtr<E> MapTrie<E>::Conditioned(const MapTrieCondition& cond) const {
  const int b = cond.suffix;
  auto child = std::make_shared<MapTrie<E>>(cond.reuse ? ReusedCondition(b) : FreshCondition(b));
  child->root_ = root_;
  child->prefix_.reserve(prefix_.size() + 1);
  child->prefix_ = prefix_;
  child->prefix_.push_back(b);
  child->sum_weights_ = WeightsOfBucket(b);
  return child;
}

template <Edition E>
MixedTrieStorage<E> MapTrie<E>::FreshCondition(int b) const {
  const size_t top_keys =
      b < 16 ? s16.Buckets()[b].records.size() : s64.Buckets()[b - 16].records.size();
  MixedTrieStorage<E> child;
  child.s16 = ArrayTrieStorage<E>::New(std::min(b, 16),
                                       E::kListsPositiveLeaves ? Exp2b(std::min(b + 1, 16), 6) : 0);
  child.s64 = MapTrieStorage<E>::New(std::max(b - 16, 0), b > 16 ? 2 * top_keys : 0,
                                     E::kListsPositiveLeaves && b >= 16 ? top_keys : 0);
  child.BuildChild(*this, b);
  return child;
}

template <Edition E>
MixedTrieStorage<E> MapTrie<E>::ReusedCondition(int b) const {
  // For b = 20 the cut keeps all 16 buckets of s16 and buckets 16 to 19 of s64. Bucket 20 stays
  // outside, so the resets below spare the keys that BuildChild reads.
  MixedTrieStorage<E> child{s16.Cut(std::min(b, 16)), s64.Cut(std::max(b - 16, 0))};
  child.s16.ResetForReuse();
  child.s64.ResetForReuse();
  child.BuildChild(*this, b);
  return child;
}

// The trie keeps summed weights, not record sets, so the records are derived again from the root.
template <Edition E>
DatasetPtr<E> MapTrie<E>::ToDataset(double pbound) const {
  DatasetCondition<E> cond;
  cond.suffix_indices = prefix_;
  cond.pos_supp_bound = pbound;
  return root_->Conditioned(&cond);
}

template <Edition E>
int MapTrie<E>::NumChildAfterPruning(double pbound) const {
  int count = 0;
  for (int i = 0; i < NumChild(); ++i) count += ExceedsSupportBound(WeightsOfBucket(i), pbound);
  return count;
}

template <Edition E>
MapTriePtr<E> MakeMapTrie(const DatasetPtr<E>& ds) {
  const int n = ds->NumChild();
  if (n > 64) base::InvariantBroken("Number of features should be <= 64.");

  const RecordKeys64 keys = RecordKeysOf<uint64_t>(*ds);
  const int d16 = std::min(n, 16);
  auto t = std::make_shared<MapTrie<E>>();
  t->s16 = ArrayTrieStorage<E>::New(d16, E::kListsPositiveLeaves ? Exp2b(d16, 6) : 0);
  t->s64 =
      MapTrieStorage<E>::New(std::max(n - 16, 0), n > 16 ? ds->TotalCardinality() : 0,
                             E::kListsPositiveLeaves && n >= 16 ? ds->parts().pos->Cardinality() : 0);
  const uint8_t version = static_cast<uint8_t>(n + 1);
  AddLeafWeights(*ds, keys, [&](uint64_t key) -> SumWeights32<E>& {
    return key <= 0xFFFF ? t->s16.LeafAt(static_cast<uint16_t>(key), version)
                         : t->s64.LeafAt(key, version);
  });
  t->s16.FinishLeaves();
  t->s64.FinishLeaves();
  t->root_ = ds;
  // Taken from the dataset because a record counts in the bucket of each feature it carries, so
  // summing the buckets would repeat it.
  t->sum_weights_ = ds->sum_weights().To32();
  t->SweepB2T(version);
  return t;
}

#define INSTANTIATE(E)                 \
  template class MapTrieStorage<E>;    \
  template struct MixedTrieStorage<E>; \
  template class MapTrie<E>;           \
  template MapTriePtr<E> MakeMapTrie(const DatasetPtr<E>& ds);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
