// Binarising: from a raw table (numbers, categories, text labels, missing cells) to the
// 0/1 features the learner reads, with the recipe learnt from the training rows only:
// - a column whose non-missing values are all 0 or 1 (or true and false, in any case) stays
//   one feature;
// - a column whose non-missing values read as numbers, all of them or at least
//   kMinNumericShare of them with two distinct numbers among them, is numeric; its other
//   cells count as missing (a typo or an "unknown" should not turn a numeric column into one
//   category per value), and a note names them. It gets up to `bins` cut points at
//   the quantiles 1/(bins+1) ... bins/(bins+1) (linear interpolation between the sorted
//   values), a cut q kept when min <= q < max. Such a cut lies between two adjacent distinct
//   values a <= q < b; it moves to the number with the fewest significant digits in the
//   middle half of that gap (31|32 gives 31.5, 6849|7298 gives 7000), which splits the
//   training rows as q does but reads better, and several cuts in one gap become one (a
//   large bins makes no more cuts than there are gaps). Each cut gives the features col<=q
//   and col>q;
// - any other column gets one feature col=value per distinct value, in byte order (at most
//   kMaxCategories of them); cells that stand for one value (value_key.h) are one category,
//   named as CategorySpelling names the first of them (12, 12.0 and 1.2e1 as 12; true and
//   TRUE as True);
// - a column guessed to hold categories whose present cells have a distinct value on more
//   than kMaxDistinctShare of at least kMinIdentifierRows rows names the rows rather than
//   describing them (an id, a timestamp): it is left out, with a note, as one-row rules
//   learnt from it would not carry over to new rows;
// - ColumnChoices can add texts that mean a missing cell, force a column's kind when the
//   guess above is wrong, leave columns out, and choose the cuts of numeric columns from the
//   labels instead of the quantiles (CutMethod::kLabel: up to `bins` cuts where the class
//   changes, chosen by supervised_cuts.h, each at the roundest number of its gap's middle
//   half as above; CutMethod::kRanked: up to `bins`, those cuts first, then the gaps where
//   the class changes significantly though too little to pay for the cut, so that a
//   threshold that matters only together with other columns stays a candidate);
// - with negate, every 0/1 feature and every category feature also gets its negation ("not
//   col", "col!=value"; a missing cell is 0 in it too), after all the others;
// - features constant on the training rows are dropped.
// A number column (of a table made from columns) gets the recipe its numbers' shortest text
// would get as CSV cells (3.0 as "3"; NaN missing), read from the numbers themselves: it is
// 0/1 or numeric, or categorical when named so, and never a row identifier.
// The training rows are the rows with a usable label; feature ids follow the columns in
// table order and, within a column, the order above.
#pragma once

#include <atomic>
#include <string_view>

#include "absl/status/statusor.h"
#include "data/binary_dataset.h"
#include "data/cells.h"
#include "data/column_summary.h"
#include "data/encoding.h"
#include "data/raw_table.h"

namespace data {

inline constexpr size_t kMaxCategories = 1000;
inline constexpr double kMinNumericShare = 0.9;
inline constexpr double kMaxDistinctShare = 0.9;
inline constexpr size_t kMinIdentifierRows = 20;

// How numeric columns are cut: at quantiles of their values, or where the labels say.
enum class CutMethod { kQuantile, kLabel, kRanked };

// Whether the method reads the training labels (label and ranked cuts).
inline bool FromLabels(CutMethod method) { return method != CutMethod::kQuantile; }

// The method's name for -cuts: "quantile", "label", "ranked".
inline const char* CutMethodName(CutMethod method) {
  switch (method) {
    case CutMethod::kQuantile:
      return "quantile";
    case CutMethod::kLabel:
      return "label";
    case CutMethod::kRanked:
      return "ranked";
  }
  return "";
}

// What the user says about the columns, where guessing from the cells is not enough.
struct ColumnChoices {
  std::vector<std::string> missing;      // texts that mean a missing cell, besides the usual
  std::vector<std::string> numeric;      // columns read as numbers whatever their cells
  std::vector<std::string> categorical;  // columns read as categories whatever their cells
  std::vector<std::string> ignore;       // columns not read at all
  CutMethod cuts = CutMethod::kQuantile;
  // Whether cuts from the labels tell every label value from the others (a learning of
  // several classes) rather than the positive rows from the negative ones.
  bool cuts_of_every_label = false;
};

struct BinarizedTable {
  BinaryDataset dataset;
  Encoding encoding;
  // What the user should know about how the columns were read, one line each.
  std::vector<std::string> notes;
  // The table row of each record id.
  std::vector<int64_t> rows;
};

// Binarises the table with the label column, the weight column (empty: none) and the
// label rule given. Fails with a one-line error when the label or the weight column is
// missing, a weight is bad, a column has too many distinct values, or the choices name a
// column the table does not have or give one column two kinds. Once another thread sets
// stop (when given), it fails with a Cancelled error within a column or a feature's rows:
// binarising a large table takes seconds, which a Ctrl-C must not wait for.
absl::StatusOr<BinarizedTable> Binarize(const RawTable& table, std::string_view label,
                                        std::string_view weight, const LabelRule& rule, int bins,
                                        bool negate = false, const ColumnChoices& choices = {},
                                        const std::atomic<bool>* stop = nullptr);

// The encoding Binarize makes of a table, from the summaries of its columns over the
// training rows instead of their cells (column_summary.h): a table held in parts elsewhere
// learns the encoding its whole would. encoding holds the label, its rule, the negative
// label, the weight column's name and the missing texts (choices.missing) already; columns
// are in table order without the label and weight columns, and those the choices ignore are
// passed over. The notes are Binarize's; the errors too, but for those about cells, which
// the summaries cannot name. A summary weighs its rows for cuts from the labels.
absl::StatusOr<Encoding> EncodingOfSummaries(Encoding encoding,
                                             std::span<const ColumnSummary> columns, int bins,
                                             bool negate, const ColumnChoices& choices,
                                             std::vector<std::string>* notes);

// The dataset of a table's labelled rows under an encoding made before, from other rows or
// from summaries of them (a partition of a table too large for one machine, encoded as the
// whole table was): every feature of the encoding, constant on these rows or not, so that
// feature ids are the encoding's; positives first, as Binarize numbers them. Fails as
// Binarize does on a missing label or weight column or a bad weight, and when a feature's
// column is missing.
absl::StatusOr<BinaryDataset> EncodeTable(const RawTable& table, const Encoding& encoding);

// Adds the negation of every feature of a table that was loaded as 0/1 columns (no missing
// cells), after the others; negations that do not vary are left out.
void AddNegations(BinarizedTable* table);

// The quantiles of a numeric column from its sorted values (see above), ascending, each q
// with min <= q < max; from its tally, the same as from the sorted values it counts.
std::vector<double> QuantileCuts(std::span<const double> sorted, int bins);
std::vector<double> QuantileCuts(const NumberTally& tally, int bins);

// The cuts of a numeric column: one per gap between adjacent distinct sorted values that
// holds one of the ascending quantiles, at the roundest number of the gap's middle half.
std::vector<double> ReadableCuts(std::span<const double> sorted, std::span<const double> quantiles);

// The number with the fewest significant digits in [a + (b-a)/4, b - (b-a)/4], the one
// nearest the middle among those; q, which lies in [a, b), when no such number is strictly
// between a and b (a gap as narrow as the precision of double).
double RoundestCut(double a, double b, double q);

}  // namespace data
