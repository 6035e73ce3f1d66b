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
int ClassShare(int count, int total, int64_t sample_size, int k) {
  const auto share = static_cast<int>(
      std::llround(static_cast<double>(sample_size) * count / static_cast<double>(total)));
  return std::min(count, std::max(share, k));
}

}  // namespace

std::vector<int> StratifiedFolds(int num_pos, int num_neg, int k, uint64_t seed) {
  std::vector<int> folds(static_cast<size_t>(num_pos) + num_neg);
  std::mt19937_64 draw(seed);
  int next = 0;  // the negatives go on where the positives stopped, to even out the sizes
  for (auto [first, count] : {std::pair{0, num_pos}, std::pair{num_pos, num_neg}}) {
    for (int id : Shuffled(first, count, draw)) {
      folds[id] = next;
      next = (next + 1) % k;
    }
  }
  return folds;
}

std::vector<int> SampledFolds(int num_pos, int num_neg, int k, int64_t sample_size, uint64_t seed) {
  const int total = num_pos + num_neg;
  if (sample_size == 0 || sample_size >= total) return StratifiedFolds(num_pos, num_neg, k, seed);
  const int sample_pos = ClassShare(num_pos, total, sample_size, k);
  // The negatives take the rest, so that the sample has the size asked for.
  const int sample_neg =
      std::min<int64_t>(num_neg, std::max<int64_t>(sample_size - sample_pos, std::min(num_neg, k)));
  // The sample's own folds, dealt to the sampled records in id order.
  const std::vector<int> sample_folds = StratifiedFolds(sample_pos, sample_neg, k, seed);
  std::vector<int> folds(static_cast<size_t>(total), kNoFold);
  std::mt19937_64 draw(seed + 1);  // not the folds' stream: a sample is no prefix of them
  int next = 0;
  for (auto [first, count, taken] :
       {std::tuple{0, num_pos, sample_pos}, std::tuple{num_pos, num_neg, sample_neg}}) {
    std::vector<int> ids = Shuffled(first, count, draw);
    ids.resize(taken);
    std::sort(ids.begin(), ids.end());
    for (int id : ids) folds[id] = sample_folds[next++];
  }
  return folds;
}

}  // namespace tuning
