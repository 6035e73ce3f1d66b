/*
 * Counts the labelled rows each rule fires on, by weight, and prints those counts beside the
 * rule's training figures as text, JSON or CSV. The two counting functions walk the table's rows
 * and fill a RuleReport indexed by rule position, so a printer must get the model whose rules were
 * counted. The printers take their figures from RuleFigures and differ mainly in how they show an
 * undefined one.
 */
#include "model/rule_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <numeric>

#include "base/text.h"
#include "model/class_decision.h"
#include "model/class_scoring.h"

namespace model {

namespace {

// NaN marks a share that has no meaning, such as the precision of a rule that fired on no row; the
// printers turn it into a dash, a null or an empty field instead of a misleading 0.
double Ratio(double num, double den) {
  return den > 0 ? num / den : std::numeric_limits<double>::quiet_NaN();
}

// The names of a rule's figures in the machine reports, in the order of RuleFigures.
// The condition count comes first.
constexpr const char* kFigureNames[] = {"conditions",   "train_pos", "train_neg", "train_precision",
                                        "train_recall", "pos",       "neg",       "coverage",
                                        "precision",    "recall"};
// Whether the figure is a count (printed as counts are) rather than a share.
bool IsCount(std::string_view name) {
  // The suffix test takes in train_pos and train_neg as well as pos and neg, so a new share must
  // not be given a name with such an ending.
  return name == "conditions" || name.ends_with("pos") || name.ends_with("neg");
}

// RuleFigures fills its array by position: a name added without its value would still compile and
// leave the last figure at 0.
constexpr size_t kNumFigures = std::size(kFigureNames);

// The figures of one rule, in the order of kFigureNames.
std::array<double, kNumFigures> RuleFigures(const SavedModel& m, const RuleReport& report,
                                            size_t i) {
  const SavedRule& r = m.rules[i];
  // -1 stands for a binary model, where the figures of the whole model apply instead of those of
  // one class.
  const int k = m.classes ? ClassOfRule(*m.classes, static_cast<int>(i)) : -1;
  const Confusion& training = k < 0 ? m.training : m.classes->list[k].training;
  // Caught and missed positives together are all the positive training rows, which is what recall
  // divides by.
  const double train_positives = training.true_pos + training.false_neg;
  // With several classes report.positives holds the rows of all classes, so recall needs the count
  // of the rule's own class.
  const double positives = k < 0 ? report.positives : report.class_rows[k];
  const double pos = report.pos[i], neg = report.neg[i];
  // With pos 30, neg 10, 60 positives and 140 negatives, coverage is 40/200 = 0.2, precision 30/40
  // = 0.75 and recall 30/60 = 0.5.
  return {static_cast<double>(r.items.size()),
          r.pos_weight,
          r.neg_weight,
          Ratio(r.pos_weight, r.pos_weight + r.neg_weight),
          Ratio(r.pos_weight, train_positives),
          pos,
          neg,
          Ratio(pos + neg, report.positives + report.negatives),
          Ratio(pos, pos + neg),
          Ratio(pos, positives)};
}

std::string RuleText(const SavedModel& m, size_t i) {
  std::string text;
  for (int id : m.rules[i].items) {
    text += (text.empty() ? "" : " AND ") + m.encoding.features[id].name;
  }
  return text;
}

// The label of the rule's class, for a model of several classes.
std::string ClassOf(const SavedModel& m, size_t i) {
  // REQUIRES: m.classes is set; callers test it first.
  return m.classes->list[ClassOfRule(*m.classes, static_cast<int>(i))].label;
}

std::string Cell(double v, bool count) {
  if (std::isnan(v)) return "-";
  return count ? base::FourDecimal(v) : fmt::format("{:.4f}", v);
}

}  // namespace

absl::StatusOr<RuleReport> RuleReportOn(const data::Encoding& encoding,
                                        std::span<const RuleItems> rules,
                                        const data::RawTable& table, int64_t* unlabelled) {
  absl::StatusOr<FiringTable> firing = FiringTable::Make(encoding, rules, table);
  if (!firing.ok()) return firing.status();
  RuleReport report;
  report.pos.assign(rules.size(), 0);
  report.neg.assign(rules.size(), 0);
  absl::Status walked = ForEachLabelledRow(
      encoding, table,
      [&](int64_t row, bool positive, double weight) {
        (positive ? report.positives : report.negatives) += weight;
        // A row adds its weight to every rule that fires on it, so the sums over the rules can
        // exceed the totals, while a row no rule covers counts in the totals alone.
        for (int i : firing->Firing(row)) (positive ? report.pos : report.neg)[i] += weight;
      },
      unlabelled);
  if (!walked.ok()) return walked;
  return report;
}

absl::StatusOr<RuleReport> ClassRuleReportOn(const SavedModel& model, const data::RawTable& table,
                                             int64_t* unlabelled) {
  absl::StatusOr<FiringTable> firing =
      FiringTable::Make(model.encoding, model.RuleItemsList(), table);
  if (!firing.ok()) return firing.status();
  RuleReport report;
  report.pos.assign(model.rules.size(), 0);
  report.neg.assign(model.rules.size(), 0);
  report.class_rows.assign(model.classes->list.size(), 0);
  absl::Status walked = ForEachClassRow(
      model, table,
      [&](int64_t row, int k, double weight) {
        report.class_rows[k] += weight;
        // One row can be a positive for one rule and a negative for another: a row of class 1 with
        // weight 2 that fires a rule of class 1 and a rule of class 0 adds 2 to the first rule's
        // pos and 2 to the second's neg.
        for (int i : firing->Firing(row)) {
          (ClassOfRule(*model.classes, i) == k ? report.pos : report.neg)[i] += weight;
        }
      },
      unlabelled);
  if (!walked.ok()) return walked;
  // Every labelled row is some rule's positive: the coverage is over them all.
  report.positives = std::accumulate(report.class_rows.begin(), report.class_rows.end(), 0.0);
  // negatives stays 0 here, so positives + negatives, the divisor of coverage, is still the weight
  // of all labelled rows.
  return report;
}

std::string RuleReportText(const SavedModel& m, const RuleReport& report) {
  size_t width = 0;
  // For a binary model the loop does not run and width stays 0, which makes the class column
  // vanish from the header and the lines.
  for (size_t i = 0; m.classes && i < m.rules.size(); ++i) {
    width = std::max(width, ClassOf(m, i).size() + 2);
  }
  // The heading must fit too: labels of one character give width 3, which is raised to 7.
  if (width > 0) width = std::max(width, std::string_view("class").size() + 2);
  std::string out = fmt::format("{:<6}{:<{}}", "rule", width > 0 ? "class" : "", width);
  for (const char* name : kFigureNames) out += fmt::format("{:>16}", name);
  out += "  text\n";
  for (size_t i = 0; i < m.rules.size(); ++i) {
    out += fmt::format("{:<6}{:<{}}", i, width > 0 ? ClassOf(m, i) : "", width);
    const auto figures = RuleFigures(m, report, i);
    for (size_t k = 0; k < kNumFigures; ++k) {
      out += fmt::format("{:>16}", Cell(figures[k], IsCount(kFigureNames[k])));
    }
    out += "  " + RuleText(m, i) + "\n";
  }
  return out;
}

std::string RuleReportJson(const SavedModel& m, const RuleReport& report) {
  nlohmann::ordered_json rules = nlohmann::ordered_json::array();
  for (size_t i = 0; i < m.rules.size(); ++i) {
    nlohmann::ordered_json rule = {{"rule", i}};
    if (m.classes) rule["class"] = ClassOf(m, i);
    rule["conditions"] = m.rules[i].items.size();
    const auto figures = RuleFigures(m, report, i);
    // Starts at 1 because the condition count is already written above as an integer; figures
    // holds it as a double.
    for (size_t k = 1; k < kNumFigures; ++k) {
      rule[kFigureNames[k]] = std::isnan(figures[k]) ? nlohmann::ordered_json(nullptr)
                                                     : nlohmann::ordered_json(figures[k]);
    }
    rule["text"] = RuleText(m, i);
    rules.push_back(std::move(rule));
  }
  return rules.dump(2) + "\n";
}

std::string RuleReportCsv(const SavedModel& m, const RuleReport& report) {
  std::string out = m.classes ? "rule,class" : "rule";
  for (const char* name : kFigureNames) out += fmt::format(",{}", name);
  out += ",text\n";
  for (size_t i = 0; i < m.rules.size(); ++i) {
    out += std::to_string(i);
    // Labels and rule texts can contain commas or quotes, so they go through CsvField; the numbers
    // are written as they are.
    if (m.classes) out += "," + base::CsvField(ClassOf(m, i));
    for (double value : RuleFigures(m, report, i)) {
      out += "," + (std::isnan(value) ? "" : base::ShortestNumber(value));
    }
    out += "," + base::CsvField(RuleText(m, i)) + "\n";
  }
  return out;
}

}  // namespace model
