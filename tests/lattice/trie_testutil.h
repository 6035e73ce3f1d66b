// Shared fixtures of the trie tests: small datasets built from explicit records, random
// datasets, and a reference that recomputes every weight a trie node reports directly from
// the dataset's bitmaps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "editions.h"
#include "lattice/array_trie.h"
#include "lattice/conditional_dataset.h"
#include "lattice/map_trie.h"

namespace lattice::testing {

using base::Bitmap;
using base::BitmapPtr;

// One record of a hand-made dataset: its class, its weight and the candidate features it
// carries.
struct Rec {
  int type;  // member code: kPos, kNeg, kPox, kNex
  float weight;
  std::vector<int> features;
};

// A dataset of candidate features 0 .. n-1 (ids 100 + index) holding exactly these records
// (record id = position). Every record sits in the member of its type; in the F1 edition
// Poz/Nez hold the Pos/Neg records too, as before any rule exists.
template <Edition E>
inline DatasetPtr<E> DatasetOf(int n, const std::vector<Rec>& recs, bool weighted = true) {
  RawDataset<E> raw;
  Members<std::vector<uint32_t>, E> all;
  std::vector<Members<std::vector<uint32_t>, E>> feats(n);
  std::vector<float> weights;
  std::vector<uint8_t> types;
  for (uint32_t rid = 0; rid < recs.size(); ++rid) {
    const Rec& r = recs[rid];
    weights.push_back(r.weight);
    types.push_back(static_cast<uint8_t>(r.type));
    std::vector<int> members = {r.type};
    if (E::kNodesHoldRuleSetCoverage && r.type == kPos) members.push_back(kPoz);
    if (E::kNodesHoldRuleSetCoverage && r.type == kNeg) members.push_back(kNez);
    for (int m : members) {
      all[m].push_back(rid);
      for (int f : r.features) feats[f][m].push_back(rid);
    }
  }
  auto share = [](const std::vector<uint32_t>& ids) {
    return base::Share(Bitmap::FromSorted(ids));
  };
  for (int m = 0; m < Parts<E>::kSize; ++m) raw.parts[m] = share(all[m]);
  for (int f = 0; f < n; ++f) {
    raw.feature_ids.push_back(100 + f);
    Parts<E> p;
    for (int m = 0; m < Parts<E>::kSize; ++m) p[m] = share(feats[f][m]);
    raw.features.push_back(p);
  }
  if (weighted) raw.weights = RecordWeights(std::move(weights));
  raw.types = std::make_shared<const std::vector<uint8_t>>(std::move(types));
  return Dataset<E>::MakeDataset(std::move(raw));
}

// A random dataset in the shape the learner conditions: a root over `numFeatures` features,
// part of its records excluded by a pretend rule set (positives and negatives), then
// conditioned with an empty suffix, which drops features without positive weight and sorts
// the rest. Weights are quarter multiples (0 included), so float32 and float64 sums of a few
// hundred records are exact and every comparison below can be exact.
template <Edition E>
inline DatasetPtr<E> RandomDataset(uint32_t seed, int num_features, bool weighted,
                                   uint32_t num_pos = 90, uint32_t num_neg = 70) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const uint32_t n = num_pos + num_neg;
  std::vector<BitmapPtr> pos, neg;
  for (int f = 0; f < num_features; ++f) {
    const double density = 0.25 + 0.5 * unit(rng);
    Bitmap p, q;
    for (uint32_t rid = 0; rid < n; ++rid) {
      if (rid % 13 == 0) continue;  // records that carry no feature at all
      if (unit(rng) < density) (rid < num_pos ? p : q).Add(rid);
    }
    pos.push_back(base::Share(std::move(p)));
    neg.push_back(base::Share(std::move(q)));
  }
  std::vector<int> ids(num_features);
  for (int f = 0; f < num_features; ++f) ids[f] = 500 + 3 * f;
  RecordWeights weights;
  if (weighted) {
    static constexpr float kChoices[] = {0, 0.25f, 0.5f, 1, 1.5f, 2};
    std::vector<float> w(n);
    for (float& x : w) x = kChoices[rng() % 6];
    weights = RecordWeights(std::move(w));
  }
  const DatasetPtr<E> root = MakeRootDataset<E>(pos, neg, ids, num_pos, num_neg, weights);
  Bitmap covered_pos, covered_neg;
  for (uint32_t rid = 0; rid < n; ++rid) {
    if (unit(rng) < 0.2) (rid < num_pos ? covered_pos : covered_neg).Add(rid);
  }
  const DatasetPtr<E> excluded =
      root->Exclude(base::Share(std::move(covered_pos)), base::Share(std::move(covered_neg)));
  DatasetCondition<E> all;
  return excluded->Conditioned(&all);
}

