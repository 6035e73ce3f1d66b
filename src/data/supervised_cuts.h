// Cut points of a numeric column chosen from the labels of the training rows: where the
// class changes, not where the quantiles fall. A column such as capital-gain, 0 on nine rows
// out of ten, has no quantile above 0, yet the positives start at about 7,000.
//
// The method is recursive entropy splitting with the minimum-description-length stop: a
// segment of the sorted values is split at the gap that most lowers the weighted class
// entropy, and only when that gain pays for describing the split (the gain must exceed
// (log2(W - 1) + log2(3^k - 2) - k Ent(S) + k1 Ent(S1) + k2 Ent(S2)) / W, with W the
// segment's weight and k, k1, k2 the number of classes present in the segment and its two
// parts). Splits are taken best first (the largest total information gained), so a bound
// on the number of cuts keeps the most informative ones.
//
// The stop is strict on small tables: its cost grows as log2(W) while the gain a real
// threshold brings in few rows is small, and a threshold that matters only among the rows
// another column picks (the leaf of a tree, a rule's other literals) brings little over the
// whole column. CutStop::kSignificance therefore goes on past the stop, up to max_cuts: the
// splits that pay come first, then the best of the others that a G-test of the segment's
// two parts finds significant at 5 % (2 ln 2 times the information above 3.84 for two
// classes), each
// leaving at least half a quantile bin (the column's weight over 2 (max_cuts + 1)) on both
// sides. A threshold a tree would find stays a candidate for the rule search, while a
// column whose values say nothing of the label gets few cuts.
//
// The labels may have any number of classes: the entropies, the description length (k the
// classes present) and the G-test (of the segment's two parts by its classes, with one
// degree of freedom fewer than the classes present) read them all, so that a threshold
// between two of several classes is kept as it is between two.
//
// Weights count as row frequencies: a row of weight 3 is three rows, so a weighted table
// gets the cuts of its expanded rows. A segment weighing 2 or less is never split.
#pragma once

#include <span>
#include <vector>

namespace data {

// One training cell of a numeric column and the class of its row (0 .. k - 1; a binary
// label is two classes, either way round).
struct LabelledValue {
  double value = 0;
  int label = 0;
  double weight = 1;
};

// Two adjacent distinct values of a column with a cut between them: below < above.
struct CutGap {
  double below = 0;
  double above = 0;

  friend bool operator==(const CutGap&, const CutGap&) = default;
};

// When the splitting stops: where a split no longer pays for itself (-cuts label), or where
// no split is significant either (-cuts ranked).
enum class CutStop { kDescriptionLength, kSignificance };

// At most max_cuts gaps between adjacent distinct values at which the labels say to cut,
// ascending. Values of weight 0 are left out; none, one distinct value or a label that
// never changes give no cut. The weights are read as floats, as record weights are, and
// summed per value as TallyNumbers sums them (column_summary.h).
std::vector<CutGap> SupervisedCutGaps(std::span<const LabelledValue> values, int max_cuts,
                                      CutStop stop = CutStop::kDescriptionLength);

// The same from a column's distinct values, ascending, with the weight of each of
// num_classes classes on each: class k's on values[i] at weights[i * num_classes + k], as
// NumberTally holds them.
std::vector<CutGap> SupervisedCutGaps(std::span<const double> values,
                                      std::span<const double> weights, int num_classes,
                                      int max_cuts, CutStop stop);

}  // namespace data
