#include "data/binarize.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/flags.h"
#include "data/column_summary.h"
#include "data/csv.h"
#include "data/header.h"
#include "data/load_error.h"
#include "data/non_numbers.h"
#include "data/number_cells.h"
#include "data/supervised_cuts.h"
#include "data/value_key.h"

namespace data {

namespace {

// The rows with a usable label: positives then negatives, each in table order, which is
// the record id order of the dataset.
struct LabelledRows {
  std::vector<int64_t> ids;
  int num_pos = 0;
  IgnoredLabels ignored;
  LabelCounts labels;
};

LabelledRows SortRows(std::span<const std::string_view> labels, const LabelRule& rule) {
  LabelledRows rows;
  std::vector<int64_t> negatives;
  for (int64_t row = 0; row < static_cast<int64_t>(labels.size()); ++row) {
    rows.labels.Add(labels[row]);
    switch (rule.Of(labels[row])) {
      case LabelRule::Class::kPositive:
        rows.ids.push_back(row);
        break;
      case LabelRule::Class::kNegative:
        negatives.push_back(row);
        break;
      case LabelRule::Class::kNone:
        rows.ignored.Add(labels[row]);
    }
  }
  rows.num_pos = static_cast<int>(rows.ids.size());
  rows.ids.insert(rows.ids.end(), negatives.begin(), negatives.end());
  return rows;
}

bool IsBinaryValue(std::string_view cell) {
  bool one;
  return ParseZeroOneCell(cell, &one);
}

// Whether a column whose present cells hold these numbers reads as numbers: all of them do,
// or nearly all with at least two distinct numbers (a column of one number and a few words
// is a category column).
bool MostlyNumbers(const NumberTally& numbers, int64_t present_rows) {
  const int64_t numeric_rows = numbers.num_rows();
  if (numeric_rows == present_rows) return true;
  return numbers.values.size() >= 2 &&
         static_cast<double>(numeric_rows) >= kMinNumericShare * present_rows;
}

// A column's recipe, or none for a column left out.
using MaybeRecipe = std::optional<ColumnRecipe>;

// How a column read as categories that holds numbers could be read as numbers instead: the
// -na that makes its few other values missing, or -numeric, which makes every one missing
// ("-na n/a or -numeric c"); empty for a column without numbers.
std::string AsNumbersHint(const std::string& name, bool has_numbers, const NonNumbers& non) {
  if (!has_numbers) return "";
  std::string listed;
  for (std::string_view value : non.values)
    listed += (listed.empty() ? "" : ",") + std::string(value);
  // Every distinct value is listed only below the cap, and -na splits at commas.
  const bool listable = non.values.size() < NonNumbers::kMaxValues &&
                        std::count(listed.begin(), listed.end(), ',') + 1 ==
                            static_cast<std::ptrdiff_t>(non.values.size());
  return (listable ? "-na " + listed + " or " : "") + "-numeric " + name;
}

// The categories of a column: one per value its present cells (distinct, in the order of
// their first row) stand for (value_key.h), named as the first cell of that value is spelt,
// in byte order of the names; as_numbers:
// AsNumbersHint, named in the error of a column with too many values.
absl::StatusOr<MaybeRecipe> CategoricalRecipe(const std::string& name,
                                              std::span<const std::string_view> present,
                                              const std::string& as_numbers = "") {
  std::map<std::string, std::string> spelling_of_key;
  std::unordered_set<std::string_view> seen;  // each text is read as a value once
  for (std::string_view cell : present) {
    if (!seen.insert(cell).second) continue;
    spelling_of_key.try_emplace(ValueKey(cell), CategorySpelling(cell));
    if (spelling_of_key.size() > kMaxCategories) {
      return InvalidCsv(
          "column " + QuoteExcerpt(name) + " has more than " + std::to_string(kMaxCategories) +
          " distinct values, too many to binarise; leave it out with -ignore " + name +
          (as_numbers.empty() ? "" : ", or read it as numbers with " + as_numbers));
    }
  }
  std::vector<std::string> categories;
  for (auto& [key, spelling] : spelling_of_key) categories.push_back(std::move(spelling));
  std::sort(categories.begin(), categories.end());
  return MaybeRecipe(ColumnRecipe{name, ColumnKind::kCategorical, {}, std::move(categories)});
}

// The note for a column left out as a row identifier, or none when it does not look like one;
// present holds the distinct present cells of present_rows rows, as_numbers as for
// CategoricalRecipe.
std::optional<std::string> IdentifierNote(const std::string& name,
                                          std::span<const std::string_view> present,
                                          int64_t present_rows, const std::string& as_numbers) {
  if (present_rows < static_cast<int64_t>(kMinIdentifierRows)) return std::nullopt;
  const auto few = [&](size_t distinct) { return distinct <= kMaxDistinctShare * present_rows; };
  if (few(present.size())) return std::nullopt;  // fewer values still, as texts of one value merge
  std::set<std::string> keys;
  for (std::string_view text : present) keys.insert(ValueKey(text));
  const size_t distinct = keys.size();
  if (few(distinct)) return std::nullopt;
  const int percent = static_cast<int>(100 * distinct / present_rows);
  return "Column " + QuoteExcerpt(name) + " has a distinct value on " + std::to_string(percent) +
         "% of the rows, like a row identifier; it is left out (keep it " +
         (as_numbers.empty() ? "" : "as numbers with " + as_numbers + ", or ") +
         "with -categorical " + name + ").";
}

// The note for a column whose every training cell -na makes missing: it gives no feature.
std::string AllMissingNote(const std::string& name) {
  return "Column " + QuoteExcerpt(name) +
         ": -na names every value it holds, so every cell is missing; it is left out.";
}

bool Names(std::span<const std::string> columns, const std::string& name) {
  return std::find(columns.begin(), columns.end(), name) != columns.end();
}

// The cuts of a numeric column where its class changes: SupervisedCutGaps over its tally,
// each cut at the roundest number of its gap.
std::vector<double> LabelCuts(const NumberTally& tally, int bins, CutStop stop) {
  std::vector<double> cuts;
  for (const CutGap& gap :
       SupervisedCutGaps(tally.values, tally.weights, tally.num_classes, bins, stop)) {
    cuts.push_back(RoundestCut(gap.below, gap.above, gap.below + (gap.above - gap.below) / 2));
  }
  return cuts;
}

// What every column's recipe is learnt from besides its summary: the user's choices.
struct Training {
  int bins = 0;
  const ColumnChoices& choices;
  MissingCells missing_cells;
  MissingNumbers missing_numbers;
};

// The cuts of a date or duration column moved down to the coarsest whole day, hour, minute
// or second at or above the value below them (values holds the distinct training values,
// ascending), which splits the training rows as the cut does: after a day, not after its
// noon.
std::vector<double> WholeTimeCuts(std::span<const double> values, std::vector<double> cuts) {
  constexpr double kUnits[] = {1, 1.0 / 24, 1.0 / 1440, 1.0 / 86400};
  for (double& cut : cuts) {
    const double below = *std::prev(std::upper_bound(values.begin(), values.end(), cut));
    for (double unit : kUnits) {
      const double whole = std::floor(cut / unit) * unit;
      if (below <= whole && whole <= cut) {
        cut = whole;
        break;
      }
    }
  }
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

// The recipe of a numeric column from the tally of its training numbers.
MaybeRecipe NumericRecipe(const std::string& name, const NumberTally& tally, const Training& t,
                          NumberScale scale = NumberScale::kNumber) {
  const CutStop stop =
      t.choices.cuts == CutMethod::kRanked ? CutStop::kSignificance : CutStop::kDescriptionLength;
  std::vector<double> cuts = FromLabels(t.choices.cuts)
                                 ? LabelCuts(tally, t.bins, stop)
                                 : ReadableCuts(tally.values, QuantileCuts(tally, t.bins));
  if (scale != NumberScale::kNumber) cuts = WholeTimeCuts(tally.values, std::move(cuts));
  return ColumnRecipe{name, ColumnKind::kNumeric, std::move(cuts), {}, scale};
}

// The recipe of one text column, learnt from the summary of its training cells, or none
// when it is left out; a note in *notes when cells of a numeric column are not numbers or
// when the column is left out.
absl::StatusOr<MaybeRecipe> LearnTextRecipe(const ColumnSummary& s, const Training& t,
                                            std::vector<std::string>* notes) {
  const std::string& name = s.name;
  const ColumnChoices& choices = t.choices;
  std::vector<std::string_view> present;  // distinct, in the order of their first row
  std::vector<int64_t> present_cells;
  int64_t present_rows = 0;
  for (int64_t cell = 0; cell < s.num_cells(); ++cell) {
    if (t.missing_cells.Holds(s.texts[cell])) continue;
    present.push_back(s.texts[cell]);
    present_cells.push_back(cell);
    present_rows += s.rows[cell];
  }
  if (present.empty() && std::any_of(s.texts.begin(), s.texts.end(),
                                     [](std::string_view cell) { return !IsMissingRaw(cell); })) {
    notes->push_back(AllMissingNote(name));
    return MaybeRecipe();
  }
  if (Names(choices.categorical, name)) return CategoricalRecipe(name, present);
  const bool forced_numeric = Names(choices.numeric, name);
  if (!forced_numeric && std::all_of(present.begin(), present.end(), IsBinaryValue)) {
    return MaybeRecipe(ColumnRecipe{name, ColumnKind::kBinary, {}, {}});
  }
  std::vector<double> number_of_cell(s.num_cells(), std::nan(""));
  NonNumbers non;
  for (int64_t cell : present_cells) {
    if (double value; base::ParseReal(s.texts[cell], &value)) {
      number_of_cell[cell] = value;
    } else {
      non.Add(s.texts[cell], s.rows[cell]);
    }
  }
  const NumberTally tally = TallyNumbers(number_of_cell, s.rows, s.weights);
  if (!forced_numeric && !MostlyNumbers(tally, present_rows)) {
    const std::string as_numbers = AsNumbersHint(name, !tally.values.empty(), non);
    if (std::optional<std::string> note = IdentifierNote(name, present, present_rows, as_numbers)) {
      notes->push_back(std::move(*note));
      return MaybeRecipe();
    }
    return CategoricalRecipe(name, present, as_numbers);
  }
  if (non.count > 0) notes->push_back(NonNumbersNote(name, non));
  return NumericRecipe(name, tally, t);
}

// The recipe of a number column: the one LearnTextRecipe learns from the numbers' text,
// read from the numbers themselves. Every cell is a number, so the only note is for a column
// that -na makes wholly missing, and the identifier rule, which is for category columns,
// does not apply.
absl::StatusOr<MaybeRecipe> LearnNumberRecipe(const ColumnSummary& s, const Training& t,
                                              std::vector<std::string>* notes) {
  const std::string& name = s.name;
  const NumberScale scale = *s.number_scale;
  std::vector<double> number_of_cell(s.num_cells(), std::nan(""));
  for (int64_t cell = 0; cell < s.num_cells(); ++cell) {
    if (!t.missing_numbers.Holds(s.values[cell])) number_of_cell[cell] = s.values[cell];
  }
  const auto present = [](double value) { return !std::isnan(value); };
  if (std::none_of(number_of_cell.begin(), number_of_cell.end(), present) &&
      std::any_of(s.values.begin(), s.values.end(), present)) {
    notes->push_back(AllMissingNote(name));
    return MaybeRecipe();
  }
  if (Names(t.choices.categorical, name)) {
    std::deque<std::string> texts;
    std::vector<std::string_view> values;
    for (double value : number_of_cell) {
      if (present(value)) values.push_back(texts.emplace_back(NumberText(value, scale)));
    }
    absl::StatusOr<MaybeRecipe> recipe = CategoricalRecipe(name, values);
    if (recipe.ok() && recipe.value()) recipe.value()->scale = scale;
    return recipe;
  }
  const NumberTally tally = TallyNumbers(number_of_cell, s.rows, s.weights);
  // Dates and durations of 0 and 1 days are still dates and durations.
  if (!Names(t.choices.numeric, name) && scale == NumberScale::kNumber &&
      std::all_of(tally.values.begin(), tally.values.end(),
                  [](double v) { return v == 0 || v == 1; })) {
    return MaybeRecipe(ColumnRecipe{name, ColumnKind::kBinary, {}, {}});
  }
  return NumericRecipe(name, tally, t, scale);
}

absl::StatusOr<MaybeRecipe> LearnRecipe(const ColumnSummary& summary, const Training& t,
                                        std::vector<std::string>* notes) {
  if (summary.number_scale) return LearnNumberRecipe(summary, t, notes);
  return LearnTextRecipe(summary, t, notes);
}

// The summary of a table column over the training rows (in table order).
ColumnSummary SummaryOf(const RawTable& table, size_t column, std::span<const int64_t> rows,
                        std::span<const RowLabel> labels) {
  if (const std::optional<NumberColumn> numbers = table.NumbersOf(column)) {
    return SummarizeNumbers(table.names[column], *numbers, table.ScaleOf(column), rows, labels);
  }
  return SummarizeText(table.names[column], table.columns[column], rows, labels);
}

// The error for the choices' columns that the table does not have, or for a column given
// two kinds. A column both ignored and given a kind is ignored: -ignore is the stronger wish.
absl::Status ChoicesComplaint(std::span<const std::string> names, const ColumnChoices& choices) {
  const std::pair<const std::vector<std::string>*, std::string_view> named[] = {
      {&choices.ignore, "-ignore"},
      {&choices.numeric, "-numeric"},
      {&choices.categorical, "-categorical"},
  };
  for (const auto& [wanted, option] : named) {
    if (absl::Status unknown = UnknownColumns(*wanted, names, option); !unknown.ok()) {
      return unknown;
    }
  }
  for (const std::string& name : choices.numeric) {
    if (Names(choices.categorical, name)) {
      return LoadError("column " + QuoteExcerpt(name) +
                       " is named by both -numeric and -categorical");
    }
  }
  return absl::OkStatus();
}

std::vector<EncodedFeature> FeaturesOf(const ColumnRecipe& recipe) {
  std::vector<EncodedFeature> features;
  switch (recipe.kind) {
    case ColumnKind::kBinary:
      features.push_back(MakeFeature(recipe.name, FeatureTest::kOne));
      break;
    case ColumnKind::kNumeric:
      for (double cut : recipe.cuts) {
        features.push_back(MakeFeature(recipe.name, FeatureTest::kAtMost, cut, "", recipe.scale));
        features.push_back(MakeFeature(recipe.name, FeatureTest::kAbove, cut, "", recipe.scale));
      }
      break;
    case ColumnKind::kCategorical:
      for (const std::string& value : recipe.categories) {
        features.push_back(MakeFeature(recipe.name, FeatureTest::kEquals, 0, value, recipe.scale));
      }
      break;
  }
  return features;
}

// The 1-bits of words among the first n ids that fall in [begin, end), as a bitmap of ids.
base::Bitmap IdsBetween(const std::vector<uint64_t>& words, int64_t begin, int64_t end) {
  std::vector<uint32_t> ids;
  for (int64_t id = begin; id < end; ++id) {
    if (BitAt(words, id)) ids.push_back(static_cast<uint32_t>(id));
  }
  base::Bitmap bitmap = base::Bitmap::FromSorted(ids);
  bitmap.RunOptimize();
  return bitmap;
}

// The features of one column's recipe and, with negate, their negations, which come after
// every column's own features.
struct ColumnFeatures {
  std::vector<EncodedFeature> plain;
  std::vector<EncodedFeature> negations;
};

ColumnFeatures CandidatesOf(const ColumnRecipe& recipe, bool negate) {
  ColumnFeatures features{FeaturesOf(recipe), {}};
  if (negate) {
    for (const EncodedFeature& f : features.plain) {
      if (IsNegatable(f)) features.negations.push_back(Negation(f));
    }
  }
  return features;
}

}  // namespace

void AddNegations(BinarizedTable* table) {
  BinaryDataset& d = table->dataset;
  const base::Bitmap all_pos = base::Bitmap::Range(0, d.num_pos);
  const base::Bitmap all_neg = base::Bitmap::Range(d.num_pos, d.num_pos + d.num_neg);
  const size_t num_plain = d.features.size();
  for (size_t i = 0; i < num_plain; ++i) {
    base::Bitmap pos = AndNot(all_pos, d.features[i].pos);
    base::Bitmap neg = AndNot(all_neg, d.features[i].neg);
    const uint64_t ones = pos.Cardinality() + neg.Cardinality();
    if (ones == 0 || ones == static_cast<uint64_t>(d.num_pos) + d.num_neg) continue;
    pos.RunOptimize();
    neg.RunOptimize();
    EncodedFeature negation = Negation(table->encoding.features[i]);
    const int id = static_cast<int>(d.features.size());
    d.features.push_back(BinaryFeature{id, negation.name, std::move(pos), std::move(neg)});
    table->encoding.features.push_back(std::move(negation));
  }
}

std::vector<double> QuantileCuts(std::span<const double> sorted, int bins) {
  std::vector<WeightTally> none;
  return QuantileCuts(TallyNumbers(sorted, std::vector<int64_t>(sorted.size(), 1), none), bins);
}

std::vector<double> QuantileCuts(const NumberTally& tally, int bins) {
  std::vector<double> cuts;
  if (tally.values.empty()) return cuts;
  // ends[i]: the rows up to and including the i-th value, so the k-th sorted row's value is
  // the first whose end lies beyond k.
  std::vector<int64_t> ends(tally.rows.size());
  std::partial_sum(tally.rows.begin(), tally.rows.end(), ends.begin());
  const int64_t n = ends.back();
  const auto sorted = [&](int64_t k) {
    return tally.values[std::upper_bound(ends.begin(), ends.end(), k) - ends.begin()];
  };
  const double last = static_cast<double>(n - 1);
  for (int k = 1; k <= bins; ++k) {
    const double at = last * k / (bins + 1);
    const int64_t below = static_cast<int64_t>(std::floor(at));
    const double q = below + 1 < n ? sorted(below) + (at - below) * (sorted(below + 1) - sorted(below))
                                   : sorted(below);
    if (tally.values.front() <= q && q < tally.values.back() && (cuts.empty() || cuts.back() != q)) {
      cuts.push_back(q);
    }
  }
  return cuts;
}

std::vector<double> ReadableCuts(std::span<const double> sorted,
                                 std::span<const double> quantiles) {
  std::vector<double> cuts;
  for (double q : quantiles) {
    const auto above = std::upper_bound(sorted.begin(), sorted.end(), q);
    const double cut = RoundestCut(*std::prev(above), *above, q);
    if (cuts.empty() || cuts.back() != cut) cuts.push_back(cut);
  }
  return cuts;
}

double RoundestCut(double a, double b, double q) {
  const double quarter = b / 4 - a / 4;  // no overflow for far-apart a and b
  double lo = a + quarter;
  double hi = b - quarter;
  if (lo <= 0 && 0 <= hi) return 0;
  // A gap below zero is the mirror of one above it.
  const double sign = hi < 0 ? -1 : 1;
  if (sign < 0) {
    const double mirrored_lo = -hi;
    hi = -lo;
    lo = mirrored_lo;
  }
  const double mid = lo / 2 + hi / 2;
  // The largest power of ten with a multiple in [lo, hi] gives the fewest digits; 17 digits
  // tell any two doubles apart.
  const int top = static_cast<int>(std::floor(std::log10(hi))) + 1;
  for (int e = top; e > top - 18; --e) {
    const double step = std::pow(10.0, e);
    if (step == 0) break;  // below the smallest double
    const double first = std::ceil(lo / step);
    const double last = std::floor(hi / step);
    if (first > last) continue;
    const double k = std::clamp(std::round(mid / step), first, last);
    // Parsed from its decimal text, so that the cut is exactly the double that text names.
    double cut = 0;
    base::ParseReal(std::to_string(static_cast<int64_t>(k)) + "e" + std::to_string(e), &cut);
    cut *= sign;
    return a < cut && cut < b ? cut : q;
  }
  return q;
}

namespace {

// The weights of the labelled rows, in their order, read from the weight column.
absl::StatusOr<base::RecordWeights> RowWeights(const RawTable& table, size_t weight_at,
                                               std::string_view weight_name,
                                               const LabelledRows& rows) {
  std::vector<float> weights;
  for (int64_t row : rows.ids) {
    float w = 0;
    if (auto bad = ReadWeight(table, weight_at, row, &w)) {
      return BadCell(table, row, weight_name, *bad);
    }
    weights.push_back(w);
  }
  return base::RecordWeights(std::move(weights));
}

// Binarize, its errors about the table's content in the words of a CSV table.
absl::StatusOr<BinarizedTable> BinarizeInCsvWords(const RawTable& table, std::string_view label,
                                                  std::string_view weight, const LabelRule& rule,
                                                  int bins, bool negate,
                                                  const ColumnChoices& choices,
                                                  const std::atomic<bool>* stop) {
  if (absl::Status complaint = ChoicesComplaint(table.names, choices); !complaint.ok()) {
    return complaint;
  }
  const std::string label_name(TrimBlanks(label));
  const std::string weight_name(TrimBlanks(weight));
  if (absl::Status same = WeightIsLabel(label_name, weight_name); !same.ok()) return same;
  if (std::count(table.names.begin(), table.names.end(), label_name) > 1) {
    return InvalidCsv("label column " + QuoteExcerpt(label_name) + " appears more than once");
  }
  if (absl::Status repeated = RepeatedName(table.names); !repeated.ok()) return repeated;
  const std::optional<size_t> label_at = table.Find(label_name);
  if (!label_at) return NoLabelColumn(label_name, table.names);
  const size_t none = table.names.size();
  const size_t weight_at = weight_name.empty() ? none : table.Find(weight_name).value_or(none);
  if (!weight_name.empty() && weight_at == none) {
    return InvalidCsv("no weight column " + QuoteExcerpt(weight_name));
  }
  if (table.num_rows() == 0) {
    return InvalidCsv(table.from_columns ? "the table has no rows"
                                         : "no data rows after the header");
  }
  // A label given as numbers reads as their text: 1.0 is the label "1".
  const ColumnText label_cells(table, *label_at);
  const LabelledRows rows = SortRows(label_cells.cells(), rule);

  BinarizedTable out;
  Encoding& encoding = out.encoding;
  encoding.label = label_name;
  encoding.rule = rule;
  encoding.negative = rows.labels.SoleNegative(rule);
  encoding.weight = weight_name;
  encoding.missing = choices.missing;
  BinaryDataset& dataset = out.dataset;
  if (weight_at != none) {
    absl::StatusOr<base::RecordWeights> weights = RowWeights(table, weight_at, weight_name, rows);
    if (!weights.ok()) return weights.status();
    dataset.weights = std::move(weights).value();
  }
  // In table order, so that notes name values in the order the user sees them.
  std::vector<int64_t> table_order = rows.ids;
  std::sort(table_order.begin(), table_order.end());
  std::vector<RowLabel> labels;
  if (FromLabels(choices.cuts)) {
    labels.resize(table.num_rows());
    // Each label value its own class, numbered in byte order, or the positive rows and the
    // others.
    std::map<std::string_view, int> label_values;
    if (choices.cuts_of_every_label) {
      for (int64_t row : rows.ids) label_values.emplace(TrimBlanks(label_cells.cells()[row]), 0);
      int next = 0;
      for (auto& [value, index] : label_values) index = next++;
    }
    for (size_t id = 0; id < rows.ids.size(); ++id) {
      const int64_t row = rows.ids[id];
      const int label = choices.cuts_of_every_label
                            ? label_values.at(TrimBlanks(label_cells.cells()[row]))
                            : static_cast<int>(static_cast<int>(id) >= rows.num_pos);
      labels[row] = {label, dataset.weights.Of(static_cast<int64_t>(id))};
    }
  }
  const Training training{bins, choices, MissingCells(choices.missing),
                          MissingNumbers(choices.missing)};
  std::vector<EncodedFeature> candidates;
  std::vector<EncodedFeature> negations;
  for (size_t c = 0; c < table.names.size(); ++c) {
    if (c == *label_at || c == weight_at || Names(choices.ignore, table.names[c])) continue;
    if (Stopped(stop)) return Interrupted();
    absl::StatusOr<MaybeRecipe> recipe =
        LearnRecipe(SummaryOf(table, c, table_order, labels), training, &out.notes);
    if (!recipe.ok()) return recipe.status();
    if (!recipe.value()) continue;
    ColumnFeatures features = CandidatesOf(*recipe.value(), negate);
    for (EncodedFeature& f : features.plain) candidates.push_back(std::move(f));
    for (EncodedFeature& f : features.negations) negations.push_back(std::move(f));
    encoding.columns.push_back(std::move(*recipe.value()));
  }
  for (EncodedFeature& f : negations) candidates.push_back(std::move(f));

  out.rows = rows.ids;
  dataset.num_pos = rows.num_pos;
  dataset.num_neg = static_cast<int>(rows.ids.size()) - rows.num_pos;
  dataset.unlabelled = rows.ignored;
  dataset.labels = rows.labels;
  absl::StatusOr<std::vector<std::vector<uint64_t>>> bits =
      EncodeRows(candidates, table, rows.ids, choices.missing, stop);
  if (!bits.ok()) return bits.status();
  const int64_t n = static_cast<int64_t>(rows.ids.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (Stopped(stop)) return Interrupted();
    const std::vector<uint64_t>& words = bits.value()[i];
    int64_t ones = 0;
    for (uint64_t w : words) ones += std::popcount(w);
    if (ones == 0 || ones == n) continue;  // constant on the training rows
    const int id = static_cast<int>(encoding.features.size());
    dataset.features.push_back(BinaryFeature{id, candidates[i].name,
                                             IdsBetween(words, 0, rows.num_pos),
                                             IdsBetween(words, rows.num_pos, n)});
    encoding.features.push_back(std::move(candidates[i]));
  }
  return out;
}

// How many of the summary's training rows each feature holds: the features read the
// summary's distinct cells as they read rows, each cell counting for its rows.
absl::StatusOr<std::vector<int64_t>> OnesOf(std::span<const EncodedFeature> features,
                                            const ColumnSummary& s,
                                            std::span<const std::string> missing) {
  RawTable cells;
  cells.names = {s.name};
  cells.from_columns = true;
  cells.lines.resize(s.num_cells());
  std::iota(cells.lines.begin(), cells.lines.end(), 0);
  if (s.number_scale) {
    cells.columns.emplace_back();
    cells.numbers = {NumberColumn(s.values)};
    cells.scales = {*s.number_scale};
  } else {
    cells.columns = {s.texts};
  }
  absl::StatusOr<std::vector<std::vector<uint64_t>>> bits =
      EncodeRows(features, cells, cells.lines, missing);
  if (!bits.ok()) return bits.status();
  std::vector<int64_t> ones;
  for (const std::vector<uint64_t>& words : *bits) {
    int64_t count = 0;
    for (int64_t cell = 0; cell < s.num_cells(); ++cell) {
      if (BitAt(words, cell)) count += s.rows[cell];
    }
    ones.push_back(count);
  }
  return ones;
}

absl::StatusOr<BinaryDataset> EncodeTableInCsvWords(const RawTable& table,
                                                    const Encoding& encoding) {
  const std::optional<size_t> label_at = table.Find(encoding.label);
  if (!label_at) return NoLabelColumn(encoding.label, table.names);
  std::optional<size_t> weight_at;
  if (!encoding.weight.empty()) {
    weight_at = table.Find(encoding.weight);
    if (!weight_at) return InvalidCsv("no weight column " + QuoteExcerpt(encoding.weight));
  }
  const ColumnText label_cells(table, *label_at);
  const LabelledRows rows = SortRows(label_cells.cells(), encoding.rule);
  BinaryDataset dataset;
  if (weight_at) {
    absl::StatusOr<base::RecordWeights> weights =
        RowWeights(table, *weight_at, encoding.weight, rows);
    if (!weights.ok()) return weights.status();
    dataset.weights = std::move(weights).value();
  }
  dataset.num_pos = rows.num_pos;
  dataset.num_neg = static_cast<int>(rows.ids.size()) - rows.num_pos;
  dataset.unlabelled = rows.ignored;
  dataset.labels = rows.labels;
  absl::StatusOr<std::vector<std::vector<uint64_t>>> bits =
      EncodeRows(encoding.features, table, rows.ids, encoding.missing);
  if (!bits.ok()) return bits.status();
  const int64_t n = static_cast<int64_t>(rows.ids.size());
  for (size_t i = 0; i < encoding.features.size(); ++i) {
    const std::vector<uint64_t>& words = bits.value()[i];
    dataset.features.push_back(BinaryFeature{static_cast<int>(i), encoding.features[i].name,
                                             IdsBetween(words, 0, rows.num_pos),
                                             IdsBetween(words, rows.num_pos, n)});
  }
  return dataset;
}

}  // namespace

absl::StatusOr<Encoding> EncodingOfSummaries(Encoding encoding,
                                             std::span<const ColumnSummary> columns, int bins,
                                             bool negate, const ColumnChoices& choices,
                                             std::vector<std::string>* notes) {
  std::vector<std::string> names;
  for (const ColumnSummary& s : columns) names.push_back(s.name);
  names.push_back(encoding.label);
  if (!encoding.weight.empty()) names.push_back(encoding.weight);
  if (absl::Status complaint = ChoicesComplaint(names, choices); !complaint.ok()) {
    return complaint;
  }
  if (absl::Status repeated = RepeatedName(names); !repeated.ok()) return repeated;
  const Training training{bins, choices, MissingCells(choices.missing),
                          MissingNumbers(choices.missing)};
  std::vector<EncodedFeature> plain;
  std::vector<EncodedFeature> negations;
  for (const ColumnSummary& s : columns) {
    if (Names(choices.ignore, s.name)) continue;
    absl::StatusOr<MaybeRecipe> recipe = LearnRecipe(s, training, notes);
    if (!recipe.ok()) return recipe.status();
    if (!recipe.value()) continue;
    ColumnFeatures features = CandidatesOf(*recipe.value(), negate);
    encoding.columns.push_back(std::move(*recipe.value()));
    // Features constant on the training rows are dropped, as Binarize drops them.
    const int64_t n = std::accumulate(s.rows.begin(), s.rows.end(), int64_t{0});
    for (auto [from, to] : {std::pair(&features.plain, &plain),
                            std::pair(&features.negations, &negations)}) {
      absl::StatusOr<std::vector<int64_t>> ones = OnesOf(*from, s, choices.missing);
      if (!ones.ok()) return ones.status();
      for (size_t i = 0; i < from->size(); ++i) {
        if ((*ones)[i] > 0 && (*ones)[i] < n) to->push_back(std::move((*from)[i]));
      }
    }
  }
  encoding.features = std::move(plain);
  for (EncodedFeature& f : negations) encoding.features.push_back(std::move(f));
  return encoding;
}

absl::StatusOr<BinaryDataset> EncodeTable(const RawTable& table, const Encoding& encoding) {
  absl::StatusOr<BinaryDataset> out = EncodeTableInCsvWords(table, encoding);
  if (!out.ok()) return InTableWords(table, out.status());
  return out;
}

absl::StatusOr<BinarizedTable> Binarize(const RawTable& table, std::string_view label,
                                        std::string_view weight, const LabelRule& rule, int bins,
                                        bool negate, const ColumnChoices& choices,
                                        const std::atomic<bool>* stop) {
  absl::StatusOr<BinarizedTable> out =
      BinarizeInCsvWords(table, label, weight, rule, bins, negate, choices, stop);
  if (!out.ok()) return InTableWords(table, out.status());
  return out;
}

}  // namespace data