// A trie node as the tests see it: the trie, the itemset (indices of the dataset the trie
// started from) and, per trie feature number, that dataset's feature index.
template <Edition E>
struct TrieNode {
  MapTriePtr<E> map;
  ArrayTriePtr<E> array;
  std::vector<int> itemset;
  std::vector<int> features;
  bool root = false;

  int NumChild() const { return map ? map->NumChild() : array->NumChild(); }
  SumWeights32<E> BucketWeights(int i) const {
    return map ? map->WeightsOfBucket(i) : array->Buckets()[i].weights;
  }
  std::vector<uint64_t> BucketKeys(int i) const {
    if (array) return {array->Buckets()[i].records.begin(), array->Buckets()[i].records.end()};
    if (i < 16)
      return {map->storage16().Buckets()[i].records.begin(),
              map->storage16().Buckets()[i].records.end()};
    const auto& keys = map->storage64().Buckets()[i - 16].records;
    return {keys.begin(), keys.end()};
  }
  SumWeights32<E> TreeAt(uint64_t key) const {
    if (array) return array->Tree()[key];
    return key <= 0xFFFF ? map->storage16().Tree()[key] : map->storage64().WeightsOf(key);
  }
  std::vector<uint64_t> PosLeaves() const {
    if (array) return {array->PosLeaves().begin(), array->PosLeaves().end()};
    std::vector<uint64_t> out(map->storage16().PosLeaves().begin(),
                              map->storage16().PosLeaves().end());
    out.insert(out.end(), map->storage64().PosLeaves().begin(), map->storage64().PosLeaves().end());
    return out;
  }
  SumWeights32<E> SumWeights() const { return map ? map->sum_weights() : array->sum_weights(); }
  int LookUpItem(int i) const { return map ? map->LookUpItem(i) : array->LookUpItem(i); }
  DatasetPtr<E> ToDataset(double pbound) const {
    return map ? map->ToDataset(pbound) : array->ToDataset(pbound);
  }
};

template <Edition E>
std::string Describe(const TrieNode<E>& node) {
  std::string s = node.map ? "map trie, itemset [" : "array trie, itemset [";
  for (int x : node.itemset) s += std::to_string(x) + " ";
  return s + "]";
}

template <Edition E>
inline void ExpectSameWeights(const SumWeights32<E>& got, const SumWeights32<E>& want,
                              const std::string& what) {
  for (int m = 0; m < SumWeights32<E>::kSize; ++m) {
    EXPECT_EQ(got[m], want[m]) << what << ", member " << m;
  }
}

// Recomputes a node's weights from the records of the dataset the trie started from.
template <Edition E>
class Reference {
 public:
  // Every record with a key weighs into the member of its type code. F1 edition: a positive
  // into Pos, a negative into Neg, and the records covered by the rule set (the dataset's Pox
  // and Nex) also into Pox and Nex.
  explicit Reference(DatasetPtr<E> ds) : ds_(std::move(ds)) {
    std::map<uint32_t, uint64_t> keys;
    for (int f = 0; f < ds_->NumChild(); ++f) {
      for (int m : {kPos, kNeg, kPox, kNex}) {
        ds_->Features()[f][m]->ForEach([&](uint32_t rid) { keys[rid] |= uint64_t{1} << f; });
      }
    }
    for (const auto& [rid, key] : keys) {
      SumWeights32<E> leaf;
      const int type = ds_->TypeOf(rid);
      const float w = ds_->WeightOf32(rid);
      if constexpr (E::kNodesHoldRuleSetCoverage) {
        leaf[type % 2 == 0 ? kPos : kNeg] += w;
        if (ds_->parts().pox->Contains(rid)) leaf.pox += w;
        if (ds_->parts().nex->Contains(rid)) leaf.nex += w;
      } else {
        leaf[type] += w;
      }
      records_.push_back({key, leaf});
    }
  }

