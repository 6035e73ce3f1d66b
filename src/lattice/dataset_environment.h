// DatasetEnvironment: a search node's records in the cheapest representation for its size,
// and the one place that tells the representations apart. Everything the search and the
// objectives read of a node (its sums, its children's sums and feature ids, the groups of
// records no further feature separates, its child) goes through the members below, so a
// new representation is added here and nowhere else.
//
// Representations: an array trie up to 16 candidate features, a map trie up to 32, a
// conditional dataset above (and for a node whose children are the walk's leaves). Small
// value, copied freely; the datasets and tries it refers to are shared and read-only, except
// a trie conditioned with reuse by the depth-first walker inside one thread.
#pragma once

#include <memory>
#include <utility>

#include "lattice/array_trie.h"
#include "lattice/conditional_dataset.h"
#include "lattice/map_trie.h"
#include "lattice/weights.h"

namespace lattice {

// What stepping into one child takes: the child's position among the node's children and
// what the child's own children must pass to be kept.
template <Edition E>
struct ChildStep {
  int position = 0;
  double pos_supp_bound = 0;  // the support score a grandchild must beat
  // A trie child may take over the parent's storage at and below `position`.
  bool reusable = false;
  // A dataset child: at the walk's depth limit (no children), or one above it (children
  // only counted).
  bool without_children = false;
  bool lazy_children = false;
  ChildScoreFunc<E> child_score;  // orders kept children where a representation reorders
};

template <Edition E>
class DatasetEnvironment {
 public:
  // No node: what a searcher's context holds before it is given one.
  DatasetEnvironment() = default;
  // The dataset's records in the cheapest representation for their size.
  static DatasetEnvironment<E> Cheapest(DatasetPtr<E> dataset);
  // The dataset itself, whatever its size (a node that is only scored, never expanded).
  static DatasetEnvironment<E> Of(DatasetPtr<E> dataset);
  // The dataset's records in a map trie or an array trie (at most 16 candidate features).
  static DatasetEnvironment<E> OfMapTrie(DatasetPtr<E> dataset);
  static DatasetEnvironment<E> OfArrayTrie(DatasetPtr<E> dataset);

  // The dataset the node's feature positions refer to: its own records for a dataset node,
  // the records of the dataset a trie was built from (or an ancestor's) for a trie node.
  const DatasetPtr<E>& dataset() const { return dataset_; }
  // The node's own covered records.
  DatasetPtr<E> ToDataset() const;
  // "array trie", "map trie" or "dataset", for logs and test traces.
  const char* RepresentationName() const;

  int NumChild() const {
    return Visit([](const auto& node) { return node->NumChild(); });
  }
  // The node's own weight sums (trie sums widened to float64).
  SumWeights64<E> Sums() const {
    return Visit([](const auto& trie) { return trie->sum_weights().To64(); },
                 [](const DatasetPtr<E>& d) { return d->sum_weights(); });
  }
  // The weight sums of the child at `position`.
  SumWeights64<E> ChildWeights(int position) const {
    return Visit([&](const ArrayTriePtr<E>& t) { return t->Buckets()[position].weights.To64(); },
                 [&](const MapTriePtr<E>& t) { return t->WeightsOfBucket(position).To64(); },
                 [&](const DatasetPtr<E>& d) { return d->feature_weights()[position]; });
  }
  // The feature id that the child at `position` adds.
  int ItemOf(int position) const {
    return Visit([&](const auto& trie) { return trie->LookUpItem(position); },
                 [&](const DatasetPtr<E>& d) { return d->feature_ids()[position]; });
  }
  // Whether the node's records sit in trie leaves: groups of records that carry the same
  // candidate features, which no descendant can tell apart.
  bool HasLeaves() const {
    return Visit([](const auto&) { return true; }, [](const DatasetPtr<E>&) { return false; });
  }

  // Calls on_child(weights, for_each_leaf) for every child in position order; for_each_leaf(f)
  // calls f with the weight sums of every leaf under that child (none for a dataset).
  template <typename OnChild>
  void ForEachChild(OnChild&& on_child) const;
  // Calls f with the weight sums of every leaf whose Pos weight is above 0, when the edition
  // lists them (E::kListsPositiveLeaves); none for a dataset.
  template <typename F>
  void ForEachPositiveLeaf(F&& f) const;

  // The child at step.position.
  DatasetEnvironment<E> Child(const ChildStep<E>& step) const;

 private:
  DatasetEnvironment(DatasetPtr<E> dataset, MapTriePtr<E> map_trie, ArrayTriePtr<E> array_trie)
      : dataset_(std::move(dataset)),
        map_trie_(std::move(map_trie)),
        array_trie_(std::move(array_trie)) {}

  // Calls the function for the node's representation with its pointer; on_trie takes both
  // tries.
  template <typename OnTrie, typename OnDataset>
  decltype(auto) Visit(OnTrie&& on_trie, OnDataset&& on_dataset) const {
    return Visit(on_trie, on_trie, on_dataset);
  }
  template <typename OnNode>
  decltype(auto) Visit(OnNode&& on_node) const {
    return Visit(on_node, on_node, on_node);
  }
  template <typename OnArrayTrie, typename OnMapTrie, typename OnDataset>
  decltype(auto) Visit(OnArrayTrie&& on_array_trie, OnMapTrie&& on_map_trie,
                       OnDataset&& on_dataset) const {
    if (array_trie_) return on_array_trie(array_trie_);
    if (map_trie_) return on_map_trie(map_trie_);
    return on_dataset(dataset_);
  }

  // Always set in a node; in a trie environment made by Child it is an ancestor's dataset,
  // which the trie's feature positions refer to.
  DatasetPtr<E> dataset_;
  // At most one of the tries is set; neither for a dataset node.
  MapTriePtr<E> map_trie_;
  ArrayTriePtr<E> array_trie_;
};

template <Edition E>
template <typename OnChild>
void DatasetEnvironment<E>::ForEachChild(OnChild&& on_child) const {
  const auto buckets_of = [&](const auto& storage) {
    for (const auto& bucket : storage.Buckets()) {
      on_child(bucket.weights.To64(), [&](auto&& f) {
        for (auto key : bucket.records) f(storage.WeightsOf(key).To64());
      });
    }
  };
  Visit([&](const ArrayTriePtr<E>& t) { buckets_of(static_cast<const ArrayTrieStorage<E>&>(*t)); },
        [&](const MapTriePtr<E>& t) {
          // Bucket i < 16 is the 16-bit storage's, the rest the 64-bit storage's.
          buckets_of(t->storage16());
          buckets_of(t->storage64());
        },
        [&](const DatasetPtr<E>& d) {
          for (const SumWeights64<E>& w : d->feature_weights()) on_child(w, [](auto&&) {});
        });
}

template <Edition E>
template <typename F>
void DatasetEnvironment<E>::ForEachPositiveLeaf(F&& f) const {
  if constexpr (E::kListsPositiveLeaves) {
    const auto leaves_of = [&](const auto& storage) {
      for (auto key : storage.PosLeaves()) f(storage.WeightsOf(key).To64());
    };
    Visit([&](const ArrayTriePtr<E>& t) { leaves_of(static_cast<const ArrayTrieStorage<E>&>(*t)); },
          [&](const MapTriePtr<E>& t) {
            leaves_of(t->storage16());
            leaves_of(t->storage64());
          },
          [](const DatasetPtr<E>&) {});
  }
}

}  // namespace lattice
