#include "data/binarize.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <utility>

#include "base/flags.h"
#include "data/csv.h"
#include "data/header.h"
#include "data/load_error.h"
#include "data/number_cells.h"
#include "data/supervised_cuts.h"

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
  int64_t value;
  return ParseIntegerCell(cell, &value) && (value == 0 || value == 1);
}

// The cells of a column that are not numbers, where most are: how many, and the first few
// distinct ones, to name them in a note.
struct NonNumbers {
  static constexpr size_t kMaxValues = 5;
  int64_t count = 0;
  std::vector<std::string_view> values;

  void Add(std::string_view cell) {
    ++count;
    if (values.size() < kMaxValues &&
        std::find(values.begin(), values.end(), cell) == values.end()) {
      values.push_back(cell);
    }
  }
};

std::string NonNumbersNote(const std::string& column, const NonNumbers& non) {
  std::string listed;
  for (std::string_view value : non.values) {
    listed += (listed.empty() ? "" : ", ") + QuoteExcerpt(value);
  }
  return "Column " + QuoteExcerpt(column) + ": " + std::to_string(non.count) +
         (non.count == 1 ? " cell that is not a number counts"
                         : " cells that are not numbers count") +
         " as missing: " + listed + ".";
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

absl::StatusOr<MaybeRecipe> CategoricalRecipe(const std::string& name,
                                              std::span<const std::string_view> present) {
  std::set<std::string_view> values;
  for (std::string_view cell : present) {
    values.insert(cell);
    if (values.size() > kMaxCategories) {
      return InvalidCsv(
          "column " + QuoteExcerpt(name) + " has more than " + std::to_string(kMaxCategories) +
          " distinct values, too many to binarise; leave it out with -ignore " + name);
    }
  }
  return MaybeRecipe(
      ColumnRecipe{name, ColumnKind::kCategorical, {}, {values.begin(), values.end()}});
}

// The note for a column left out as a row identifier, or none when it does not look like one.
std::optional<std::string> IdentifierNote(const std::string& name,
                                          std::span<const std::string_view> present) {
  if (present.size() < kMinIdentifierRows) return std::nullopt;
  const size_t distinct = std::set<std::string_view>(present.begin(), present.end()).size();
  if (distinct <= kMaxDistinctShare * present.size()) return std::nullopt;
  const int percent = static_cast<int>(100 * distinct / present.size());
  return "Column " + QuoteExcerpt(name) + " has a distinct value on " + std::to_string(percent) +
         "% of the rows, like a row identifier; it is left out (keep it with -categorical " + name +
         ").";
}

bool Names(std::span<const std::string> columns, const std::string& name) {
  return std::find(columns.begin(), columns.end(), name) != columns.end();
}

// The class and weight of every table row that is a training row, for cuts chosen from the
// labels.
struct RowLabel {
  bool positive = false;
  double weight = 0;
};

// The cuts of a numeric column where its class changes: the training rows' numbers with
// their labels, cut by SupervisedCutGaps, each cut at the roundest number of its gap.
// numberAt(row) is the number of a row, or none.
template <typename NumberAt>
std::vector<double> LabelCuts(std::span<const int64_t> rows, std::span<const RowLabel> labels,
                              int bins, NumberAt number_at) {
  std::vector<LabelledValue> values;
  for (int64_t row : rows) {
    if (const std::optional<double> value = number_at(row)) {
      values.push_back({*value, labels[row].positive, labels[row].weight});
    }
  }
  std::vector<double> cuts;
  for (const CutGap& gap : SupervisedCutGaps(values, bins)) {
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
  MissingNumbers missing_numbers;
};

// The recipe of a numeric column from the sorted numbers of its training rows; numberAt as
// for LabelCuts.
template <typename NumberAt>
MaybeRecipe NumericRecipe(const std::string& name, std::span<const double> sorted,
                          const Training& t, NumberAt number_at) {
  std::vector<double> cuts = t.choices.cuts == CutMethod::kLabel
                                 ? LabelCuts(t.rows, t.labels, t.bins, number_at)
                                 : ReadableCuts(sorted, QuantileCuts(sorted, t.bins));
  return ColumnRecipe{name, ColumnKind::kNumeric, std::move(cuts), {}};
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
    if (!IsMissingCell(cells[row], choices.missing)) present.push_back(cells[row]);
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
    if (std::optional<std::string> note = IdentifierNote(name, present)) {
      notes->push_back(std::move(*note));
      return MaybeRecipe();
    }
    return CategoricalRecipe(name, present);
  }
  if (non.count > 0) notes->push_back(NonNumbersNote(name, non));
  return NumericRecipe(name, numbers, t, [&](int64_t row) -> std::optional<double> {
    double value;
    if (IsMissingCell(cells[row], choices.missing) || !base::ParseReal(cells[row], &value)) {
      return std::nullopt;
    }
    return value;
  });
}

// The recipe of a number column: the one LearnTextRecipe learns from the numbers' text,
// read from the numbers themselves. Every cell is a number, so no note is needed, and the
// identifier rule, which is for category columns, does not apply.
absl::StatusOr<MaybeRecipe> LearnNumberRecipe(const RawTable& table, size_t column,
                                              std::span<const double> cells, const Training& t) {
  const std::string& name = table.names[column];
  const auto present = [&](int64_t row) { return !t.missing_numbers.Holds(cells[row]); };
  if (Names(t.choices.categorical, name)) {
    const ColumnText text(table, column);
    std::vector<std::string_view> values;
    for (int64_t row : t.rows) {
      if (present(row)) values.push_back(text.cells()[row]);
    }
    return CategoricalRecipe(name, values);
  }
  std::vector<double> numbers;
  for (int64_t row : t.rows) {
    if (present(row)) numbers.push_back(cells[row]);
  }
  if (!Names(t.choices.numeric, name) &&
      std::all_of(numbers.begin(), numbers.end(), [](double v) { return v == 0 || v == 1; })) {
    return MaybeRecipe(ColumnRecipe{name, ColumnKind::kBinary, {}, {}});
  }
  std::sort(numbers.begin(), numbers.end());
  return NumericRecipe(name, numbers, t, [&](int64_t row) -> std::optional<double> {
    if (!present(row)) return std::nullopt;
    return cells[row];
  });
}

absl::StatusOr<MaybeRecipe> LearnRecipe(const RawTable& table, size_t column, const Training& t,
                                        std::vector<std::string>* notes) {
  if (const std::optional<std::span<const double>> numbers = table.NumbersOf(column)) {
    return LearnNumberRecipe(table, column, *numbers, t);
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
        features.push_back(MakeFeature(recipe.name, FeatureTest::kAtMost, cut));
        features.push_back(MakeFeature(recipe.name, FeatureTest::kAbove, cut));
      }
      break;
    case ColumnKind::kCategorical:
      for (const std::string& value : recipe.categories) {
        features.push_back(MakeFeature(recipe.name, FeatureTest::kEquals, 0, value));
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

absl::StatusOr<BinarizedTable> Binarize(const RawTable& table, std::string_view label,
                                        std::string_view weight, const LabelRule& rule, int bins,
                                        bool negate, const ColumnChoices& choices,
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
  if (choices.cuts == CutMethod::kLabel) {
    labels.resize(table.num_rows());
    for (size_t id = 0; id < rows.ids.size(); ++id) {
      labels[rows.ids[id]] = {static_cast<int>(id) < rows.num_pos,
                              dataset.weights.Of(static_cast<int64_t>(id))};
    }
  }
  const Training training{table_order, labels, bins, choices, MissingNumbers(choices.missing)};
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

}  // namespace data