  // Checks everything the node reports against the records it covers.
  void Check(const TrieNode<E>& node) const {
    SCOPED_TRACE(Describe(node));
    uint64_t item_mask = 0;
    for (int x : node.itemset) item_mask |= uint64_t{1} << x;
    std::vector<Group> in_node;
    for (const Record& r : records_) {
      if ((r.key & item_mask) != item_mask) continue;
      uint64_t node_key = 0;
      for (size_t j = 0; j < node.features.size(); ++j) {
        if (r.key >> node.features[j] & 1) node_key |= uint64_t{1} << j;
      }
      in_node.push_back({node_key, &r});
    }

    ASSERT_EQ(node.NumChild(), static_cast<int>(node.features.size()));
    for (int j = 0; j < node.NumChild(); ++j) {
      EXPECT_EQ(node.LookUpItem(j), ds_->feature_ids()[node.features[j]]) << "feature " << j;
      CheckBucket(node, in_node, j);
    }
    if (node.root) {
      ExpectSameWeights(node.SumWeights(), ds_->sum_weights().To32(), "root SumWeights");
    } else {
      SumWeights32<E> all;
      for (const Group& g : in_node) all.Add(g.rec->leaf);
      ExpectSameWeights(node.SumWeights(), all, "SumWeights");
      ExpectSameAsDataset(node.SumWeights(), ConditionedOn(node.itemset), "SumWeights");
    }
    if constexpr (E::kListsPositiveLeaves) CheckPosLeaves(node, in_node);

    // The node's records materialise as the dataset conditioned on the itemset.
    const DatasetPtr<E> got = node.ToDataset(0);
    const DatasetPtr<E> want = ConditionedOn(node.itemset);
    for (int m = 0; m < Parts<E>::kSize; ++m) {
      EXPECT_EQ(*got->parts()[m], *want->parts()[m]) << "ToDataset member " << m;
    }
    std::vector<int> prefix = got->prefix();
    std::vector<int> want_prefix = want->prefix();
    std::sort(prefix.begin(), prefix.end());
    std::sort(want_prefix.begin(), want_prefix.end());
    EXPECT_EQ(prefix, want_prefix);
  }

 private:
  struct Record {
    uint64_t key;  // over the dataset's features
    SumWeights32<E> leaf;
  };
  struct Group {
    uint64_t node_key;  // over the node's features
    const Record* rec;
  };

  // The dataset conditioned directly, from bitmaps, on the itemset (no children).
  DatasetPtr<E> ConditionedOn(const std::vector<int>& itemset) const {
    DatasetCondition<E> cond;
    cond.suffix_indices = itemset;
    cond.without_children = true;
    return ds_->Conditioned(&cond);
  }

  // The trie's weights are the dataset's weighted sizes (F1 edition: but for Poz and Nez,
  // which the tries do not keep).
  void ExpectSameAsDataset(const SumWeights32<E>& got, const DatasetPtr<E>& cond,
                           const std::string& what) const {
    const SumWeights32<E> want = cond->sum_weights().To32();
    for (int m : {kPos, kNeg, kPox, kNex}) {
      EXPECT_EQ(got[m], want[m]) << what << " vs dataset, member " << m;
    }
  }

  void CheckBucket(const TrieNode<E>& node, const std::vector<Group>& groups, int j) const {
    const std::string what = "bucket " + std::to_string(j);
    const uint64_t low = (uint64_t{2} << j) - 1;
    std::map<uint64_t, SumWeights32<E>> entries;  // by the key restricted to bits 0 .. j
    SumWeights32<E> bucket;
    for (const Group& g : groups) {
      if (!(g.node_key >> j & 1)) continue;
      entries[g.node_key & low].Add(g.rec->leaf);
      bucket.Add(g.rec->leaf);
    }
    const std::vector<uint64_t> keys = node.BucketKeys(j);
    std::set<uint64_t> want;
    for (const auto& [k, acc] : entries) want.insert(k);
    EXPECT_EQ(std::set<uint64_t>(keys.begin(), keys.end()), want) << what << " keys";
    EXPECT_EQ(keys.size(), want.size()) << what << ": a key listed twice";
    for (uint64_t k : keys) {
      const auto it = entries.find(k);
      if (it == entries.end()) continue;
      ExpectSameWeights(node.TreeAt(k), it->second, what + " key " + std::to_string(k));
    }
    const SumWeights32<E> w = node.BucketWeights(j);
    ExpectSameWeights(w, bucket, what);
    std::vector<int> itemset = node.itemset;
    itemset.push_back(node.features[j]);
    ExpectSameAsDataset(w, ConditionedOn(itemset), what);
  }

