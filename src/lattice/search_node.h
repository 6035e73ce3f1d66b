// The vocabulary of the lattice search: itemsets, steps to children, a node's environment
// in one of three representations (conditional dataset, map trie, array trie), the
// objective interfaces the search maximises, and the scored candidates it keeps.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "lattice/weights.h"

namespace lattice {

template <Edition E>
class MapTrie;
template <Edition E>
class ArrayTrie;
template <Edition E>
class SearchContext;

// Feature ids of a node's itemset in the order they were added; the root is empty.
using ItemsetState = std::vector<int>;
using ItemsetSolution = std::vector<int>;
// A child of a node, named by its position among the node's children.
using ItemAction = int;

// Where a node stands in the order a one-thread depth-first search visits it: warm starts
// first, in the order they are given ({0, n}), then the walked nodes in pre-order ({1, then
// the child position of every step}). Candidates of equal score rank by it, the smaller
// first, so that what a search keeps is the same whatever its threads and their timing.
using VisitKey = std::vector<int>;

// The cheapest representation for a node's size: array trie up to 16 candidate features,
// map trie up to 32, conditional dataset above. Small value, copied freely; the datasets and
// tries it refers to are shared and read-only, except a trie conditioned with reuse by the
// depth-first walker inside one thread.
template <Edition E>
struct DatasetEnvironment {
  // Always set; in a trie environment made by Forward it is an ancestor's dataset.
  DatasetPtr<E> dataset;
  std::shared_ptr<lattice::MapTrie<E>> map_trie;
  std::shared_ptr<lattice::ArrayTrie<E>> array_trie;

  static DatasetEnvironment<E> NewDatasetEnvironment(DatasetPtr<E> dataset);

  // The node's own covered records.
  DatasetPtr<E> ToDataset() const;
  int NumChild() const;
  // 2 array trie, 1 map trie, 0 dataset.
  int Type() const;
};

// MaxObjective: the contract between the search and the function it maximises. One object
// is derived per visited node; it is prepared and evaluated by the thread that visits the
// node and only read afterwards.
template <Edition E>
class MaxObjective {
 public:
  virtual ~MaxObjective() = default;
  virtual std::shared_ptr<MaxObjective<E>> Derive(const DatasetEnvironment<E>& env,
                                                  const ItemsetState& state) const = 0;
  virtual double Estimate() const = 0;
  virtual double Eval() const = 0;
  virtual bool Extendable(const SearchContext<E>& ctx) const = 0;
  virtual void PrepareStatistics(const SearchContext<E>& ctx, bool minimal) = 0;
  virtual double UpperBound() const = 0;
  virtual bool Valid() const = 0;
};

template <Edition E>
class LatticeMaxObjective : public MaxObjective<E> {
 public:
  virtual double ChildScore(const SumWeights64<E>& pw, const SumWeights64<E>& cw) const = 0;
  // The support a descendant `step` levels below must beat to be worth visiting; an
  // objective that reads the heap's minimum should pass it through ctx.AdmittingTies, so
  // that the walk's result does not depend on its threads.
  virtual double LookaheadSupportBound(const SearchContext<E>& ctx, int step) const = 0;
  // The depth of the deepest nodes the walk visits: they are never extended, so their
  // children are not computed.
  virtual int MaxDepth() const = 0;
};

template <Edition E>
using ObjectivePtr = std::shared_ptr<MaxObjective<E>>;

// The node-bound part every objective embeds.
struct Constraints {
  int max_depth = 0;
};
template <Edition E>
struct ConstrainedObjective {
  DatasetEnvironment<E> env;
  ItemsetState state;
  lattice::Constraints constraints;
  bool Valid() const { return true; }
};

// A scored itemset offered to the top-K heap.
template <Edition E>
struct Candidate {
  double score = 0;
  DatasetEnvironment<E> env;
  ItemsetState state;
  ObjectivePtr<E> obj;
  ItemsetSolution solution;  // the same itemset as State
  std::string source;        // "Warm", "DFS" or "BFS"
  VisitKey key;
};

// The ranking of candidates: by score, then the smaller visit key first. True when the
// candidate (aScore, aKey) ranks below (bScore, bKey).
inline bool RanksBelow(double aScore, const VisitKey& aKey, double bScore, const VisitKey& bKey) {
  return aScore < bScore || (aScore == bScore && aKey > bKey);
}
template <Edition E>
bool RanksBelow(const Candidate<E>& a, const Candidate<E>& b) {
  return RanksBelow(a.score, a.key, b.score, b.key);
}
template <Edition E>
using CandidatePtr = std::shared_ptr<Candidate<E>>;

// The feasible children of a node: child positions in ascending order whose positive
// support beats the objective's lookahead bound, which is re-read at every position (it can
// only rise, so this prunes at least as much as reading it once). A pull stream: the
// consumer takes positions with Next() and gives up early by not asking for more. When
// shared by several threads (the parallel search's workers), every position goes to
// exactly one of them.
template <Edition E>
class ActionStream {
 public:
  ActionStream(DatasetEnvironment<E> env, const SearchContext<E>& ctx, bool shared);
  // The next feasible position, or nothing once the children are exhausted.
  std::optional<ItemAction> Next();

 private:
  std::optional<ItemAction> NextUnlocked();
  bool Feasible(int position, double bound) const;

  DatasetEnvironment<E> env_;
  const SearchContext<E>& ctx_;
  int next_ = 0;
  int end_ = 0;
  double fixed_bound_ = 0;  // F1 edition: the bound read once at the start
  const bool shared_;
  std::mutex mu_;  // guards next_ when shared_
};

// The stream of feasible children of the context's node.
template <Edition E>
std::unique_ptr<ActionStream<E>> FeasibleActions(const DatasetEnvironment<E>& env,
                                                 const SearchContext<E>& ctx, bool shared = false);

// The child node at `action`: its environment and its itemset (a fresh list). With reusable
// set, a trie child may take over the parent's storage at and below that position.
template <Edition E>
std::pair<DatasetEnvironment<E>, ItemsetState> Forward(const DatasetEnvironment<E>& env,
                                                       const SearchContext<E>& ctx,
                                                       const ItemsetState& state, ItemAction action,
                                                       bool reusable);

}  // namespace lattice
