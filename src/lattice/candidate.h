// A scored itemset offered to the top-K heap, and the order candidates rank in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lattice/dataset_environment.h"
#include "lattice/edition.h"
#include "lattice/max_objective.h"
#include "lattice/search_node.h"

namespace lattice {

// Where a node stands in the order a one-thread depth-first search visits it: warm starts
// first, in the order they are given ({0, n}), then the walked nodes in pre-order ({1, then
// the child position of every step}). Candidates of equal score rank by it, the smaller
// first, so that what a search keeps is the same whatever its threads and their timing.
using VisitKey = std::vector<int>;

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
inline bool RanksBelow(double a_score, const VisitKey& a_key, double b_score,
                       const VisitKey& b_key) {
  return a_score < b_score || (a_score == b_score && a_key > b_key);
}
template <Edition E>
bool RanksBelow(const Candidate<E>& a, const Candidate<E>& b) {
  return RanksBelow(a.score, a.key, b.score, b.key);
}
template <Edition E>
using CandidatePtr = std::shared_ptr<Candidate<E>>;

}  // namespace lattice
