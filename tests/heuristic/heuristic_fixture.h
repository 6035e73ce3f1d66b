// Helpers shared by the tests of the heuristic's improvement steps and passes.
#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

#include "lattice/edition.h"
#include "objective/draft_rule.h"
#include "objective/objective_fixture.h"

namespace heuristictest {

inline constexpr double kTol = 1e-9;

// The random datasets the tests run on.
inline const std::vector<objectivetest::DataSpec> kSpecs = objectivetest::MixedSpecs(21);

inline bool Contains(const std::vector<int>& s, int i) {
  return std::find(s.begin(), s.end(), i) != s.end();
}

// F − G of the set of items.
template <lattice::Edition E>
double Value(const objectivetest::Case<E>& c, const std::vector<int>& items) {
  return c.obj->GainAt(objective::MakeDraftRule(*c.obj, items));
}

// Every item of a ground set of n.
inline std::vector<int> Every(int n) {
  std::vector<int> all(n);
  std::iota(all.begin(), all.end(), 0);
  return all;
}

}  // namespace heuristictest
