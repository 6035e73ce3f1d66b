#include "lattice/map_trie.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/log.h"

namespace lattice {

bool ExceedsSupportBound(const SumWeights32& w, double bound) {
  if constexpr (base::kF1) {
    const double score = std::log(std::max(0.1, static_cast<double>(w.Pos))) -
                         std::log(std::max(0.1, static_cast<double>(w.Pox)));
    return static_cast<float>(score) > static_cast<float>(bound);
  } else {
    return w.Pos > static_cast<float>(bound);
  }
}

ArrayTrieStorage ArrayTrieStorage::New(int d, size_t posLeavesCapacity) {
  auto buf = std::make_shared<ArrayTrieBuffers>();
  const size_t entries = size_t{1} << d;
  buf->Tree.resize(entries);
  buf->Versions.resize(entries);
  buf->Buckets.reserve(d);
  for (int i = 0; i < d; ++i) buf->Buckets.push_back(NewTrieBucket16(i));
  buf->PosLeaves.reserve(posLeavesCapacity);
  return ArrayTrieStorage(std::move(buf), d);
}

ArrayTrieStorage ArrayTrieStorage::DeepCopy() const {
  auto buf = std::make_shared<ArrayTrieBuffers>();
  buf->Tree.assign(Tree().begin(), Tree().end());
  buf->Versions.assign(Versions().begin(), Versions().end());
  buf->Buckets.assign(Buckets().begin(), Buckets().end());
  buf->PosLeaves = PosLeaves();
  return ArrayTrieStorage(std::move(buf), d_);
}

void ArrayTrieStorage::ResetForReuse() {
  std::ranges::fill(Versions(), uint8_t{0});
  for (TrieBucket16& bucket : Buckets()) bucket.Reset();
  PosLeaves().clear();
}

void ArrayTrieStorage::SetChildLeaves(const ArrayTrieStorage& parent, int b, uint8_t version) {
  // With reuse, parent and this view share buffers: bucket b and the entries at or above
  // 2^b are read, only entries below 2^b and buckets below b are written.
  const uint16_t bit = static_cast<uint16_t>(1u << b);
  const std::span<const SumWeights32> tree = parent.Tree();
  for (uint16_t key : parent.Buckets()[b].Records) {
    const uint16_t leaf = key ^ bit;
    if (leaf != 0) SetLeaf(leaf, tree[key], version);
  }
}

void ArrayTrieStorage::SweepB2T(uint8_t version) {
  for (int i = d_ - 1; i >= 1; --i) {
    for (uint16_t key : buf_->Buckets[i].Records) {
      if (std::has_single_bit(key)) continue;
      AddToParent(TrieParentNode16(key), buf_->Tree[key], version);
    }
  }
}

MapTrieStorage MapTrieStorage::New(int d, size_t presize, size_t posLeavesCapacity) {
  auto buf = std::make_shared<MapTrieBuffers>();
  buf->Tree.reserve(presize);
  buf->Buckets.reserve(d);
  for (int i = 0; i < d; ++i) buf->Buckets.push_back(NewTrieBucket64());
  buf->PosLeaves.reserve(posLeavesCapacity);
  return MapTrieStorage(std::move(buf), d);
}

SumWeights32 MapTrieStorage::WeightsOf(uint64_t key) const {
  const auto it = buf_->Tree.find(key);
  return it == buf_->Tree.end() ? SumWeights32{} : it->second.Weights;
}

void MapTrieStorage::ResetForReuse() {
  for (TrieBucket64& bucket : Buckets()) bucket.Reset();
  PosLeaves().clear();
}

const SumWeights32& MixedTrieStorage::WeightsOfBucket(int i) const {
  return i < 16 ? S16.Buckets()[i].Weights : S64.Buckets()[i - 16].Weights;
}

void MixedTrieStorage::SweepB2T(uint8_t version) {
  std::span<TrieBucket64> buckets = S64.Buckets();
  for (int j = S64.NumBuckets() - 1; j >= 0; --j) {
    for (uint64_t key : buckets[j].Records) {
      if (std::has_single_bit(key)) continue;
      // A copy: adding the parent may rehash the map.
      const SumWeights32 c = S64.WeightsOf(key);
      const uint64_t parent = TrieParentNode64(key);
      if (parent > 0xFFFF) {
        S64.AddToParent(parent, c, version);
      } else {
        S16.AddToParent(static_cast<uint16_t>(parent), c, version);
      }
    }
  }
  S16.SweepB2T(version);
}

void MixedTrieStorage::BuildChild(const MixedTrieStorage& parent, int b) {
  const uint8_t version = static_cast<uint8_t>(b + 1);
  if (b < 16) {
    S16.SetChildLeaves(parent.S16, b, version);
  } else {
    const uint64_t bit = uint64_t{1} << b;
    for (uint64_t key : parent.S64.Buckets()[b - 16].Records) {
      const uint64_t leaf = key ^ bit;
      if (leaf == 0) continue;
      const SumWeights32 c = parent.S64.WeightsOf(key);
      if (leaf > 0xFFFF) {
        S64.SetLeaf(leaf, c, version);
      } else {
        S16.SetLeaf(static_cast<uint16_t>(leaf), c, version);
      }
    }
  }
  SweepB2T(version);
}

MapTriePtr MapTrie::Conditioned(const MapTrieCondition& cond) const {
  const int b = cond.Suffix;
  auto child = std::make_shared<MapTrie>();
  static_cast<MixedTrieStorage&>(*child) = cond.Reuse ? ReusedCond(b) : NewCond(b);
  child->Root = Root;
  child->Prefix.reserve(Prefix.size() + 1);
  child->Prefix = Prefix;
  child->Prefix.push_back(b);
  child->SumWeights = WeightsOfBucket(b);
  return child;
}

MixedTrieStorage MapTrie::NewCond(int b) const {
  const size_t topKeys =
      b < 16 ? S16.Buckets()[b].Records.size() : S64.Buckets()[b - 16].Records.size();
  MixedTrieStorage child;
  child.S16 = ArrayTrieStorage::New(std::min(b, 16), base::kF1 ? exp2b(std::min(b + 1, 16), 6) : 0);
  child.S64 = MapTrieStorage::New(std::max(b - 16, 0), b > 16 ? 2 * topKeys : 0,
                                  base::kF1 && b >= 16 ? topKeys : 0);
  child.BuildChild(*this, b);
  return child;
}

MixedTrieStorage MapTrie::ReusedCond(int b) const {
  MixedTrieStorage child{S16.Cut(std::min(b, 16)), S64.Cut(std::max(b - 16, 0))};
  child.S16.ResetForReuse();
  child.S64.ResetForReuse();
  child.BuildChild(*this, b);
  return child;
}

DatasetPtr MapTrie::ToDataset(double pbound) const {
  DatasetCondition cond;
  cond.SuffixIndices = Prefix;
  cond.PosSuppBound = pbound;
  return Root->Conditioned(&cond);
}

int MapTrie::NumChildAfterPruning(double pbound) const {
  int count = 0;
  for (int i = 0; i < NumChild(); ++i) count += ExceedsSupportBound(WeightsOfBucket(i), pbound);
  return count;
}

MapTriePtr NewMapTrie(const DatasetPtr& ds) {
  const int n = ds->NumChild();
  if (n > 64) base::InvariantBroken("Number of features should be <= 64.");

  const RecordKeys64 keys = RecordKeysOf<uint64_t>(*ds);
  const int d16 = std::min(n, 16);
  auto t = std::make_shared<MapTrie>();
  t->S16 = ArrayTrieStorage::New(d16, base::kF1 ? exp2b(d16, 6) : 0);
  t->S64 = MapTrieStorage::New(std::max(n - 16, 0), n > 16 ? ds->TotalCardinality() : 0,
                               base::kF1 && n >= 16 ? ds->Parts.Pos->Cardinality() : 0);
  const uint8_t version = static_cast<uint8_t>(n + 1);
  AddLeafWeights(*ds, keys, [&](uint64_t key) -> SumWeights32& {
    return key <= 0xFFFF ? t->S16.LeafAt(static_cast<uint16_t>(key), version)
                         : t->S64.LeafAt(key, version);
  });
  t->S16.FinishLeaves();
  t->S64.FinishLeaves();
  t->Root = ds;
  t->SumWeights = ds->SumWeights.To32();
  t->SweepB2T(version);
  return t;
}

}  // namespace lattice
