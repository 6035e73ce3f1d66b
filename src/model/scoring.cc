/*
 * Applies rules to a raw table, or to records held as bitmaps, sums the outcomes by weight and
 * prints them as text, JSON or CSV. On a table, the ids of the features the rules read are
 * gathered in ascending order, matched to the table's columns and encoded once into one bit set
 * per feature, from which FiringTable answers its questions row by row. Tally then pairs the
 * predictions with the labels that ForEachLabelledRow reads. Both sides are indexed by table row,
 * so they must come from the same table.
 */
#include "model/scoring.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>

#include "base/text.h"
#include "data/cells.h"
#include "data/csv.h"
#include "data/load_error.h"
#include "data/non_numbers.h"
#include "data/number_cells.h"

namespace model {

namespace {

// A zero denominator gives NaN, which keeps an undefined measure apart from a measure of 0; the
// reports turn it into "-", null or an empty field.
double Ratio(double num, double den) {
  return den > 0 ? num / den : std::numeric_limits<double>::quiet_NaN();
}

// Whether the table has more than one column of that name.
bool Repeats(const data::RawTable& table, std::string_view name) {
  return std::count(table.names.begin(), table.names.end(), name) > 1;
}

// The features the rules read, as this table has them: the encoding's own when the table
// has every input column they read, 0/1 columns named like them when it has those. When it
// has neither, the error names a missing column of the form it comes closer to.
absl::StatusOr<std::vector<data::EncodedFeature>> TableFeatures(const data::Encoding& encoding,
                                                                std::span<const int> used,
                                                                const data::RawTable& table) {
  // Both lists are filled in the order of used, so entry i of whichever is returned stands for
  // feature used[i]; FiringTable::Make depends on that.
  std::vector<data::EncodedFeature> raw;
  std::vector<data::EncodedFeature> binarised;
  std::optional<std::string> missing_raw, missing_binarised;
  int raw_found = 0, binarised_found = 0;
  for (int id : used) {
    const data::EncodedFeature& f = encoding.features[id];
    raw.push_back(f);
    binarised.push_back(data::MakeFeature(f.name, data::FeatureTest::kOne));
    const bool has_raw = table.Find(f.column).has_value();
    const bool has_binarised = table.Find(f.name).has_value();
    // Counts features, not columns: two features that read one present column add 2.
    raw_found += has_raw;
    binarised_found += has_binarised;
    if (!has_raw && !missing_raw) missing_raw = f.column;
    if (!has_binarised && !missing_binarised) missing_binarised = f.name;
  }
  // One complete form is enough, and the raw one wins when both are complete. With no features to
  // read nothing is missing, and an empty list is returned.
  if (!missing_raw || !missing_binarised) {
    // Which of two columns of one name a rule should read is anyone's guess.
    for (const data::EncodedFeature& f : missing_raw ? binarised : raw) {
      // Only columns of the chosen form are checked, so a repeated column that the rules do not
      // read is accepted.
      if (Repeats(table, f.column)) {
        return data::LoadError("column " + data::QuoteExcerpt(f.column) +
                               " appears more than once in the table");
      }
    }
    return missing_raw ? binarised : raw;
  }
  // Both optionals hold a name here, as the case of an empty one has returned above. With 0 raw
  // columns found and 2 binarised ones, the missing 0/1 column is named; a tie names the raw
  // column.
  const std::string& missing = binarised_found > raw_found ? *missing_binarised : *missing_raw;
  return data::LoadError("no column " + data::QuoteExcerpt(missing) + " in the table");
}

// The feature ids the rules read, ascending, without repeats.
std::vector<int> UsedFeatures(std::span<const RuleItems> rules) {
  // The set both sorts and removes repeats: rules {4, 1} and {4, 7} give {1, 4, 7}. The binary
  // search in FiringTable::Make needs this order.
  std::set<int> used;
  for (const RuleItems& items : rules) used.insert(items.begin(), items.end());
  return {used.begin(), used.end()};
}

// The cells and measures of a confusion matrix under the names the machine reports use.
std::vector<std::pair<const char*, double>> NamedValues(const Confusion& c) {
  // This order is also the order of the JSON keys and of the CSV fields.
  return {{"true_positives", c.true_pos},   {"false_positives", c.false_pos},
          {"false_negatives", c.false_neg}, {"true_negatives", c.true_neg},
          {"accuracy", c.Accuracy()},       {"precision", c.Precision()},
          {"recall", c.Recall()},           {"f1", c.F1()}};
}

// The records that some rule covers, read on the feature bitmaps.
base::Bitmap Covered(const model::RuleSet& rules, std::span<const base::BitmapPtr> features,
                     const base::Bitmap& records) {
  base::Bitmap covered;
  for (const model::RulePtr& r : rules.rules()) {
    // Starting from all records and narrowing by each feature means that a rule with no items
    // covers every record. The clone is needed because the AND works in place.
    base::Bitmap bits = records.Clone();
    for (int f : r->itemset) bits.AndInPlace(*features[f]);
    covered.OrInPlace(bits);
  }
  return covered;
}

}  // namespace

Confusion ConfusionOn(const model::RuleSet& rules, std::span<const base::BitmapPtr> pos_features,
                      std::span<const base::BitmapPtr> neg_features,
                      const base::Bitmap& pos_records, const base::Bitmap& neg_records,
                      const data::BinaryDataset& dataset) {
  Confusion confusion;
  for (bool positive : {true, false}) {
    const base::Bitmap& records = positive ? pos_records : neg_records;
    // Each class has its own feature bitmaps, so its records must be matched against those of the
    // same class.
    const base::Bitmap covered = Covered(rules, positive ? pos_features : neg_features, records);
    // Visits the uncovered records too; they become the false negatives or true negatives.
    records.ForEach([&](uint32_t id) {
      confusion.Add(positive, covered.Contains(id), dataset.weights.Of(id));
    });
  }
  return confusion;
}

// A positive row predicted negative with weight 2.5 adds 2.5 to false_neg and leaves the other
// three cells alone.
void Confusion::Add(bool positive, bool predicted, double weight) {
  double& cell = positive ? (predicted ? true_pos : false_neg) : (predicted ? false_pos : true_neg);
  cell += weight;
}

double Confusion::Accuracy() const { return Ratio(true_pos + true_neg, Total()); }
double Confusion::Precision() const { return Ratio(true_pos, true_pos + false_pos); }
double Confusion::Recall() const { return Ratio(true_pos, true_pos + false_neg); }
// The harmonic mean of precision and recall, written on the counts so that it is 0, not NaN, when
// nothing is predicted positive but positives exist. With 6 true positives, 2 false positives and
// 4 false negatives it is 12 / 18 = 0.6667.
double Confusion::F1() const { return Ratio(2 * true_pos, 2 * true_pos + false_pos + false_neg); }

absl::StatusOr<FiringTable> FiringTable::Make(const data::Encoding& encoding,
                                              std::span<const RuleItems> rules,
                                              const data::RawTable& table) {
  const std::vector<int> used = UsedFeatures(rules);
  absl::StatusOr<std::vector<data::EncodedFeature>> features = TableFeatures(encoding, used, table);
  if (!features.ok()) return features.status();
  // Every row is encoded in table order, so bit r of each bit set is row r of the table.
  std::vector<int64_t> rows(table.num_rows());
  for (int64_t r = 0; r < table.num_rows(); ++r) rows[r] = r;
  absl::StatusOr<std::vector<std::vector<uint64_t>>> bits =
      data::EncodeRows(features.value(), table, rows, encoding.missing);
  if (!bits.ok()) return bits.status();
  FiringTable firing;
  for (const RuleItems& items : rules) {
    std::vector<int>& rule = firing.rules_.emplace_back();
    for (int id : items) {
      // Turns a feature id into its position in used, which is also its index in bits_. The search
      // always hits, since used was built from these same rules: with used {1, 4, 7}, the rule {4,
      // 7} becomes {1, 2}.
      rule.push_back(
          static_cast<int>(std::lower_bound(used.begin(), used.end(), id) - used.begin()));
    }
  }
  firing.bits_ = std::move(bits).value();
  firing.num_rows_ = table.num_rows();
  return firing;
}

std::vector<std::string> NonNumberNotes(const data::Encoding& encoding,
                                        std::span<const RuleItems> rules,
                                        const data::RawTable& table) {
  // A vector keeps the columns in the order the features first name them. A column with several
  // cuts is listed once, with the scale of its first one.
  std::vector<std::pair<std::string, data::NumberScale>> columns;
  for (int id : UsedFeatures(rules)) {
    const data::EncodedFeature& f = encoding.features[id];
    // Only these two tests compare a cell with a cut.
    const bool cut = f.test == data::FeatureTest::kAtMost || f.test == data::FeatureTest::kAbove;
    const auto named = [&](const auto& column) { return column.first == f.column; };
    if (cut && std::none_of(columns.begin(), columns.end(), named)) {
      columns.emplace_back(f.column, f.scale);
    }
  }
  std::vector<std::string> notes;
  for (const auto& [column, scale] : columns) {
    const std::optional<size_t> c = table.Find(column);
    // Not an error: a table in the 0/1 form need not have the raw columns.
    if (!c) continue;
    const data::NonNumbers non = data::NonNumbersIn(table, *c, encoding.missing, scale);
    if (non.count > 0) notes.push_back(data::NonNumbersNote(column, non));
  }
  return notes;
}

// A rule without items fires on every row, as all_of holds on an empty range.
bool FiringTable::Fires(const std::vector<int>& rule, int64_t row) const {
  return std::all_of(rule.begin(), rule.end(), [&](int at) { return data::BitAt(bits_[at], row); });
}

// With no rules nothing fires, so every row is predicted negative.
bool FiringTable::AnyFires(int64_t row) const {
  return std::any_of(rules_.begin(), rules_.end(),
                     [&](const std::vector<int>& rule) { return Fires(rule, row); });
}

std::vector<int> FiringTable::Firing(int64_t row) const {
  std::vector<int> firing;
  for (size_t i = 0; i < rules_.size(); ++i) {
    if (Fires(rules_[i], row)) firing.push_back(static_cast<int>(i));
  }
  return firing;
}

// Holds an entry for each table row, labelled or not, because Tally looks predictions up by row
// number.
std::vector<bool> FiringTable::Predictions() const {
  std::vector<bool> predicted(num_rows_);
  for (int64_t r = 0; r < num_rows_; ++r) predicted[r] = AnyFires(r);
  return predicted;
}

// Make keeps the items of a rule in their given order, so position k here is item k of the
// RuleItems passed to it. The rule index is not checked and must be below num_rules().
std::vector<int> FiringTable::Unmet(int rule, int64_t row) const {
  std::vector<int> unmet;
  const std::vector<int>& items = rules_[rule];
  for (size_t k = 0; k < items.size(); ++k) {
    if (!data::BitAt(bits_[items[k]], row)) unmet.push_back(static_cast<int>(k));
  }
  return unmet;
}

size_t FiringTable::NumUnmet(int rule, int64_t row) const {
  const std::vector<int>& items = rules_[rule];
  return std::count_if(items.begin(), items.end(),
                       [&](int at) { return !data::BitAt(bits_[at], row); });
}

absl::Status CheckScorable(const data::Encoding& encoding, const data::RawTable& table) {
  if (!table.Find(encoding.label)) {
    return data::LoadError("no label column " + data::QuoteExcerpt(encoding.label) +
                           " in the table");
  }
  return absl::OkStatus();
}

std::optional<std::string> NoPositiveWarning(const data::Encoding& encoding,
                                             const data::RawTable& table) {
  const std::optional<size_t> label_at = table.Find(encoding.label);
  // A missing label column yields no warning here; CheckScorable and ForEachLabelledRow report it
  // as an error.
  if (!label_at) return std::nullopt;
  data::IgnoredLabels found;  // a few distinct labels, to name them
  const data::ColumnText labels(table, *label_at);
  for (std::string_view cell : labels.cells()) {
    // One positive cell settles the matter, so the scan stops at the first.
    if (encoding.rule.Of(cell) == data::LabelRule::Class::kPositive) return std::nullopt;
    found.Add(cell);
  }
  std::string values;
  for (const std::string& value : found.values) {
    values += (values.empty() ? "" : ", ") + data::QuoteExcerpt(value);
  }
  // When the label rule names no positive value, the message gives 1 as the label.
  const std::string positive = encoding.rule.positive ? *encoding.rule.positive : "1";
  return "No row of the table is positive (label " + data::QuoteExcerpt(positive) + " in column " +
         data::QuoteExcerpt(encoding.label) + "); its labels are " +
         (values.empty() ? "none" : values) + ".";
}

// An empty weight name means the model has no weight column, so it is never looked up in the
// table.
bool Weighted(const data::Encoding& encoding, const data::RawTable& table) {
  return !encoding.weight.empty() && table.Find(encoding.weight).has_value();
}

// Stops at the first bad weight, after visit has already been called for earlier rows, so a caller
// must discard what it gathered when the status is not ok.
absl::Status ForEachLabelledRow(const data::Encoding& encoding, const data::RawTable& table,
                                const std::function<void(int64_t, bool, double)>& visit,
                                int64_t* unlabelled) {
  const std::optional<size_t> label_at = table.Find(encoding.label);
  if (!label_at) {
    return data::LoadError("no label column " + data::QuoteExcerpt(encoding.label) +
                           " in the table");
  }
  const std::optional<size_t> weight_at =
      Weighted(encoding, table) ? table.Find(encoding.weight) : std::nullopt;
  *unlabelled = 0;
  const data::ColumnText labels(table, *label_at);
  for (int64_t r = 0; r < table.num_rows(); ++r) {
    const data::LabelRule::Class c = encoding.rule.Of(labels.cells()[r]);
    // Tested before the weight is read, so a bad weight on a row without a usable label does not
    // fail the scoring.
    if (c == data::LabelRule::Class::kNone) {
      ++*unlabelled;
      continue;
    }
    // Without a weight column each row weighs 1 and the confusion matrix holds plain row counts.
    float weight = 1;
    if (weight_at) {
      if (auto bad = data::ReadWeight(table, *weight_at, r, &weight)) {
        return data::BadCell(table, r, encoding.weight, *bad);
      }
    }
    visit(r, c == data::LabelRule::Class::kPositive, weight);
  }
  return absl::OkStatus();
}

// The entry predicted[row] is read without a bounds check, so predicted must be as long as the
// table.
absl::StatusOr<Confusion> Tally(const data::Encoding& encoding, const data::RawTable& table,
                                const std::vector<bool>& predicted, int64_t* unlabelled) {
  Confusion confusion;
  absl::Status walked = ForEachLabelledRow(
      encoding, table,
      [&](int64_t row, bool positive, double weight) {
        confusion.Add(positive, predicted[row], weight);
      },
      unlabelled);
  if (!walked.ok()) return walked;
  return confusion;
}

absl::StatusOr<Confusion> ConfusionOnTable(const data::Encoding& encoding,
                                           std::span<const RuleItems> rules,
                                           const data::RawTable& table, int64_t* unlabelled) {
  // The rule columns are resolved before the labels are read, so a table lacking both reports the
  // missing rule column.
  absl::StatusOr<FiringTable> firing = FiringTable::Make(encoding, rules, table);
  if (!firing.ok()) return firing.status();
  return Tally(encoding, table, firing.value().Predictions(), unlabelled);
}

std::string Measure(double v) { return std::isnan(v) ? "-" : fmt::format("{:.4f}", v); }

std::string ReportText(int num_rules, int num_literals, std::span<const ReportColumn> columns) {
  std::string out = fmt::format("{} rules, {} literals\n", num_rules, num_literals);
  // Takes any function from a Confusion to text, so counts and measures share one layout: a
  // 16-wide name, then 14-wide right-aligned values.
  const auto line = [&](std::string_view what, auto value) {
    out += fmt::format("{:<16}", what);
    for (const ReportColumn& c : columns) out += fmt::format("{:>14}", value(c.confusion));
    out += "\n";
  };
  out += fmt::format("{:<16}", "");
  for (const ReportColumn& c : columns) out += fmt::format("{:>14}", c.title);
  out += "\n";
  // Turns a pointer to one of the four cells into such a function for line.
  const auto count = [](double Confusion::*cell) {
    return [cell](const Confusion& c) { return base::FourDecimal(c.*cell); };
  };
  line("true positives", count(&Confusion::true_pos));
  line("false positives", count(&Confusion::false_pos));
  line("false negatives", count(&Confusion::false_neg));
  line("true negatives", count(&Confusion::true_neg));
  line("accuracy", [](const Confusion& c) { return Measure(c.Accuracy()); });
  line("precision", [](const Confusion& c) { return Measure(c.Precision()); });
  line("recall", [](const Confusion& c) { return Measure(c.Recall()); });
  line("F1", [](const Confusion& c) { return Measure(c.F1()); });
  return out;
}

std::string ReportJson(int num_rules, int num_literals, const ReportColumn& column) {
  // The ordered variant keeps the keys in insertion order instead of sorting them by name.
  nlohmann::ordered_json report = {
      {"rules", num_rules}, {"literals", num_literals}, {"counted", column.title}};
  for (const auto& [name, value] : NamedValues(column.confusion)) {
    // JSON has no NaN, so an undefined measure is written as null and its key stays present.
    report[name] =
        std::isnan(value) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(value);
  }
  return report.dump(2) + "\n";
}

std::string ReportCsv(int num_rules, int num_literals, const ReportColumn& column) {
  std::string header = "rules,literals,counted";
  std::string record = fmt::format("{},{},{}", num_rules, num_literals, column.title);
  // Header and record grow in the same loop, which keeps each name over its value.
  for (const auto& [name, value] : NamedValues(column.confusion)) {
    header += fmt::format(",{}", name);
    // The comma is written even for an undefined measure, so the record keeps as many fields as
    // the header.
    record += "," + (std::isnan(value) ? "" : base::ShortestNumber(value));
  }
  return header + "\n" + record + "\n";
}

}  // namespace model
