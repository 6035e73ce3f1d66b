#include "lattice/array_trie.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/log.h"
#include "base/scores.h"

namespace lattice {

namespace {

// Marks a key as met while the keys of a reordering or a projection are collected; no build
// or sweep uses it as its version (versions are at most 65).
constexpr uint8_t kMarked = 255;

// A child kept by a reordering and the score that ranks it.
struct FScore {
  double score;
  int idx;
};

// Records the child of parent's bucket b in s (leaves, then prefix weights).
void BuildChild(ArrayTrieStorage& s, const ArrayTrieStorage& parent, int b) {
  const uint8_t version = static_cast<uint8_t>(b + 1);
  s.SetChildLeaves(parent, b, version);
  s.SweepB2T(version);
}

}  // namespace

ArrayTriePtr NewArrayTrie(const DatasetPtr& ds) {
  const int n = ds->NumChild();
  if (n > 16) base::InvariantBroken("Number of features should be <= 16.");

  const RecordKeys16 keys = RecordKeysOf<uint16_t>(*ds);

  const size_t posLeaves =
      base::kF1 ? std::min<size_t>(ds->Parts.Pos->Cardinality(), size_t{1} << n) : 0;
  auto t = std::make_shared<ArrayTrie>(ArrayTrieStorage::New(n, posLeaves));
  const uint8_t version = static_cast<uint8_t>(n + 1);
  AddLeafWeights(*ds, keys, [&](uint16_t key) -> SumWeights32& { return t->LeafAt(key, version); });
  t->FinishLeaves();
  t->Root = ds;
  t->SumWeights = ds->SumWeights.To32();
  t->SweepB2T(version);
  return t;
}

ArrayTrieStorage ArrayTrie::NewCond(int b) const {
  const std::vector<uint16_t>& top = Buckets()[b].Records;
  ArrayTrieStorage s = ArrayTrieStorage::New(b, base::kF1 ? top.size() : 0);
  BuildChild(s, *this, b);
  return s;
}

ArrayTrieStorage ArrayTrie::ReusedCond(int b) const {
  ArrayTrieStorage s = Cut(b);
  s.ResetForReuse();
  BuildChild(s, *this, b);
  return s;
}

ArrayTriePtr ArrayTrie::Conditioned(const ArrayTrieCondition& cond) const {
  const int b = cond.Suffix;
  ArrayTrieStorage s = cond.Reuse ? ReusedCond(b) : NewCond(b);
  if (b >= cond.ReorderGap) {
    int promising = 0;
    for (const TrieBucket16& bucket : std::as_const(s).Buckets()) {
      promising += ExceedsSupportBound(bucket.Weights, cond.PosSuppBound);
    }
    if (promising == 0 || b - promising >= cond.ReorderGap) {
      return ReorderCond(cond, std::move(s));
    }
  }
  auto child = std::make_shared<ArrayTrie>(std::move(s));
  child->Root = Root;
  child->MapTrie = MapTrie;
  child->MapTrieIdx = MapTrieIdx;
  child->Parent = Parent;
  child->ParentIdx = ParentIdx;
  child->Prefix.reserve(Prefix.size() + 1);
  child->Prefix = Prefix;
  child->Prefix.push_back(b);
  child->SumWeights = Buckets()[b].Weights;
  return child;
}

ArrayTriePtr ArrayTrie::ReorderCond(const ArrayTrieCondition& cond, ArrayTrieStorage s) const {
  const int b = cond.Suffix;
  const SumWeights32& total = Buckets()[b].Weights;
  const SumWeights64 w = total.To64();
  std::array<FScore, 16> kept;
  int m = 0;
  for (int i = 0; i < b; ++i) {
    const SumWeights32& cw = std::as_const(s).Buckets()[i].Weights;
    if (!ExceedsSupportBound(cw, cond.PosSuppBound)) continue;
    const double score =
        cond.ChildScore ? cond.ChildScore(w, cw.To64()) : JaccardScore(w, cw.To64());
    kept[m++] = {score, i};
  }
  std::sort(kept.begin(), kept.begin() + m, [](const FScore& x, const FScore& y) {
    return sliceutil::ScoreGreater(x.score, y.score);
  });

  std::array<uint8_t, 16> order;
  order.fill(15);  // dropped features and bit b itself
  std::array<uint8_t, 16> parentIdx{};
  for (int j = 0; j < m; ++j) {
    parentIdx[j] = static_cast<uint8_t>(kept[j].idx);
    order[kept[j].idx] = static_cast<uint8_t>(j);
  }
  if (m > 0) {
    reorder(s, cond, m, order);
  } else {
    s.PosLeaves().clear();
  }
  parentIdx[m] = static_cast<uint8_t>(b);

  auto child = std::make_shared<ArrayTrie>(s.Cut(m));
  child->Root = Root;
  child->MapTrie = MapTrie;
  child->MapTrieIdx = MapTrieIdx;
  child->Parent = shared_from_this();
  child->ParentIdx = parentIdx;
  child->Prefix = {m};  // the node itself: m translates through ParentIdx to b
  child->SumWeights = total;
  return child;
}

void ArrayTrie::reorder(ArrayTrieStorage& s, const ArrayTrieCondition& cond, int m,
                        const std::array<uint8_t, 16>& order) const {
  const int b = cond.Suffix;
  // The child's records are described by the keys of bucket b (over the features below b).
  // Renumbered and cut to the kept features, keys that differ only in dropped features
  // merge. Reads (keys at or above 2^b) and writes (below 2^m, m < b) never overlap, so with
  // reuse the merged keys overwrite bucket b's own list in place (written behind the read).
  const std::vector<uint16_t>& top = Buckets()[b].Records;
  std::vector<uint16_t> fresh;
  std::vector<uint16_t>& leaves = cond.Reuse ? Cut(b + 1).Buckets()[b].Records : fresh;
  if (!cond.Reuse) fresh.resize(top.size());
  const std::span<const SumWeights32> tree = Tree();
  const std::span<SumWeights32> childTree = s.Tree();
  const std::span<uint8_t> versions = s.Versions();
  const uint16_t low = static_cast<uint16_t>((1u << m) - 1);
  size_t n = 0;
  for (size_t r = 0, count = top.size(); r < count; ++r) {
    const uint16_t key = top[r];
    const uint16_t p = Reorder16(order, key) & low;
    if (versions[p] != kMarked) {
      versions[p] = kMarked;
      childTree[p] = tree[key];
      leaves[n++] = p;
    } else {
      childTree[p].Add(tree[key]);
    }
  }
  leaves.resize(n);

  // Rebuild the prefix tree over the kept features from the merged leaves.
  ArrayTrieStorage kept = s.Cut(m);
  kept.ResetForReuse();
  const uint8_t version = static_cast<uint8_t>(m + 1);
  for (uint16_t p : leaves) {
    if (p != 0) kept.SetLeaf(p, childTree[p], version);
  }
  kept.SweepB2T(version);
}

int ArrayTrie::LookUpItem(int idx) const {
  if (Parent) return Parent->LookUpItem(ParentIdx[idx]);
  if (MapTrie) return MapTrie->Root->FeatureIDs[MapTrieIdx[idx]];
  return Root->FeatureIDs[idx];
}

DatasetPtr ArrayTrie::ToDataset(double pbound) const {
  std::vector<int> prefix = Prefix;
  const ArrayTrie* t = this;
  for (; t->Parent; t = t->Parent.get()) {
    for (int& x : prefix) x = t->ParentIdx[x];
    prefix.insert(prefix.end(), t->Parent->Prefix.begin(), t->Parent->Prefix.end());
  }
  DatasetCondition cond;
  cond.PosSuppBound = pbound;
  if (!t->MapTrie) {
    cond.SuffixIndices = std::move(prefix);
    return t->Root->Conditioned(&cond);
  }
  cond.SuffixIndices = t->MapTrie->Prefix;
  for (int x : prefix) cond.SuffixIndices.push_back(t->MapTrieIdx[x]);
  return t->MapTrie->Root->Conditioned(&cond);
}

ArrayTriePtr MapTrie::CopyToArrayTrie(bool shallow) const {
  auto t = std::make_shared<ArrayTrie>(shallow ? S16 : S16.DeepCopy());
  t->Root = Root;
  t->Prefix = Prefix;
  t->SumWeights = SumWeights;
  return t;
}

ArrayTriePtr MapTrie::ProjectAsArrayTrie(double pbound) const {
  uint64_t mask = 0;
  std::array<uint8_t, 16> idx{};
  int m = 0;
  for (int i = 0; i < NumChild(); ++i) {
    if (!ExceedsSupportBound(WeightsOfBucket(i), pbound)) continue;
    if (m == 16) base::InvariantBroken("The number of remaining children must be <= 16.");
    idx[m++] = static_cast<uint8_t>(i);
    mask |= uint64_t{1} << i;
  }

  const size_t leavesFound = S16.PosLeaves().size() + S64.PosLeaves().size();
  const size_t posLeaves =
      base::kF1 ? std::min(std::max<size_t>(1, leavesFound / 4), exp2b(m, 6)) : 0;
  auto t = std::make_shared<ArrayTrie>(ArrayTrieStorage::New(m, posLeaves));
  const uint8_t version = static_cast<uint8_t>(m + 1);
  // The old buckets already list every prefix key, so the projected ones do too; keys that
  // differ only in dropped features merge and their weights add up. No sweep is needed.
  auto project = [&](const auto& keys, const auto& weightsOf) {
    for (auto key : keys) t->LeafAt(GatherBits64To16(key, mask), version).Add(weightsOf(key));
  };
  for (int n = 0; n < m; ++n) {
    const int i = idx[n];
    t->Buckets()[n].Weights = WeightsOfBucket(i);
    if (i < 16) {
      project(S16.Buckets()[i].Records, [&](uint16_t k) { return S16.WeightsOf(k); });
    } else {
      project(S64.Buckets()[i - 16].Records, [&](uint64_t k) { return S64.WeightsOf(k); });
    }
  }

  if constexpr (base::kF1) {
    // A leaf left without kept features has no key in the projection.
    std::span<uint8_t> versions = t->Versions();
    std::vector<uint16_t>& leaves = t->PosLeaves();
    auto collect = [&](const auto& keys) {
      for (auto key : keys) {
        const uint16_t p = GatherBits64To16(key, mask);
        if (p == 0 || versions[p] == kMarked) continue;
        versions[p] = kMarked;
        leaves.push_back(p);
      }
    };
    collect(S16.PosLeaves());
    collect(S64.PosLeaves());
    for (uint16_t p : leaves) versions[p] = version;
  }

  t->MapTrie = shared_from_this();
  t->MapTrieIdx = idx;
  t->SumWeights = SumWeights;
  return t;
}

}  // namespace lattice
