// The editions of the learner: one objective type each (`coverage.h`, `f1.h`), which holds
// everything that objective decides. Generic code takes the edition as a template parameter
// E and reads what differs from E's members; the .cc files instantiate it for every edition
// of LATTICE_FOR_EACH_EDITION, so a new objective is one more entry there.
#pragma once

#include <concepts>

#include "lattice/coverage.h"
#include "lattice/f1.h"

// Calls X(edition) once per edition; a .cc file defines X as its explicit instantiations.
#define LATTICE_FOR_EACH_EDITION(X) \
  X(lattice::Coverage)              \
  X(lattice::F1)

namespace lattice {

template <class E>
concept Edition = std::same_as<E, Coverage> || std::same_as<E, F1>;

}  // namespace lattice