  void CheckPosLeaves(const TrieNode<E>& node, const std::vector<Group>& groups) const {
    std::map<uint64_t, float> pos;
    for (const Group& g : groups) {
      if (g.node_key != 0) pos[g.node_key] += g.rec->leaf.pos;
    }
    std::set<uint64_t> want;
    for (const auto& [key, p] : pos) {
      if (p > 0) want.insert(key);
    }
    const std::vector<uint64_t> got = node.PosLeaves();
    EXPECT_EQ(std::set<uint64_t>(got.begin(), got.end()), want) << "PosLeaves";
    EXPECT_EQ(got.size(), want.size()) << "PosLeaves: a key listed twice";
  }

  DatasetPtr<E> ds_;
  std::vector<Record> records_;
};

// The quantity a support bound is compared with (see ExceedsSupportBound).
template <Edition E>
inline double SupportScore(const SumWeights32<E>& w) {
  if constexpr (IsF1<E>) {
    return std::log(std::max(0.1, static_cast<double>(w.pos))) -
           std::log(std::max(0.1, static_cast<double>(w.pox)));
  } else {
    return w.pos;
  }
}

// A depth-first walk that steps into random children the way the search environment does
// (conditioning with or without reuse, copying or projecting a map trie's child into an array
// trie, reordering array tries under random support bounds) and checks every node it reaches
// against the reference. Children of a node are taken in ascending order, which is what makes
// reuse sound.
template <Edition E>
class RandomWalk {
 public:
  RandomWalk(uint32_t seed, const Reference<E>& ref, int max_nodes)
      : rng_(seed), ref_(ref), max_nodes_(max_nodes) {}

  void Run(const TrieNode<E>& node, int depth) {
    ref_.Check(node);
    if (depth == 0 || ::testing::Test::HasFatalFailure()) return;
    // The last child (the one with most children of its own) and two random others, taken
    // in ascending order.
    const int d = node.NumChild();
    std::vector<int> children;
    for (int b = 0; b + 1 < d; ++b) children.push_back(b);
    std::shuffle(children.begin(), children.end(), rng_);
    children.resize(std::min<size_t>(children.size(), 2));
    if (d > 0) children.push_back(d - 1);
    std::sort(children.begin(), children.end());
    for (int b : children) {
      if (visited_ >= max_nodes_) return;
      ++visited_;
      Run(Step(node, b, Coin(0.5)), depth - 1);
    }
  }

  int Visited() const { return visited_; }
  int Projections() const { return projections_; }
  int Reorderings() const { return reorderings_; }
  int Copies() const { return copies_; }

