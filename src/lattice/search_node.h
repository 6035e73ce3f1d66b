// A node of the lattice search as the walkers see it: its itemset, the steps to its
// children, and the step into one child (Forward), which reads the bounds of the search's
// objective and leaves the representations to DatasetEnvironment.
#pragma once

#include <utility>
#include <vector>

#include "lattice/dataset_environment.h"
#include "lattice/edition.h"

namespace lattice {

template <Edition E>
class SearchContext;

// Feature ids of a node's itemset in the order they were added; the root is empty.
using ItemsetState = std::vector<int>;
using ItemsetSolution = std::vector<int>;
// A child of a node, named by its position among the node's children.
using ItemAction = int;

// The child node at `action`: its environment and its itemset (a fresh list). With reusable
// set, a trie child may take over the parent's storage at and below that position.
template <Edition E>
std::pair<DatasetEnvironment<E>, ItemsetState> Forward(const DatasetEnvironment<E>& env,
                                                       const SearchContext<E>& ctx,
                                                       const ItemsetState& state, ItemAction action,
                                                       bool reusable);

}  // namespace lattice
