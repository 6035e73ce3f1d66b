// The node-bound part every lattice objective embeds: the node it was derived for and the
// constraints of the walk.
#pragma once

#include "lattice/dataset_environment.h"
#include "lattice/edition.h"
#include "lattice/search_node.h"

namespace lattice {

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

}  // namespace lattice
