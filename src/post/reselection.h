// The reselection procedures of procedures.h as values: which one a task of post refinement
// runs, the name the log gives its result, and the function that runs it.
#pragma once

#include "lattice/edition.h"
#include "post/procedures.h"

namespace post {

enum class Reselection {
  kDistortedGreedy,
  kCostScaledGreedy,
  kGreedyRatio,
  kTwoSetGreedy,
  kUnboundedDistortedGreedy,
  kDoubleGreedy,
  kRandomGreedy,
};

// "PostDG", "PostCSG", "PostGreedyRatio", "PostSG", "PostUDG", "PostUSM" and "PostRG" in the
// enum's order.
const char* ReselectionName(Reselection procedure);

// The ReselectBy… function of procedures.h that the value names.
template <lattice::Edition E>
ReselectionProcedure<E> ReselectionFunction(Reselection procedure);

}  // namespace post
