#include "base/scores.h"

#include <algorithm>

namespace sliceutil {

void Sort(ScoredIndices& s) {
  std::sort(s.begin(), s.end(),
            [](const ScoredIdx& a, const ScoredIdx& b) { return ScoreLess(a.Score, b.Score); });
}

void SortDesc(ScoredIndices& s) {
  std::sort(s.begin(), s.end(),
            [](const ScoredIdx& a, const ScoredIdx& b) { return ScoreGreater(a.Score, b.Score); });
}

}  // namespace sliceutil
