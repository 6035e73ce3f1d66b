#include "data/binarize.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/flags.h"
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

// Whether a column with these numbers among its present cells reads as numbers: all of them
// do, or nearly all with at least two distinct numbers (a column of one number and a few
// words is a category column).
bool MostlyNumbers(std::span<const double> sorted, size_t present) {
  if (sorted.size() == present) return true;
  const bool two_distinct = !sorted.empty() && sorted.front() != sorted.back();
  return two_distinct && static_cast<double>(sorted.size()) >= kMinNumericShare * present;
}

// A column's recipe, or none for a column left out.
using MaybeRecipe = std::optional<ColumnRecipe>;

// How a column read as categories that holds numbers could be read as numbers instead: the
// -na that makes its few other values missing, or -numeric, which makes every one missing
// ("-na n/a or -numeric c"); empty for a column without numbers.
std::string AsNumbersHint(const std::string& name, std::span<const double> numbers,
                          const NonNumbers& non) {
  if (numbers.empty()) return "";
  std::string listed;
  for (std::string_view value : non.values)
    listed += (listed.empty() ? "" : ",") + std::string(value);
  // Every distinct value is listed only below the cap, and -na splits at commas.
  const bool listable = non.values.size() < NonNumbers::kMaxValues &&
                        std::count(listed.begin(), listed.end(), ',') + 1 ==
                            static_cast<std::ptrdiff_t>(non.values.size());
  return (listable ? "-na " + listed + " or " : "") + "-numeric " + name;
}

