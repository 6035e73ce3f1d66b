// Stratified folds over the records of a dataset (ids: positives 0 .. numPos-1, then the
// negatives): each class is shuffled with a fixed seed and dealt to the folds in turn, so
// every fold holds its share of each class (sizes differ by at most one per class) and every
// record lies in exactly one fold. The same counts and seed give the same folds. Folds over a
// sample of the records serve a cross-validation that would cost too much on all of them.
#pragma once

#include <cstdint>
#include <vector>

namespace tuning {

// The fold (0 .. k-1) of every record id. REQUIRES: k >= 1.
std::vector<int> StratifiedFolds(int num_pos, int num_neg, int k, uint64_t seed);

// The fold of a record left out of a sample.
inline constexpr int kNoFold = -1;

// Stratified folds over a stratified sample of about sampleSize records: each class keeps its
// share of the sample (rounded, and at least k records of a class that has that many, so that
// every fold holds both classes), drawn with the seed; the records left out have kNoFold.
// A sampleSize of 0 or at least the number of records is no sampling: StratifiedFolds
// itself. REQUIRES: k >= 1, sampleSize >= 0.
std::vector<int> SampledFolds(int num_pos, int num_neg, int k, int64_t sample_size, uint64_t seed);

}  // namespace tuning
