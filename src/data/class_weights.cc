/*
 * Replaces a dataset's record weights with rescaled ones, and leaves them as they are when either
 * class has no rows.
 */
#include "data/class_weights.h"

#include <utility>
#include <vector>

namespace data {

void BalanceClassWeights(BinaryDataset* dataset) {
  const int num_pos = dataset->num_pos;
  const int num_neg = dataset->num_neg;
  if (num_pos == 0 || num_neg == 0) return;
  const double rows = static_cast<double>(num_pos) + num_neg;
  // With 10 positives and 90 negatives the factors are 5 and about 0.56, so unit weights total 50
  // per class.
  const double pos_factor = rows / (2.0 * num_pos);
  const double neg_factor = rows / (2.0 * num_neg);
  std::vector<float> weights(rows);
  for (int id = 0; id < num_pos + num_neg; ++id) {
    // Positives are numbered first.
    weights[id] =
        static_cast<float>(dataset->weights.Of(id) * (id < num_pos ? pos_factor : neg_factor));
  }
  dataset->weights = base::RecordWeights(std::move(weights));
}

}  // namespace data
