/*
 * Sorts scored lists in place through the NaN-aware comparisons; idx takes no part, so it cannot
 * settle ties.
 */
#include "base/scores.h"

#include <algorithm>

namespace base {

void Sort(ScoredIndices& s) {
  std::sort(s.begin(), s.end(),
            [](const ScoredIdx& a, const ScoredIdx& b) { return ScoreLess(a.score, b.score); });
}

void SortDesc(ScoredIndices& s) {
  std::sort(s.begin(), s.end(),
            [](const ScoredIdx& a, const ScoredIdx& b) { return ScoreGreater(a.score, b.score); });
}

}  // namespace base
