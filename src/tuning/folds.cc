#include "tuning/folds.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <tuple>
#include <utility>

namespace tuning {

namespace {

// The ids first .. first+count-1 in a Fisher-Yates shuffle on the generator's raw draws,
// which the standard fixes; the library's shuffle and distributions are free to differ
// between implementations.
std::vector<int> Shuffled(int first, int count, std::mt19937_64& draw) {
  std::vector<int> ids(count);
  std::iota(ids.begin(), ids.end(), first);
  for (int i = count - 1; i > 0; --i) std::swap(ids[i], ids[draw() % (i + 1)]);
  return ids;
}

// How many of a class of `count` records a sample of sampleSize out of total takes: its
// share, rounded, but at least k (or all of them).
int ClassShare(int count, int total, int64_t sampleSize, int k) {
  const auto share = static_cast<int>(
      std::llround(static_cast<double>(sampleSize) * count / static_cast<double>(total)));
  return std::min(count, std::max(share, k));
}

}  // namespace

std::vector<int> StratifiedFolds(int numPos, int numNeg, int k, uint64_t seed) {
  std::vector<int> folds(static_cast<size_t>(numPos) + numNeg);
  std::mt19937_64 draw(seed);
  int next = 0;  // the negatives go on where the positives stopped, to even out the sizes
  for (auto [first, count] : {std::pair{0, numPos}, std::pair{numPos, numNeg}}) {
    for (int id : Shuffled(first, count, draw)) {
      folds[id] = next;
      next = (next + 1) % k;
    }
  }
  return folds;
}

std::vector<int> SampledFolds(int numPos, int numNeg, int k, int64_t sampleSize, uint64_t seed) {
  const int total = numPos + numNeg;
  if (sampleSize == 0 || sampleSize >= total) return StratifiedFolds(numPos, numNeg, k, seed);
  const int samplePos = ClassShare(numPos, total, sampleSize, k);
  // The negatives take the rest, so that the sample has the size asked for.
  const int sampleNeg =
      std::min<int64_t>(numNeg, std::max<int64_t>(sampleSize - samplePos, std::min(numNeg, k)));
  // The sample's own folds, dealt to the sampled records in id order.
  const std::vector<int> sampleFolds = StratifiedFolds(samplePos, sampleNeg, k, seed);
  std::vector<int> folds(static_cast<size_t>(total), kNoFold);
  std::mt19937_64 draw(seed + 1);  // not the folds' stream: a sample is no prefix of them
  int next = 0;
  for (auto [first, count, taken] :
       {std::tuple{0, numPos, samplePos}, std::tuple{numPos, numNeg, sampleNeg}}) {
    std::vector<int> ids = Shuffled(first, count, draw);
    ids.resize(taken);
    std::sort(ids.begin(), ids.end());
    for (int id : ids) folds[id] = sampleFolds[next++];
  }
  return folds;
}

}  // namespace tuning
