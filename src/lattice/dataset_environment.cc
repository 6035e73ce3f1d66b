#include "lattice/dataset_environment.h"

#include <utility>

namespace lattice {

namespace {

// Array trie up to 16 children, map trie up to 32.
constexpr int kArrayTrieMaxChildren = 16;
constexpr int kMapTrieMaxChildren = 32;

template <Edition E>
ArrayTriePtr<E> ArrayTrieChild(const ArrayTrie<E>& trie, const ChildStep<E>& step) {
  return trie.Conditioned({.suffix = step.position,
                           .reuse = step.reusable,
                           .reorder_gap = 8,
                           .pos_supp_bound = step.pos_supp_bound,
                           .child_score = step.child_score});
}

// The child of a map-trie node: an array trie as soon as at most 16 of its children are
// left (all of them, or those that pass the support bound), a map trie otherwise.
template <Edition E>
DatasetEnvironment<E> MapTrieChild(const MapTrie<E>& trie, const ChildStep<E>& step) {
  MapTriePtr<E> t = trie.Conditioned({.suffix = step.position, .reuse = step.reusable});
  DatasetEnvironment<E> child;
  if (t->NumChild() <= kArrayTrieMaxChildren) {
    child.array_trie = t->CopyToArrayTrie(/*shallow=*/step.reusable);
  } else if (t->NumChildAfterPruning(step.pos_supp_bound) <= kArrayTrieMaxChildren) {
    child.array_trie = t->ProjectAsArrayTrie(step.pos_supp_bound);
  } else {
    child.map_trie = std::move(t);
  }
  return child;
}

// The child of a dataset node: conditioned on the one feature at step.position, dropping
// the grandchildren that cannot pass the bound (conditioning takes it as a positive weight).
template <Edition E>
DatasetPtr<E> DatasetChild(const Dataset<E>& node, const ChildStep<E>& step) {
  DatasetCondition<E> cond;
  cond.suffix_indices = {step.position};
  cond.pos_supp_bound = E::PositiveWeightFor(step.pos_supp_bound, node.sum_weights().pox);
  cond.without_children = step.without_children;
  cond.lazy_children = step.lazy_children;
  cond.child_score = step.child_score;
  return node.Conditioned(&cond);
}

}  // namespace

template <Edition E>
DatasetEnvironment<E> DatasetEnvironment<E>::NewDatasetEnvironment(DatasetPtr<E> dataset) {
  DatasetEnvironment<E> env;
  const int n = dataset->NumChild();
  // Lazy children are leaves of the walk: a trie would only repeat their counts.
  const bool trie = !dataset->HasLazyChildren();
  if (trie && n <= kArrayTrieMaxChildren) {
    env.array_trie = NewArrayTrie(dataset);
  } else if (trie && n <= kMapTrieMaxChildren) {
    env.map_trie = NewMapTrie(dataset);
  }
  env.dataset = std::move(dataset);
  return env;
}

template <Edition E>
DatasetPtr<E> DatasetEnvironment<E>::ToDataset() const {
  return Visit([](const auto& trie) { return trie->ToDataset(0); },
               [](const DatasetPtr<E>& d) { return d; });
}

template <Edition E>
const char* DatasetEnvironment<E>::RepresentationName() const {
  return Visit([](const ArrayTriePtr<E>&) { return "array trie"; },
               [](const MapTriePtr<E>&) { return "map trie"; },
               [](const DatasetPtr<E>&) { return "dataset"; });
}

template <Edition E>
DatasetEnvironment<E> DatasetEnvironment<E>::Child(const ChildStep<E>& step) const {
  DatasetEnvironment<E> child = Visit(
      [&](const ArrayTriePtr<E>& t) {
        DatasetEnvironment<E> c;
        c.array_trie = ArrayTrieChild(*t, step);
        return c;
      },
      [&](const MapTriePtr<E>& t) { return MapTrieChild(*t, step); },
      [&](const DatasetPtr<E>& d) { return NewDatasetEnvironment(DatasetChild(*d, step)); });
  // A trie child keeps the ancestor's dataset that its numbers refer to.
  if (!child.dataset) child.dataset = dataset;
  return child;
}

#define INSTANTIATE(E) template struct DatasetEnvironment<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
