// Weights that give both classes of a table the same total: each record's weight times
// n / (2 * rows of its class), the weights scikit-learn's class_weight="balanced" gives.
// A learner that values a covered positive as much as a covered negative describes the
// majority when the positives are rare; balanced, a rule that covers a share of the
// positives weighs as much as one covering that share of the negatives.
#pragma once

#include "data/binary_dataset.h"

namespace data {

// Multiplies every record's weight by the factor of its class, counted in rows (not in
// weight, as scikit-learn counts them); a class without rows changes nothing.
void BalanceClassWeights(BinaryDataset* dataset);

}  // namespace data
