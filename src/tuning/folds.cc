#include "tuning/folds.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>

namespace tuning {

std::vector<int> StratifiedFolds(int numPos, int numNeg, int k, uint64_t seed) {
  std::vector<int> folds(static_cast<size_t>(numPos) + numNeg);
  std::mt19937_64 draw(seed);
  int next = 0;  // the negatives go on where the positives stopped, to even out the sizes
  for (auto [first, count] : {std::pair{0, numPos}, std::pair{numPos, numNeg}}) {
    std::vector<int> ids(count);
    std::iota(ids.begin(), ids.end(), first);
    // A Fisher-Yates shuffle on the generator's raw draws, which the standard fixes; the
    // library's shuffle and distributions are free to differ between implementations.
    for (int i = count - 1; i > 0; --i) std::swap(ids[i], ids[draw() % (i + 1)]);
    for (int id : ids) {
      folds[id] = next;
      next = (next + 1) % k;
    }
  }
  return folds;
}

}  // namespace tuning