// The categories of a column: one per value its present cells stand for (value_key.h), named
// as the first cell of that value is spelt, in byte order of the names; as_numbers:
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
// as_numbers as for CategoricalRecipe.
std::optional<std::string> IdentifierNote(const std::string& name,
                                          std::span<const std::string_view> present,
                                          const std::string& as_numbers) {
  if (present.size() < kMinIdentifierRows) return std::nullopt;
  const auto few = [&](size_t distinct) { return distinct <= kMaxDistinctShare * present.size(); };
  const std::set<std::string_view> texts(present.begin(), present.end());
  if (few(texts.size())) return std::nullopt;  // fewer values still, as texts of one value merge
  std::set<std::string> keys;
  for (std::string_view text : texts) keys.insert(ValueKey(text));
  const size_t distinct = keys.size();
  if (few(distinct)) return std::nullopt;
  const int percent = static_cast<int>(100 * distinct / present.size());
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

// The class (its index) and weight of every table row that is a training row, for cuts
// chosen from the labels.
struct RowLabel {
  int label = 0;
  double weight = 0;
};

// The cuts of a numeric column where its class changes: the training rows' numbers with
// their labels, cut by SupervisedCutGaps, each cut at the roundest number of its gap.
// numberAt(row) is the number of a row, or none.
template <typename NumberAt>
std::vector<double> LabelCuts(std::span<const int64_t> rows, std::span<const RowLabel> labels,
                              int bins, CutStop stop, NumberAt number_at) {
  std::vector<LabelledValue> values;
  for (int64_t row : rows) {
    if (const std::optional<double> value = number_at(row)) {
      values.push_back({*value, labels[row].label, labels[row].weight});
    }
  }
  std::vector<double> cuts;
  for (const CutGap& gap : SupervisedCutGaps(values, bins, stop)) {
    cuts.push_back(RoundestCut(gap.below, gap.above, gap.below + (gap.above - gap.below) / 2));
  }
  return cuts;
}

// What every column's recipe is learnt from besides its cells: the training rows in table
// order, their labels (for cuts from the labels), and the user's choices.
struct Training {
  std::span<const int64_t> rows;
  std::span<const RowLabel> labels;
  int bins = 0;
  const ColumnChoices& choices;
  MissingCells missing_cells;
  MissingNumbers missing_numbers;
};

// The cuts of a date or duration column moved down to the coarsest whole day, hour, minute
// or second at or above the value below them (sorted holds the training values), which
// splits the training rows as the cut does: after a day, not after its noon.
std::vector<double> WholeTimeCuts(std::span<const double> sorted, std::vector<double> cuts) {
  constexpr double kUnits[] = {1, 1.0 / 24, 1.0 / 1440, 1.0 / 86400};
  for (double& cut : cuts) {
    const double below = *std::prev(std::upper_bound(sorted.begin(), sorted.end(), cut));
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

// The recipe of a numeric column from the sorted numbers of its training rows; numberAt as
// for LabelCuts.
template <typename NumberAt>
MaybeRecipe NumericRecipe(const std::string& name, std::span<const double> sorted,
                          const Training& t, NumberAt number_at,
                          NumberScale scale = NumberScale::kNumber) {
  const CutStop stop =
      t.choices.cuts == CutMethod::kRanked ? CutStop::kSignificance : CutStop::kDescriptionLength;
  std::vector<double> cuts = FromLabels(t.choices.cuts)
                                 ? LabelCuts(t.rows, t.labels, t.bins, stop, number_at)
                                 : ReadableCuts(sorted, QuantileCuts(sorted, t.bins));
  if (scale != NumberScale::kNumber) cuts = WholeTimeCuts(sorted, std::move(cuts));
  return ColumnRecipe{name, ColumnKind::kNumeric, std::move(cuts), {}, scale};
}

// The recipe of one text column, learnt from the cells of the training rows, or none when
// it is left out; a note in *notes when cells of a numeric column are not numbers or when
// the column is left out.
absl::StatusOr<MaybeRecipe> LearnTextRecipe(const std::string& name,
                                            std::span<const std::string_view> cells,
                                            const Training& t, std::vector<std::string>* notes) {
  const ColumnChoices& choices = t.choices;
  std::vector<std::string_view> present;
  for (int64_t row : t.rows) {
    if (!t.missing_cells.Holds(cells[row])) present.push_back(cells[row]);
  }
  if (present.empty() && std::any_of(t.rows.begin(), t.rows.end(),
                                     [&](int64_t row) { return !IsMissingRaw(cells[row]); })) {
    notes->push_back(AllMissingNote(name));
    return MaybeRecipe();
  }
  if (Names(choices.categorical, name)) return CategoricalRecipe(name, present);
  const bool forced_numeric = Names(choices.numeric, name);
  if (!forced_numeric && std::all_of(present.begin(), present.end(), IsBinaryValue)) {
    return MaybeRecipe(ColumnRecipe{name, ColumnKind::kBinary, {}, {}});
  }
  std::vector<double> numbers;
  NonNumbers non;
  for (std::string_view cell : present) {
    if (double value; base::ParseReal(cell, &value)) {
      numbers.push_back(value);
    } else {
      non.Add(cell);
    }
  }
  std::sort(numbers.begin(), numbers.end());
  if (!forced_numeric && !MostlyNumbers(numbers, present.size())) {
    const std::string as_numbers = AsNumbersHint(name, numbers, non);
    if (std::optional<std::string> note = IdentifierNote(name, present, as_numbers)) {
      notes->push_back(std::move(*note));
      return MaybeRecipe();
    }
    return CategoricalRecipe(name, present, as_numbers);
  }
  if (non.count > 0) notes->push_back(NonNumbersNote(name, non));
  return NumericRecipe(name, numbers, t, [&](int64_t row) -> std::optional<double> {
    double value;
    if (t.missing_cells.Holds(cells[row]) || !base::ParseReal(cells[row], &value)) {
      return std::nullopt;
    }
    return value;
  });
}

// The numbers of the training rows that are not missing, in no order, the unlisted zeros
// of a sparse column counted instead of listed.
struct PresentNumbers {
  std::vector<double> listed;
  size_t zeros = 0;
};

PresentNumbers PresentOf(const NumberColumn& cells, const Training& t) {
  PresentNumbers present;
  const auto add = [&](double value) {
    if (!t.missing_numbers.Holds(value)) present.listed.push_back(value);
  };
  if (!cells.sparse()) {
    for (int64_t row : t.rows) add(cells.values()[row]);
    return present;
  }
  // The training rows are in table order, as the listed rows are: one merge finds the
  // listed ones among them.
  size_t listed_training = 0;
  auto training = t.rows.begin();
  for (size_t i = 0; i < cells.rows().size(); ++i) {
    training = std::lower_bound(training, t.rows.end(), cells.rows()[i]);
    if (training == t.rows.end()) break;
    if (*training != cells.rows()[i]) continue;
    ++listed_training;
    add(cells.values()[i]);
  }
  if (!t.missing_numbers.Holds(0.0)) present.zeros = t.rows.size() - listed_training;
  return present;
}

// The recipe of a number column: the one LearnTextRecipe learns from the numbers' text,
// read from the numbers themselves. Every cell is a number, so the only note is for a column
// that -na makes wholly missing, and the identifier rule, which is for category columns,
// does not apply.
absl::StatusOr<MaybeRecipe> LearnNumberRecipe(const RawTable& table, size_t column,
                                              const NumberColumn& cells, const Training& t,
                                              std::vector<std::string>* notes) {
  const std::string& name = table.names[column];
  const auto present = [&](int64_t row) { return !t.missing_numbers.Holds(cells[row]); };
  if (std::none_of(t.rows.begin(), t.rows.end(), present) &&
      std::any_of(t.rows.begin(), t.rows.end(),
                  [&](int64_t row) { return !std::isnan(cells[row]); })) {
    notes->push_back(AllMissingNote(name));
    return MaybeRecipe();
  }
  if (Names(t.choices.categorical, name)) {
    const ColumnText text(table, column);
    std::vector<std::string_view> values;
    for (int64_t row : t.rows) {
      if (present(row)) values.push_back(text.cells()[row]);
    }
    absl::StatusOr<MaybeRecipe> recipe = CategoricalRecipe(name, values);
    if (recipe.ok() && recipe.value()) recipe.value()->scale = table.ScaleOf(column);
    return recipe;
  }
  PresentNumbers numbers = PresentOf(cells, t);
  // Dates and durations of 0 and 1 days are still dates and durations.
  const NumberScale scale = table.ScaleOf(column);
  if (!Names(t.choices.numeric, name) && scale == NumberScale::kNumber &&
      std::all_of(numbers.listed.begin(), numbers.listed.end(),
                  [](double v) { return v == 0 || v == 1; })) {
    return MaybeRecipe(ColumnRecipe{name, ColumnKind::kBinary, {}, {}});
  }
  numbers.listed.insert(numbers.listed.end(), numbers.zeros, 0.0);
  std::sort(numbers.listed.begin(), numbers.listed.end());
  return NumericRecipe(
      name, numbers.listed, t,
      [&](int64_t row) -> std::optional<double> {
        if (!present(row)) return std::nullopt;
        return cells[row];
      },
      scale);
}

absl::StatusOr<MaybeRecipe> LearnRecipe(const RawTable& table, size_t column, const Training& t,
                                        std::vector<std::string>* notes) {
  if (const std::optional<NumberColumn> numbers = table.NumbersOf(column)) {
    return LearnNumberRecipe(table, column, *numbers, t, notes);
  }
  return LearnTextRecipe(table.names[column], table.columns[column], t, notes);
}

// The error for the choices' columns that the table does not have, or for a column given
// two kinds. A column both ignored and given a kind is ignored: -ignore is the stronger wish.
absl::Status ChoicesComplaint(const RawTable& table, const ColumnChoices& choices) {
  const std::pair<const std::vector<std::string>*, std::string_view> named[] = {
      {&choices.ignore, "-ignore"},
      {&choices.numeric, "-numeric"},
      {&choices.categorical, "-categorical"},
  };
  for (const auto& [wanted, option] : named) {
    if (absl::Status unknown = UnknownColumns(*wanted, table.names, option); !unknown.ok()) {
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
  std::vector<double> cuts;
  if (sorted.empty()) return cuts;
  const double last = static_cast<double>(sorted.size() - 1);
  for (int k = 1; k <= bins; ++k) {
    const double at = last * k / (bins + 1);
    const size_t below = static_cast<size_t>(std::floor(at));
    const double q = below + 1 < sorted.size()
                         ? sorted[below] + (at - below) * (sorted[below + 1] - sorted[below])
                         : sorted[below];
    if (sorted.front() <= q && q < sorted.back() && (cuts.empty() || cuts.back() != q)) {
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

// Binarize, its errors about the table's content in the words of a CSV table.
absl::StatusOr<BinarizedTable> BinarizeInCsvWords(const RawTable& table, std::string_view label,
                                                  std::string_view weight, const LabelRule& rule,
                                                  int bins, bool negate,
                                                  const ColumnChoices& choices,
                                                  const std::atomic<bool>* stop) {
  if (absl::Status complaint = ChoicesComplaint(table, choices); !complaint.ok()) return complaint;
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
    std::vector<float> weights;
    for (int64_t row : rows.ids) {
      float w = 0;
      if (auto bad = ReadWeight(table, weight_at, row, &w)) {
        return BadCell(table, row, weight_name, *bad);
      }
      weights.push_back(w);
    }
    dataset.weights = base::RecordWeights(std::move(weights));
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
  const Training training{table_order,
                          labels,
                          bins,
                          choices,
                          MissingCells(choices.missing),
                          MissingNumbers(choices.missing)};
  std::vector<EncodedFeature> candidates;
  for (size_t c = 0; c < table.names.size(); ++c) {
    if (c == *label_at || c == weight_at || Names(choices.ignore, table.names[c])) continue;
    if (Stopped(stop)) return Interrupted();
    absl::StatusOr<MaybeRecipe> recipe = LearnRecipe(table, c, training, &out.notes);
    if (!recipe.ok()) return recipe.status();
    if (!recipe.value()) continue;
    for (EncodedFeature& f : FeaturesOf(*recipe.value())) candidates.push_back(std::move(f));
    encoding.columns.push_back(std::move(*recipe.value()));
  }
  if (negate) {
    const size_t num_plain = candidates.size();
    for (size_t i = 0; i < num_plain; ++i) {
      if (IsNegatable(candidates[i])) candidates.push_back(Negation(candidates[i]));
    }
  }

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
    std::vector<float> weights;
    for (int64_t row : rows.ids) {
      float w = 0;
      if (auto bad = ReadWeight(table, *weight_at, row, &w)) {
        return BadCell(table, row, encoding.weight, *bad);
      }
      weights.push_back(w);
    }
    dataset.weights = base::RecordWeights(std::move(weights));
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
