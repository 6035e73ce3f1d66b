#include "lattice/array_trie.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/log.h"
#include "base/scores.h"
#include "lattice/map_trie.h"
#include "lattice/trie_leaves.h"

namespace lattice {

template <Edition E>
ArrayTrieStorage<E> ArrayTrieStorage<E>::New(int d, size_t pos_leaves_capacity) {
  auto buf = std::make_shared<ArrayTrieBuffers<E>>();
  const size_t entries = size_t{1} << d;
  buf->tree.resize(entries);
  buf->versions.resize(entries);
  buf->buckets.reserve(d);
  for (int i = 0; i < d; ++i) buf->buckets.push_back(MakeTrieBucket16<E>(i));
  buf->pos_leaves.reserve(pos_leaves_capacity);
  return ArrayTrieStorage<E>(std::move(buf), d);
}

template <Edition E>
ArrayTrieStorage<E> ArrayTrieStorage<E>::DeepCopy() const {
  auto buf = std::make_shared<ArrayTrieBuffers<E>>();
  buf->tree.assign(Tree().begin(), Tree().end());
  buf->versions.assign(Versions().begin(), Versions().end());
  buf->buckets.assign(Buckets().begin(), Buckets().end());
  buf->pos_leaves = PosLeaves();
  return ArrayTrieStorage<E>(std::move(buf), d_);
}

template <Edition E>
void ArrayTrieStorage<E>::ResetForReuse() {
  std::ranges::fill(Versions(), uint8_t{0});
  for (TrieBucket16<E>& bucket : Buckets()) bucket.Reset();
  PosLeaves().clear();
}

template <Edition E>
void ArrayTrieStorage<E>::SetChildLeaves(const ArrayTrieStorage<E>& parent, int b,
                                         uint8_t version) {
  // With reuse, parent and this view share buffers: bucket b and the entries at or above
  // 2^b are read, only entries below 2^b and buckets below b are written.
  const uint16_t bit = static_cast<uint16_t>(1u << b);
  const std::span<const SumWeights32<E>> tree = parent.Tree();
  for (uint16_t key : parent.Buckets()[b].records) {
    const uint16_t leaf = key ^ bit;
    if (leaf != 0) this->SetLeaf(leaf, tree[key], version);
  }
}

template <Edition E>
void ArrayTrieStorage<E>::SweepB2T(uint8_t version) {
  for (int i = d_ - 1; i >= 1; --i) {
    for (uint16_t key : buf_->buckets[i].records) {
      if (std::has_single_bit(key)) continue;
      this->AddToParent(TrieParentNode16(key), buf_->tree[key], version);
    }
  }
}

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
template <Edition E>
void BuildChild(ArrayTrieStorage<E>& s, const ArrayTrieStorage<E>& parent, int b) {
  const uint8_t version = static_cast<uint8_t>(b + 1);
  s.SetChildLeaves(parent, b, version);
  s.SweepB2T(version);
}

}  // namespace

template <Edition E>
ArrayTriePtr<E> MakeArrayTrie(const DatasetPtr<E>& ds) {
  const int n = ds->NumChild();
  if (n > 16) base::InvariantBroken("Number of features should be <= 16.");

  const RecordKeys16 keys = RecordKeysOf<uint16_t>(*ds);

  const size_t pos_leaves = E::kListsPositiveLeaves
                                ? std::min<size_t>(ds->parts().pos->Cardinality(), size_t{1} << n)
                                : 0;
  auto t = std::make_shared<ArrayTrie<E>>(ArrayTrieStorage<E>::New(n, pos_leaves));
  const uint8_t version = static_cast<uint8_t>(n + 1);
  AddLeafWeights(*ds, keys,
                 [&](uint16_t key) -> SumWeights32<E>& { return t->LeafAt(key, version); });
  t->FinishLeaves();
  t->root_ = ds;
  t->sum_weights_ = ds->sum_weights().To32();
  t->SweepB2T(version);
  return t;
}

template <Edition E>
ArrayTrieStorage<E> ArrayTrie<E>::FreshCondition(int b) const {
  const std::vector<uint16_t>& top = Buckets()[b].records;
  ArrayTrieStorage<E> s = ArrayTrieStorage<E>::New(b, E::kListsPositiveLeaves ? top.size() : 0);
  BuildChild(s, *this, b);
  return s;
}

template <Edition E>
ArrayTrieStorage<E> ArrayTrie<E>::ReusedCondition(int b) const {
  ArrayTrieStorage<E> s = Cut(b);
  s.ResetForReuse();
  BuildChild(s, *this, b);
  return s;
}

