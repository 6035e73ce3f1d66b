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
// The trie of a child: exactly one of the two is set.
template <Edition E>
struct TrieChild {
  MapTriePtr<E> map_trie;
  ArrayTriePtr<E> array_trie;
};

template <Edition E>
TrieChild<E> MapTrieChild(const MapTrie<E>& trie, const ChildStep<E>& step) {
  MapTriePtr<E> t = trie.Conditioned({.suffix = step.position, .reuse = step.reusable});
  if (t->NumChild() <= kArrayTrieMaxChildren) {
    return {nullptr, t->CopyToArrayTrie(/*shallow=*/step.reusable)};
  }
  if (t->NumChildAfterPruning(step.pos_supp_bound) <= kArrayTrieMaxChildren) {
    return {nullptr, t->ProjectAsArrayTrie(step.pos_supp_bound)};
  }
  return {std::move(t), nullptr};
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
DatasetEnvironment<E> DatasetEnvironment<E>::Cheapest(DatasetPtr<E> dataset) {
  const int n = dataset->NumChild();
  // Lazy children are leaves of the walk: a trie would only repeat their counts.
  if (dataset->HasLazyChildren()) return Of(std::move(dataset));
  if (n <= kArrayTrieMaxChildren) return OfArrayTrie(std::move(dataset));
  if (n <= kMapTrieMaxChildren) return OfMapTrie(std::move(dataset));
  return Of(std::move(dataset));
}

template <Edition E>
DatasetEnvironment<E> DatasetEnvironment<E>::Of(DatasetPtr<E> dataset) {
  return DatasetEnvironment<E>(std::move(dataset), nullptr, nullptr);
}

template <Edition E>
DatasetEnvironment<E> DatasetEnvironment<E>::OfMapTrie(DatasetPtr<E> dataset) {
  MapTriePtr<E> trie = MakeMapTrie(dataset);
  return DatasetEnvironment<E>(std::move(dataset), std::move(trie), nullptr);
}

template <Edition E>
DatasetEnvironment<E> DatasetEnvironment<E>::OfArrayTrie(DatasetPtr<E> dataset) {
  ArrayTriePtr<E> trie = MakeArrayTrie(dataset);
  return DatasetEnvironment<E>(std::move(dataset), nullptr, std::move(trie));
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
  // A trie child keeps the ancestor's dataset that its numbers refer to.
  return Visit(
      [&](const ArrayTriePtr<E>& t) {
        return DatasetEnvironment<E>(dataset_, nullptr, ArrayTrieChild(*t, step));
      },
      [&](const MapTriePtr<E>& t) {
        TrieChild<E> child = MapTrieChild(*t, step);
        return DatasetEnvironment<E>(dataset_, std::move(child.map_trie),
                                     std::move(child.array_trie));
      },
      [&](const DatasetPtr<E>& d) { return Cheapest(DatasetChild(*d, step)); });
}

#define INSTANTIATE(E) template class DatasetEnvironment<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
