#include "model/scoring.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "base/text.h"
#include "data/cells.h"
#include "data/csv.h"

namespace model {

namespace {

double Ratio(double num, double den) {
  return den > 0 ? num / den : std::numeric_limits<double>::quiet_NaN();
}

// The features the rules read, as this table has them: the encoding's own when the table
// has every input column they read, 0/1 columns named like them when it has those. When it
// has neither, the error names a missing column of the form it comes closer to.
data::Result<std::vector<data::EncodedFeature>> TableFeatures(const data::Encoding& encoding,
                                                              std::span<const int> used,
                                                              const data::RawTable& table) {
  std::vector<data::EncodedFeature> raw;
  std::vector<data::EncodedFeature> binarised;
  std::optional<std::string> missingRaw, missingBinarised;
  int rawFound = 0, binarisedFound = 0;
  for (int id : used) {
    const data::EncodedFeature& f = encoding.features[id];
    raw.push_back(f);
    binarised.push_back(data::NewFeature(f.name, data::FeatureTest::kOne));
    const bool hasRaw = table.Find(f.column).has_value();
    const bool hasBinarised = table.Find(f.name).has_value();
    rawFound += hasRaw;
    binarisedFound += hasBinarised;
    if (!hasRaw && !missingRaw) missingRaw = f.column;
    if (!hasBinarised && !missingBinarised) missingBinarised = f.name;
  }
  if (!missingRaw) return raw;
  if (!missingBinarised) return binarised;
  const std::string& missing = binarisedFound > rawFound ? *missingBinarised : *missingRaw;
  return data::Error{"no column " + data::QuoteExcerpt(missing) + " in the table"};
}

// The feature ids the rules read, ascending, without repeats.
std::vector<int> UsedFeatures(std::span<const RuleItems> rules) {
  std::set<int> used;
  for (const RuleItems& items : rules) used.insert(items.begin(), items.end());
  return {used.begin(), used.end()};
}

std::string Measure(double v) { return std::isnan(v) ? "-" : fmt::format("{:.4f}", v); }

}  // namespace

void Confusion::Add(bool positive, bool predicted, double weight) {
  double& cell = positive ? (predicted ? true_pos : false_neg) : (predicted ? false_pos : true_neg);
  cell += weight;
}

double Confusion::Accuracy() const { return Ratio(true_pos + true_neg, Total()); }
double Confusion::Precision() const { return Ratio(true_pos, true_pos + false_pos); }
double Confusion::Recall() const { return Ratio(true_pos, true_pos + false_neg); }
double Confusion::F1() const { return Ratio(2 * true_pos, 2 * true_pos + false_pos + false_neg); }

data::Result<std::vector<std::vector<int>>> FiringRules(const data::Encoding& encoding,
                                                        std::span<const RuleItems> rules,
                                                        const data::RawTable& table) {
  const std::vector<int> used = UsedFeatures(rules);
  data::Result<std::vector<data::EncodedFeature>> features = TableFeatures(encoding, used, table);
  if (!features.ok()) return features.error();
  std::vector<int64_t> rows(table.num_rows());
  for (int64_t r = 0; r < table.num_rows(); ++r) rows[r] = r;
  data::Result<std::vector<std::vector<uint64_t>>> bits =
      data::EncodeRows(features.value(), table, rows, encoding.missing);
  if (!bits.ok()) return bits.error();
  std::vector<std::vector<int>> firing(table.num_rows());
  for (size_t i = 0; i < rules.size(); ++i) {
    for (int64_t r = 0; r < table.num_rows(); ++r) {
      const bool fires = std::all_of(rules[i].begin(), rules[i].end(), [&](int id) {
        const size_t at = std::lower_bound(used.begin(), used.end(), id) - used.begin();
        return data::BitAt(bits.value()[at], r);
      });
      if (fires) firing[r].push_back(static_cast<int>(i));
    }
  }
  return firing;
}

data::Result<bool> CheckScorable(const data::Encoding& encoding, const data::RawTable& table,
                                 bool needLabel) {
  if (needLabel && !table.Find(encoding.label)) {
    return data::Error{"no label column " + data::QuoteExcerpt(encoding.label) + " in the table"};
  }
  std::vector<int> every(encoding.features.size());
  for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<int>(i);
  data::Result<std::vector<data::EncodedFeature>> features = TableFeatures(encoding, every, table);
  if (!features.ok()) return features.error();
  return true;
}

data::Result<Confusion> Tally(const data::Encoding& encoding, const data::RawTable& table,
                              const std::vector<std::vector<int>>& firing, int64_t* unlabelled) {
  const std::optional<size_t> labelAt = table.Find(encoding.label);
  if (!labelAt) {
    return data::Error{"no label column " + data::QuoteExcerpt(encoding.label) + " in the table"};
  }
  const std::optional<size_t> weightAt =
      encoding.weight.empty() ? std::nullopt : table.Find(encoding.weight);
  Confusion confusion;
  *unlabelled = 0;
  for (int64_t r = 0; r < table.num_rows(); ++r) {
    const data::LabelRule::Class c = encoding.rule.Of(table.columns[*labelAt][r]);
    if (c == data::LabelRule::Class::kNone) {
      ++*unlabelled;
      continue;
    }
    float weight = 1;
    if (weightAt) {
      if (auto bad = data::ParseWeight(table.columns[*weightAt][r], &weight)) {
        return data::BadCell(table.lines[r], encoding.weight, *bad);
      }
    }
    confusion.Add(c == data::LabelRule::Class::kPositive, !firing[r].empty(), weight);
  }
  return confusion;
}

std::string ReportText(int numRules, int numLiterals, std::span<const ReportColumn> columns) {
  std::string out = fmt::format("{} rules, {} literals\n", numRules, numLiterals);
  const auto line = [&](std::string_view what, auto value) {
    out += fmt::format("{:<16}", what);
    for (const ReportColumn& c : columns) out += fmt::format("{:>14}", value(c.confusion));
    out += "\n";
  };
  out += fmt::format("{:<16}", "");
  for (const ReportColumn& c : columns) out += fmt::format("{:>14}", c.title);
  out += "\n";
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

}  // namespace model