template <Edition E>
ArrayTriePtr<E> ArrayTrie<E>::Conditioned(const ArrayTrieCondition<E>& cond) const {
  const int b = cond.suffix;
  ArrayTrieStorage<E> s = cond.reuse ? ReusedCondition(b) : FreshCondition(b);
  if (b >= cond.reorder_gap) {
    int promising = 0;
    for (const TrieBucket16<E>& bucket : std::as_const(s).Buckets()) {
      promising += ExceedsSupportBound(bucket.weights, cond.pos_supp_bound);
    }
    if (promising == 0 || b - promising >= cond.reorder_gap) {
      return ReorderCondition(cond, std::move(s));
    }
  }
  auto child = std::make_shared<ArrayTrie<E>>(std::move(s));
  child->root_ = root_;
  child->map_trie_ = map_trie_;
  child->map_trie_idx_ = map_trie_idx_;
  child->parent_ = parent_;
  child->parent_idx_ = parent_idx_;
  child->prefix_.reserve(prefix_.size() + 1);
  child->prefix_ = prefix_;
  child->prefix_.push_back(b);
  child->sum_weights_ = Buckets()[b].weights;
  return child;
}

template <Edition E>
ArrayTriePtr<E> ArrayTrie<E>::ReorderCondition(const ArrayTrieCondition<E>& cond,
                                               ArrayTrieStorage<E> s) const {
  const int b = cond.suffix;
  const SumWeights32<E>& total = Buckets()[b].weights;
  const SumWeights64<E> w = total.To64();
  std::array<FScore, 16> kept;
  int m = 0;
  for (int i = 0; i < b; ++i) {
    const SumWeights32<E>& cw = std::as_const(s).Buckets()[i].weights;
    if (!ExceedsSupportBound(cw, cond.pos_supp_bound)) continue;
    const double score =
        cond.child_score ? cond.child_score(w, cw.To64()) : JaccardScore(w, cw.To64());
    kept[m++] = {score, i};
  }
  std::sort(kept.begin(), kept.begin() + m, [](const FScore& x, const FScore& y) {
    return base::ScoreGreater(x.score, y.score);
  });

  std::array<uint8_t, 16> order;
  order.fill(15);  // dropped features and bit b itself
  std::array<uint8_t, 16> parent_idx{};
  for (int j = 0; j < m; ++j) {
    parent_idx[j] = static_cast<uint8_t>(kept[j].idx);
    order[kept[j].idx] = static_cast<uint8_t>(j);
  }
  if (m > 0) {
    Reorder(s, cond, m, order);
  } else {
    s.PosLeaves().clear();
  }
  parent_idx[m] = static_cast<uint8_t>(b);

  auto child = std::make_shared<ArrayTrie<E>>(s.Cut(m));
  child->root_ = root_;
  child->map_trie_ = map_trie_;
  child->map_trie_idx_ = map_trie_idx_;
  child->parent_ = this->shared_from_this();
  child->parent_idx_ = parent_idx;
  child->prefix_ = {m};  // the node itself: m translates through parent_idx to b
  child->sum_weights_ = total;
  return child;
}

template <Edition E>
void ArrayTrie<E>::Reorder(ArrayTrieStorage<E>& s, const ArrayTrieCondition<E>& cond, int m,
                           const std::array<uint8_t, 16>& order) const {
  const int b = cond.suffix;
  // The child's records are described by the keys of bucket b (over the features below b).
  // Renumbered and cut to the kept features, keys that differ only in dropped features
  // merge. Reads (keys at or above 2^b) and writes (below 2^m, m < b) never overlap, so with
  // reuse the merged keys overwrite bucket b's own list in place (written behind the read).
  const std::vector<uint16_t>& top = Buckets()[b].records;
  std::vector<uint16_t> fresh;
  std::vector<uint16_t>& leaves = cond.reuse ? Cut(b + 1).Buckets()[b].records : fresh;
  if (!cond.reuse) fresh.resize(top.size());
  const std::span<const SumWeights32<E>> tree = Tree();
  const std::span<SumWeights32<E>> child_tree = s.Tree();
  const std::span<uint8_t> versions = s.Versions();
  const uint16_t low = static_cast<uint16_t>((1u << m) - 1);
  size_t n = 0;
  for (size_t r = 0, count = top.size(); r < count; ++r) {
    const uint16_t key = top[r];
    const uint16_t p = Reorder16(order, key) & low;
    if (versions[p] != kMarked) {
      versions[p] = kMarked;
      child_tree[p] = tree[key];
      leaves[n++] = p;
    } else {
      child_tree[p].Add(tree[key]);
    }
  }
  leaves.resize(n);

  // Rebuild the prefix tree over the kept features from the merged leaves.
  ArrayTrieStorage<E> kept = s.Cut(m);
  kept.ResetForReuse();
  const uint8_t version = static_cast<uint8_t>(m + 1);
  for (uint16_t p : leaves) {
    if (p != 0) kept.SetLeaf(p, child_tree[p], version);
  }
  kept.SweepB2T(version);
}