 private:
  bool Coin(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  // A support bound that lets everything pass (most often, so that walks go deep), nothing
  // pass, exactly ties one bucket, or keeps fewer than 16 buckets.
  double PickBound(const std::vector<double>& scores) {
    if (scores.empty()) return 0;
    std::vector<double> sorted = scores;
    std::sort(sorted.rbegin(), sorted.rend());
    switch (rng_() % 8) {
      case 0:
        return 1e9;
      case 1:
        return scores[rng_() % scores.size()];
      case 2:
        return sorted[std::min<size_t>(rng_() % 16, sorted.size() - 1)];
      case 3:
        return sorted[std::min<size_t>(rng_() % 4, sorted.size() - 1)] - 0.25;
      default:
        return -1e9;
    }
  }

  template <typename Weights>
  std::vector<double> ScoresOf(int n, Weights weights_of) {
    std::vector<double> s;
    for (int i = 0; i < n; ++i) s.push_back(SupportScore(weights_of(i)));
    return s;
  }

  TrieNode<E> Step(const TrieNode<E>& node, int b, bool reuse) {
    TrieNode<E> child;
    child.itemset = node.itemset;
    child.itemset.push_back(node.features[b]);
    child.features.assign(node.features.begin(), node.features.begin() + b);
    return node.map ? StepMap(node, b, reuse, child) : StepArray(node, b, reuse, child);
  }

  TrieNode<E> StepMap(const TrieNode<E>& node, int b, bool reuse, TrieNode<E> child) {
    const MapTriePtr<E> t = node.map->Conditioned({.suffix = b, .reuse = reuse});
    EXPECT_EQ(t->prefix().back(), b);
    if (t->NumChild() <= 16) {
      ++copies_;
      child.array = t->CopyToArrayTrie(/*shallow=*/Coin(0.5));
      return child;
    }
    const std::vector<double> scores =
        ScoresOf(t->NumChild(), [&](int i) { return t->WeightsOfBucket(i); });
    const double pbound = PickBound(scores);
    std::vector<int> kept;
    for (int i = 0; i < t->NumChild(); ++i) {
      if (ExceedsSupportBound(t->WeightsOfBucket(i), pbound)) kept.push_back(i);
    }
    EXPECT_EQ(t->NumChildAfterPruning(pbound), static_cast<int>(kept.size()));
    if (kept.size() > 16) {
      child.map = t;
      return child;
    }
    ++projections_;
    child.array = t->ProjectAsArrayTrie(pbound);
    std::vector<int> features;
    for (size_t n = 0; n < kept.size(); ++n) {
      EXPECT_EQ(child.array->map_trie_idx()[n], kept[n]);
      features.push_back(child.features[kept[n]]);
    }
    child.features = features;
    return child;
  }

  TrieNode<E> StepArray(const TrieNode<E>& node, int b, bool reuse, TrieNode<E> child) {
    const ArrayTrie<E>& parent = *node.array;
    const std::vector<double> scores =
        ScoresOf(parent.NumChild(), [&](int i) { return parent.Buckets()[i].weights; });
    const double pbound = PickBound(scores);
    // The same child without reordering: which of its children pass the bound.
    TrieNode<E> plain = child;
    plain.array = parent.Conditioned({.suffix = b, .reorder_gap = 100, .pos_supp_bound = pbound});
    ref_.Check(plain);
    std::vector<int> promising;
    for (int i = 0; i < b; ++i) {
      if (ExceedsSupportBound(plain.array->Buckets()[i].weights, pbound)) promising.push_back(i);
    }

    child.array = parent.Conditioned({.suffix = b,
                                      .reuse = reuse,
                                      .reorder_gap = 8,
                                      .pos_supp_bound = pbound,
                                      .child_score = JaccardScore<E>});
    const int m = static_cast<int>(promising.size());
    if (b < 8 || (m > 0 && b - m < 8)) {
      EXPECT_EQ(child.array->NumChild(), b);
      EXPECT_EQ(child.array->parent(), node.array->parent());
      return child;
    }
    // Reordered: the promising children by descending score, the node itself as Prefix.
    ++reorderings_;
    const ArrayTrie<E>& r = *child.array;
    EXPECT_EQ(r.parent().get(), &parent);
    EXPECT_EQ(r.NumChild(), m);
    EXPECT_EQ(r.prefix(), std::vector<int>{m});
    EXPECT_EQ(r.parent_idx()[m], b);
    const SumWeights64<E> total = parent.Buckets()[b].weights.To64();
    std::vector<int> order(r.parent_idx().begin(), r.parent_idx().begin() + m);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, promising);
    for (int j = 1; j < m; ++j) {
      const double prev = JaccardScore(total, plain.array->Buckets()[order[j - 1]].weights.To64());
      const double cur = JaccardScore(total, plain.array->Buckets()[order[j]].weights.To64());
      EXPECT_FALSE(cur > prev) << "children must come by descending score";
    }
    std::vector<int> features;
    for (int i : order) features.push_back(child.features[i]);
    child.features = features;
    return child;
  }

  std::mt19937 rng_;
  const Reference<E>& ref_;
  const int max_nodes_;
  int visited_ = 0, projections_ = 0, reorderings_ = 0, copies_ = 0;
};

}  // namespace lattice::testing
