// Scored index lists and the score order every sort of scored things in the system uses.
//
// Scores are float64 and may be NaN (an objective evaluated on empty data, for example).
// A plain `<` is not a strict weak order once NaN appears, and std::sort may then read
// past the range; ScoreLess ranks NaN below every number instead, so ascending sorts put
// NaN first and descending sorts (ScoreGreater) put it last.
#pragma once

#include <cmath>
#include <vector>

namespace base {

// a < b, with NaN below every number (-Inf included) and all NaNs equivalent.
inline bool ScoreLess(double a, double b) { return a < b || (std::isnan(a) && !std::isnan(b)); }
// a > b in the same order: NaN above nothing.
inline bool ScoreGreater(double a, double b) { return ScoreLess(b, a); }

struct ScoredIdx {
  int idx = 0;
  double score = 0;
};

using ScoredIndices = std::vector<ScoredIdx>;

// Sort in place by ascending, respectively descending, Score. Not stable: entries with
// equal scores end in no defined order.
void Sort(ScoredIndices& s);
void SortDesc(ScoredIndices& s);

// A new list holding prefix followed by suffix, with capacity for exactly both; the inputs
// are not changed.
template <typename T>
std::vector<T> CopyAppend(const std::vector<T>& prefix, const std::vector<T>& suffix) {
  std::vector<T> out;
  out.reserve(prefix.size() + suffix.size());
  out.insert(out.end(), prefix.begin(), prefix.end());
  out.insert(out.end(), suffix.begin(), suffix.end());
  return out;
}

}  // namespace base