template <Edition E>
int ArrayTrie<E>::LookUpItem(int idx) const {
  if (parent_) return parent_->LookUpItem(parent_idx_[idx]);
  if (map_trie_) return map_trie_->root()->feature_ids()[map_trie_idx_[idx]];
  return root_->feature_ids()[idx];
}

template <Edition E>
DatasetPtr<E> ArrayTrie<E>::ToDataset(double pbound) const {
  std::vector<int> path = prefix_;
  const ArrayTrie<E>* t = this;
  for (; t->parent_; t = t->parent_.get()) {
    for (int& x : path) x = t->parent_idx_[x];
    path.insert(path.end(), t->parent_->prefix_.begin(), t->parent_->prefix_.end());
  }
  DatasetCondition<E> cond;
  cond.pos_supp_bound = pbound;
  if (!t->map_trie_) {
    cond.suffix_indices = std::move(path);
    return t->root_->Conditioned(&cond);
  }
  cond.suffix_indices = t->map_trie_->prefix();
  for (int x : path) cond.suffix_indices.push_back(t->map_trie_idx_[x]);
  return t->map_trie_->root()->Conditioned(&cond);
}

template <Edition E>
ArrayTriePtr<E> MapTrie<E>::CopyToArrayTrie(bool shallow) const {
  auto t = std::make_shared<ArrayTrie<E>>(shallow ? s16 : s16.DeepCopy());
  t->root_ = root_;
  t->prefix_ = prefix_;
  t->sum_weights_ = sum_weights_;
  return t;
}

template <Edition E>
ArrayTriePtr<E> MapTrie<E>::ProjectAsArrayTrie(double pbound) const {
  uint64_t mask = 0;
  std::array<uint8_t, 16> idx{};
  int m = 0;
  for (int i = 0; i < NumChild(); ++i) {
    if (!ExceedsSupportBound(WeightsOfBucket(i), pbound)) continue;
    if (m == 16) base::InvariantBroken("The number of remaining children must be <= 16.");
    idx[m++] = static_cast<uint8_t>(i);
    mask |= uint64_t{1} << i;
  }

  const size_t leaves_found = s16.PosLeaves().size() + s64.PosLeaves().size();
  const size_t pos_leaves =
      E::kListsPositiveLeaves ? std::min(std::max<size_t>(1, leaves_found / 4), Exp2b(m, 6)) : 0;
  auto t = std::make_shared<ArrayTrie<E>>(ArrayTrieStorage<E>::New(m, pos_leaves));
  const uint8_t version = static_cast<uint8_t>(m + 1);
  // The old buckets already list every prefix key, so the projected ones do too; keys that
  // differ only in dropped features merge and their weights add up. No sweep is needed.
  auto project = [&](const auto& keys, const auto& weights_of) {
    for (auto key : keys) t->LeafAt(GatherBits64To16(key, mask), version).Add(weights_of(key));
  };
  for (int n = 0; n < m; ++n) {
    const int i = idx[n];
    t->Buckets()[n].weights = WeightsOfBucket(i);
    if (i < 16) {
      project(s16.Buckets()[i].records, [&](uint16_t k) { return s16.WeightsOf(k); });
    } else {
      project(s64.Buckets()[i - 16].records, [&](uint64_t k) { return s64.WeightsOf(k); });
    }
  }

  if constexpr (E::kListsPositiveLeaves) {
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
    collect(s16.PosLeaves());
    collect(s64.PosLeaves());
    for (uint16_t p : leaves) versions[p] = version;
  }

  t->map_trie_ = this->shared_from_this();
  t->map_trie_idx_ = idx;
  t->sum_weights_ = sum_weights_;
  return t;
}

#define INSTANTIATE(E)                                                      \
  template class ArrayTrieStorage<E>;                                       \
  template class ArrayTrie<E>;                                              \
  template ArrayTriePtr<E> MakeArrayTrie(const DatasetPtr<E>& ds);          \
  template ArrayTriePtr<E> MapTrie<E>::CopyToArrayTrie(bool shallow) const; \
  template ArrayTriePtr<E> MapTrie<E>::ProjectAsArrayTrie(double pbound) const;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
