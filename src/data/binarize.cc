#include "data/binarize.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/flags.h"
#include "data/csv.h"
#include "data/header.h"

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

// The recipe of one column, learnt from the cells of the training rows.
Result<ColumnRecipe> LearnRecipe(const std::string& name, std::span<const std::string_view> cells,
                                 std::span<const int64_t> rows, int bins) {
  std::vector<std::string_view> present;
  for (int64_t row : rows) {
    if (!IsMissingRaw(cells[row])) present.push_back(cells[row]);
  }
  ColumnRecipe recipe{name, ColumnKind::kBinary, {}, {}};
  if (std::all_of(present.begin(), present.end(), IsBinaryValue)) return recipe;
  std::vector<double> numbers;
  for (std::string_view cell : present) {
    if (double value; base::ParseReal(cell, &value)) numbers.push_back(value);
  }
  if (numbers.size() == present.size()) {
    std::sort(numbers.begin(), numbers.end());
    recipe.kind = ColumnKind::kNumeric;
    recipe.cuts = QuantileCuts(numbers, bins);
    return recipe;
  }
  std::set<std::string_view> values;
  for (std::string_view cell : present) {
    values.insert(cell);
    if (values.size() > kMaxCategories) {
      return InvalidCsv("column " + QuoteExcerpt(name) + " has more than " +
                        std::to_string(kMaxCategories) +
                        " distinct values, too many to binarise; drop it from the table");
    }
  }
  recipe.kind = ColumnKind::kCategorical;
  recipe.categories.assign(values.begin(), values.end());
  return recipe;
}

std::vector<EncodedFeature> FeaturesOf(const ColumnRecipe& recipe) {
  std::vector<EncodedFeature> features;
  switch (recipe.kind) {
    case ColumnKind::kBinary:
      features.push_back(NewFeature(recipe.name, FeatureTest::kOne));
      break;
    case ColumnKind::kNumeric:
      for (double cut : recipe.cuts) {
        features.push_back(NewFeature(recipe.name, FeatureTest::kAtMost, cut));
        features.push_back(NewFeature(recipe.name, FeatureTest::kAbove, cut));
      }
      break;
    case ColumnKind::kCategorical:
      for (const std::string& value : recipe.categories) {
        features.push_back(NewFeature(recipe.name, FeatureTest::kEquals, 0, value));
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
  const base::Bitmap allPos = base::Bitmap::Range(0, d.num_pos);
  const base::Bitmap allNeg = base::Bitmap::Range(d.num_pos, d.num_pos + d.num_neg);
  const size_t numPlain = d.features.size();
  for (size_t i = 0; i < numPlain; ++i) {
    base::Bitmap pos = AndNot(allPos, d.features[i].pos);
    base::Bitmap neg = AndNot(allNeg, d.features[i].neg);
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

Result<BinarizedTable> Binarize(const RawTable& table, std::string_view label,
                                std::string_view weight, const LabelRule& rule, int bins,
                                bool negate) {
  const std::string labelName(TrimBlanks(label));
  const std::string weightName(TrimBlanks(weight));
  if (std::optional<Error> same = WeightIsLabel(labelName, weightName)) return *same;
  if (std::count(table.names.begin(), table.names.end(), labelName) > 1) {
    return InvalidCsv("label column " + QuoteExcerpt(labelName) + " appears more than once");
  }
  if (std::optional<Error> repeated = RepeatedName(table.names)) return *repeated;
  const std::optional<size_t> labelAt = table.Find(labelName);
  if (!labelAt) return NoLabelColumn(labelName, table.names);
  const size_t none = table.names.size();
  const size_t weightAt = weightName.empty() ? none : table.Find(weightName).value_or(none);
  if (!weightName.empty() && weightAt == none) {
    return InvalidCsv("no weight column " + QuoteExcerpt(weightName));
  }
  const LabelledRows rows = SortRows(table.columns[*labelAt], rule);

  BinarizedTable out;
  Encoding& encoding = out.encoding;
  encoding.label = labelName;
  encoding.rule = rule;
  encoding.negative = rows.labels.SoleNegative(rule);
  encoding.weight = weightName;
  std::vector<EncodedFeature> candidates;
  for (size_t c = 0; c < table.names.size(); ++c) {
    if (c == *labelAt || c == weightAt) continue;
    Result<ColumnRecipe> recipe = LearnRecipe(table.names[c], table.columns[c], rows.ids, bins);
    if (!recipe.ok()) return recipe.error();
    for (EncodedFeature& f : FeaturesOf(recipe.value())) candidates.push_back(std::move(f));
    encoding.columns.push_back(std::move(recipe).value());
  }
  if (negate) {
    const size_t numPlain = candidates.size();
    for (size_t i = 0; i < numPlain; ++i) {
      if (IsNegatable(candidates[i])) candidates.push_back(Negation(candidates[i]));
    }
  }

  BinaryDataset& dataset = out.dataset;
  dataset.num_pos = rows.num_pos;
  dataset.num_neg = static_cast<int>(rows.ids.size()) - rows.num_pos;
  dataset.unlabelled = rows.ignored;
  dataset.labels = rows.labels;
  if (weightAt != none) {
    for (int64_t row : rows.ids) {
      float w = 0;
      if (auto bad = ParseWeight(table.columns[weightAt][row], &w)) {
        return BadCell(table.lines[row], weightName, *bad);
      }
      dataset.weights.push_back(w);
    }
  }
  Result<std::vector<std::vector<uint64_t>>> bits = EncodeRows(candidates, table, rows.ids);
  if (!bits.ok()) return bits.error();
  const int64_t n = static_cast<int64_t>(rows.ids.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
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
