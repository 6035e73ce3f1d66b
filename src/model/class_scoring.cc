/*
 * Measures how well a model of several classes predicts a table and writes the result as text,
 * JSON or CSV. The rules' firings give one decision per table row; a second walk over the table
 * reads each row's label and weight and adds the weight to a confusion matrix, true class down and
 * chosen class across. Every measure is derived from that matrix on demand, and the three report
 * writers differ only in layout. A measure without a denominator is carried as NaN up to the
 * writers, which print it in their own way.
 */
#include "model/class_scoring.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <numeric>

#include "base/text.h"
#include "data/cells.h"
#include "data/csv.h"
#include "data/load_error.h"
#include "data/number_cells.h"
#include "model/scoring.h"

namespace model {

namespace {

// NaN compares unequal even to itself, so code that meets this value has to test it with
// std::isnan.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

double Ratio(double part, double whole) { return whole > 0 ? part / whole : kUndefined; }

// The overall measures under the names the machine reports use.
std::vector<std::pair<const char*, double>> Overall(const ClassMatrix& m) {
  // ClassReportText pairs these entries with its own display names by position, so a change of
  // order or number here needs the same change there.
  return {{"accuracy", m.Accuracy()},
          {"balanced_accuracy", m.BalancedAccuracy()},
          {"macro_f1", m.MacroF1()},
          {"weighted_f1", m.WeightedF1()}};
}

// An undefined measure becomes null, so its key stays in the report.
nlohmann::ordered_json Value(double v) {
  return std::isnan(v) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(v);
}

std::string CsvValue(double v) { return std::isnan(v) ? "" : base::ShortestNumber(v); }

}  // namespace

double ClassMatrix::Total() const {
  double total = 0;
  for (size_t k = 0; k < counts.size(); ++k) total += Rows(k);
  return total;
}

double ClassMatrix::Rows(size_t k) const {
  // The start value is 0.0 because accumulate sums in the type of that value; an integer 0 would
  // cut off fractional weights at each step.
  return std::accumulate(counts[k].begin(), counts[k].end(), 0.0);
}

// The sum of column k: the weight of the rows given class k, whatever their true class.
double ClassMatrix::Predicted(size_t k) const {
  double predicted = 0;
  for (const std::vector<double>& row : counts) predicted += row[k];
  return predicted;
}

double ClassMatrix::Precision(size_t k) const { return Ratio(counts[k][k], Predicted(k)); }
double ClassMatrix::Recall(size_t k) const { return Ratio(counts[k][k], Rows(k)); }

// Equal to the harmonic mean of precision and recall, but still defined, as 0, when just one of
// the two has no denominator. With 6 right out of 8 rows and 12 predictions it is 12 / 20 = 0.6,
// the mean of precision 0.5 and recall 0.75.
double ClassMatrix::F1(size_t k) const { return Ratio(2 * counts[k][k], Rows(k) + Predicted(k)); }

double ClassMatrix::Accuracy() const {
  double right = 0;
  for (size_t k = 0; k < counts.size(); ++k) right += counts[k][k];
  return Ratio(right, Total());
}

double ClassMatrix::BalancedAccuracy() const {
  double sum = 0;
  int present = 0;
  for (size_t k = 0; k < counts.size(); ++k) {
    // A class without rows has no recall, and its NaN would spoil the sum. It is left out of the
    // divisor too: recalls 0.9 and 0.5 beside an absent class give 0.7.
    if (Rows(k) == 0) continue;
    sum += Recall(k);
    ++present;
  }
  return present > 0 ? sum / present : kUndefined;
}

double ClassMatrix::MacroF1() const {
  if (counts.empty() || Total() == 0) return kUndefined;
  double sum = 0;
  for (size_t k = 0; k < counts.size(); ++k) {
    const double f1 = F1(k);
    // A class neither present nor predicted counts as 0 and stays in the divisor, unlike in
    // BalancedAccuracy: F1 values 0.9 and 0.6 beside such a class give 1.5 / 3 = 0.5.
    sum += std::isnan(f1) ? 0 : f1;
  }
  return sum / static_cast<double>(counts.size());
}

double ClassMatrix::WeightedF1() const {
  const double total = Total();
  if (total == 0) return kUndefined;
  double sum = 0;
  for (size_t k = 0; k < counts.size(); ++k) {
    const double f1 = F1(k);
    // F1 is NaN only where the class has no rows, so skipping it loses no weight; adding it would
    // not work, as NaN times 0 is still NaN.
    if (!std::isnan(f1)) sum += f1 * Rows(k);
  }
  return sum / total;
}

// The labels follow the order of the class list, so the stored training counts must be indexed in
// that order as well.
ClassMatrix TrainingMatrix(const SavedModel& model) {
  ClassMatrix m{{}, model.classes->training};
  for (const SavedClass& c : model.classes->list) m.labels.push_back(c.label);
  return m;
}

// Returns one decision per table row in row order, so that a row number indexes the result
// directly.
absl::StatusOr<std::vector<ClassDecision>> DecideRows(const SavedModel& model,
                                                      const data::RawTable& table) {
  const std::vector<RuleItems> rules = model.RuleItemsList();
  absl::StatusOr<FiringTable> firing = FiringTable::Make(model.encoding, rules, table);
  if (!firing.ok()) return firing.status();
  std::vector<ClassDecision> decisions;
  decisions.reserve(firing->num_rows());
  const bool by_nearest = model.classes->uncovered == Uncovered::kNearest;
  for (int64_t r = 0; r < firing->num_rows(); ++r) {
    const std::vector<int> fire = firing->Firing(r);
    // The closest rules are searched only where they can decide, that is, where no rule fires and
    // the model settles such rows by nearness.
    if (!fire.empty() || !by_nearest) {
      decisions.push_back(Decide(model, fire));
      continue;
    }
    const std::vector<NearRule> near =
        ClosestByClass(model, [&](int rule) { return firing->NumUnmet(rule, r); });
    decisions.push_back(Decide(model, fire, near));
  }
  return decisions;
}

// Calls visit with the row number, the position of its class in the list and its weight. Rows are
// visited as they are read, so an error at a later weight comes after earlier rows were already
// passed on; the caller must then drop what it gathered.
absl::Status ForEachClassRow(const SavedModel& model, const data::RawTable& table,
                             const std::function<void(int64_t, int, double)>& visit,
                             int64_t* unlabelled) {
  const data::Encoding& e = model.encoding;
  const std::optional<size_t> label_at = table.Find(e.label);
  if (!label_at) {
    return data::LoadError("no label column " + data::QuoteExcerpt(e.label) + " in the table");
  }
  std::vector<std::string_view> labels;
  for (const SavedClass& c : model.classes->list) labels.push_back(c.label);
  // Without a weight column in use, each row weighs 1.
  const std::optional<size_t> weight_at = Weighted(e, table) ? table.Find(e.weight) : std::nullopt;
  const data::ColumnText cells(table, *label_at);
  *unlabelled = 0;
  for (int64_t r = 0; r < table.num_rows(); ++r) {
    const std::string_view label = data::TrimBlanks(cells.cells()[r]);
    const auto found = std::find(labels.begin(), labels.end(), label);
    // A label outside the model's classes is counted and skipped before its weight is read, so a
    // bad weight in such a row does not fail the walk.
    if (found == labels.end()) {
      ++*unlabelled;
      continue;
    }
    float weight = 1;
    if (weight_at) {
      if (auto bad = data::ReadWeight(table, *weight_at, r, &weight)) {
        return data::BadCell(table, r, e.weight, *bad);
      }
    }
    visit(r, static_cast<int>(found - labels.begin()), weight);
  }
  return absl::OkStatus();
}

absl::StatusOr<ClassMatrix> ClassMatrixOnTable(const SavedModel& model, const data::RawTable& table,
                                               int64_t* unlabelled) {
  // Without a label column the walk fails at once, naming it before any column of the rules.
  if (!table.Find(model.encoding.label)) return ForEachClassRow(model, table, {}, unlabelled);
  absl::StatusOr<std::vector<ClassDecision>> decisions = DecideRows(model, table);
  if (!decisions.ok()) return decisions.status();
  ClassMatrix m;
  for (const SavedClass& c : model.classes->list) m.labels.push_back(c.label);
  m.counts.assign(m.labels.size(), std::vector<double>(m.labels.size(), 0));
  // Rows of unknown label have a decision too, but the walk does not visit them, so they stay out
  // of the matrix.
  absl::Status walked = ForEachClassRow(
      model, table,
      [&](int64_t row, int k, double weight) { m.counts[k][(*decisions)[row].chosen] += weight; },
      unlabelled);
  if (!walked.ok()) return walked;
  return m;
}

std::string ClassReportText(const SavedModel& model, const std::string& title,
                            const ClassMatrix& m) {
  // Columns fit the longest label plus two blanks, and at least 10 characters. The first column is
  // 8 wider, so even at the minimum its 18 hold the 17 characters of the corner heading.
  size_t width = 10;
  for (const std::string& label : m.labels) width = std::max(width, label.size() + 2);
  std::string out = fmt::format("{} classes, {} rules, {} literals; {}\n", m.labels.size(),
                                model.rules.size(), model.NumLiterals(), title);
  out += fmt::format("{:<{}}", "class \\ predicted", width + 8);
  for (const std::string& label : m.labels) out += fmt::format("{:>{}}", label, width);
  out += "\n";
  for (size_t k = 0; k < m.labels.size(); ++k) {
    out += fmt::format("{:<{}}", m.labels[k], width + 8);
    for (double count : m.counts[k]) out += fmt::format("{:>{}}", base::FourDecimal(count), width);
    out += "\n";
  }
  out += fmt::format("\n{:<{}}{:>10}{:>10}{:>10}{:>12}\n", "class", width + 8, "precision",
                     "recall", "F1", "rows");
  for (size_t k = 0; k < m.labels.size(); ++k) {
    out += fmt::format("{:<{}}{:>10}{:>10}{:>10}{:>12}\n", m.labels[k], width + 8,
                       Measure(m.Precision(k)), Measure(m.Recall(k)), Measure(m.F1(k)),
                       base::FourDecimal(m.Rows(k)));
  }
  out += "\n";
  // Display names for the entries of Overall, in the same order.
  const char* names[] = {"accuracy", "balanced accuracy", "macro F1", "weighted F1"};
  const std::vector<std::pair<const char*, double>> overall = Overall(m);
  for (size_t i = 0; i < overall.size(); ++i) {
    out += fmt::format("{:<{}}{:>10}\n", names[i], width + 8, Measure(overall[i].second));
  }
  return out;
}

std::string ClassReportJson(const SavedModel& model, const std::string& title,
                            const ClassMatrix& m) {
  nlohmann::ordered_json classes = nlohmann::ordered_json::array();
  for (size_t k = 0; k < m.labels.size(); ++k) {
    classes.push_back({{"class", m.labels[k]},
                       {"rows", m.Rows(k)},
                       {"precision", Value(m.Precision(k))},
                       {"recall", Value(m.Recall(k))},
                       {"f1", Value(m.F1(k))}});
  }
  nlohmann::ordered_json report = {{"rules", model.rules.size()},
                                   {"literals", model.NumLiterals()},
                                   {"counted", title},
                                   {"rows", m.Total()},
                                   {"labels", m.labels},
                                   {"confusion", m.counts},
                                   {"classes", std::move(classes)}};
  // The overall measures become top-level keys after the class list, since ordered_json keeps the
  // order of insertion.
  for (const auto& [name, value] : Overall(m)) report[name] = Value(value);
  return report.dump(2) + "\n";
}

std::string ClassReportCsv(const SavedModel& model, const std::string& title,
                           const ClassMatrix& m) {
  // Header and record grow side by side: each column added to one needs its value added to the
  // other at the same point.
  std::string header = "rules,literals,counted,rows";
  std::string record = fmt::format("{},{},{},{}", model.rules.size(), model.NumLiterals(),
                                   base::CsvField(title), base::ShortestNumber(m.Total()));
  for (const auto& [name, value] : Overall(m)) {
    header += fmt::format(",{}", name);
    record += "," + CsvValue(value);
  }
  for (size_t k = 0; k < m.labels.size(); ++k) {
    const std::pair<const char*, double> measures[] = {
        {"precision", m.Precision(k)}, {"recall", m.Recall(k)}, {"f1", m.F1(k)}};
    for (const auto& [name, value] : measures) {
      // The measure and the label are joined before quoting, so that a label with a comma still
      // yields one column, such as recall:a,b.
      header += "," + base::CsvField(std::string(name) + ":" + m.labels[k]);
      record += "," + CsvValue(value);
    }
  }
  return header + "\n" + record + "\n";
}

}  // namespace model
