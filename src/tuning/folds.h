// Stratified folds over the records of a dataset (ids: positives 0 .. numPos-1, then the
// negatives): each class is shuffled with a fixed seed and dealt to the folds in turn, so
// every fold holds its share of each class (sizes differ by at most one per class) and every
// record lies in exactly one fold. The same counts and seed give the same folds.
#pragma once

#include <cstdint>
#include <vector>

namespace tuning {

// The fold (0 .. k-1) of every record id. REQUIRES: k >= 1.
std::vector<int> StratifiedFolds(int numPos, int numNeg, int k, uint64_t seed);

}  // namespace tuning
