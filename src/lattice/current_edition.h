// Transitional: the stages above the lattice are still built once per edition (TARVEL_F1)
// and name the lattice types for that build's edition through CurrentEdition.
#pragma once

#include <type_traits>

#include "base/edition.h"
#include "lattice/edition.h"

using CurrentEdition = std::conditional_t<base::kF1, lattice::F1, lattice::Coverage>;
