/*
 * Builds one HTML page describing a saved model, with test figures beside the training ones when
 * they are given. ReportPage joins the sections in page order, and each section returns finished
 * markup built mostly through Row and NumberCell. Nearly every section branches on whether the
 * model has several classes, which replaces the positive and negative labels with a class list and
 * the two-way confusion matrix with one over all classes. Nothing is written to disk here and the
 * model is only read.
 */
#include "model/report_page.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "data/time_cells.h"
#include "model/class_decision.h"

namespace model {

namespace {

// Embedded in the page head as it stands, so the page needs no separate style sheet. The selectors
// td.number and ul.conditions must match the class names written by NumberCell and RulesSection.
// The print rules keep a table row from splitting across pages and a heading from being parted
// from its table.
constexpr std::string_view kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #111; max-width: 72em; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.6em; }
table { border-collapse: collapse; margin: 0.5em 0; font-size: 0.92em; }
th, td { border: 1px solid #999; padding: 0.25em 0.6em; vertical-align: top; text-align: left; }
th { background: #eee; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
ul.conditions { margin: 0; padding-left: 1.2em; min-width: 16em; }
code { font-family: monospace; }
@media print { body { margin: 0; } h2 { break-after: avoid; } tr { break-inside: avoid; } }
)";

// Works in one pass over the input, so the ampersands it adds are not escaped again. Bytes outside
// the five cases are copied unchanged, which leaves multi-byte UTF-8 characters whole, as the
// page's declared charset needs. Escaping text twice would show the entities to the reader.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Share(double v) { return std::isnan(v) ? "-" : fmt::format("{:.4f}", v); }

// A zero denominator becomes NaN and so a dash, which tells "no rows" from a real ratio of zero: 3
// of 4 gives 0.7500, 0 of 4 gives 0.0000 and 0 of 0 gives a dash.
std::string Ratio(double num, double den) { return Share(den > 0 ? num / den : std::nan("")); }

std::string NumberCell(const std::string& text) {
  return "<td class=\"number\">" + Escaped(text) + "</td>";
}

std::string Row(const std::vector<std::string>& cells, std::string_view tag = "td") {
  std::string row = "<tr>";
  for (const std::string& cell : cells) {
    // A cell that starts with a td tag goes in as it stands, which lets NumberCell keep its class
    // attribute and the condition list keep its markup. Another cell is escaped here and wrapped
    // in `tag`, so callers hand over such text unescaped.
    row += cell.starts_with("<td") ? cell : fmt::format("<{0}>{1}</{0}>", tag, Escaped(cell));
  }
  return row + "</tr>\n";
}

std::string PositiveName(const data::Encoding& e) {
  return e.rule.positive ? *e.rule.positive : "1";
}

// Prefers the recorded negative label. Without one, a positive label "yes" gives "not yes", and a
// label with no positive value is taken as 0/1 and gives "0".
std::string NegativeName(const data::Encoding& e) {
  if (e.negative) return *e.negative;
  return e.rule.positive ? "not " + *e.rule.positive : "0";
}

// What decides a row's class, in words.
std::string DecisionText(const SavedModel& m) {
  if (!m.classes) {
    return "<p>A row is predicted <b>" + Escaped(PositiveName(m.encoding)) +
           "</b> when it meets every condition of at least one rule, <b>" +
           Escaped(NegativeName(m.encoding)) + "</b> otherwise.</p>\n";
  }
  const std::string default_label =
      "<b>" + Escaped(m.classes->list[m.classes->default_class].label) + "</b>";
  if (m.classes->order == ClassOrder::kEach) {
    return "<p>A row is predicted the class of the rule it meets with the highest smoothed "
           "training precision (pos+1)/(pos+neg+2), ties to the class listed first; " +
           default_label + " where it meets none. A rule's positives are its class's rows.</p>\n";
  }
  return "<p>A row is predicted the class of the first rule it meets, in the order listed; " +
         default_label + " where it meets none. A rule's positives are its class's rows.</p>\n";
}

std::string RulesSection(const SavedModel& m, const std::optional<TestFigures>& test) {
  std::string out = "<h2>Rules</h2>\n" + DecisionText(m);
  out += "<table id=\"rules\">\n<thead>";
  std::vector<std::string> head = {"rule", "conditions", "training positives", "training negatives",
                                   "training precision"};
  // Header and body cells are built separately, so this insertion must match the one made for each
  // rule below, and the four test headings must keep the order in which the test cells are
  // appended.
  if (m.classes) head.insert(head.begin() + 1, "class");
  if (test) {
    for (const char* h : {"test positives", "test negatives", "test precision", "test recall"}) {
      head.push_back(h);
    }
  }
  out += Row(head, "th") + "</thead>\n<tbody>\n";
  for (size_t i = 0; i < m.rules.size(); ++i) {
    const SavedRule& r = m.rules[i];
    std::string conditions = "<td><ul class=\"conditions\">";
    for (int id : r.items) {
      // Rule items are feature ids used directly as positions in the encoding's feature list, so
      // each must be within its range.
      conditions += "<li><code>" + Escaped(m.encoding.features[id].name) + "</code></li>";
    }
    conditions += "</ul></td>";
    // The precision shown is the plain ratio, not the smoothed one that decides between rules when
    // each class is learnt against the others. A rule with counts 1 and 0 shows 1.0000 but ranks
    // at 2/3, below a rule with 8 and 1, which shows 0.8889 and ranks at 9/11.
    std::vector<std::string> cells = {NumberCell(std::to_string(i)), conditions,
                                      NumberCell(base::FourDecimal(r.pos_weight)),
                                      NumberCell(base::FourDecimal(r.neg_weight)),
                                      NumberCell(Ratio(r.pos_weight, r.pos_weight + r.neg_weight))};
    // In a binary model k stays -1, which leaves out the class cell and selects the recall
    // denominator below.
    const int k = m.classes ? ClassOfRule(*m.classes, static_cast<int>(i)) : -1;
    if (k >= 0) cells.insert(cells.begin() + 1, m.classes->list[k].label);
    if (test) {
      // The test counts run parallel to m.rules, so both must come from the same model with its
      // rules in the same order.
      const double pos = test->rules.pos[i], neg = test->rules.neg[i];
      cells.push_back(NumberCell(base::FourDecimal(pos)));
      cells.push_back(NumberCell(base::FourDecimal(neg)));
      cells.push_back(NumberCell(Ratio(pos, pos + neg)));
      // Recall is measured against all positive test rows in a binary model, but against the rows
      // of the rule's own class otherwise. A rule meeting 30 of its class's 120 rows shows 0.2500,
      // whatever the size of the other classes.
      cells.push_back(
          NumberCell(Ratio(pos, k < 0 ? test->rules.positives : test->rules.class_rows[k])));
    }
    out += Row(cells);
  }
  return out + "</tbody>\n</table>\n";
}

// The confusion matrix and the measures of one set of rows.
std::string ConfusionSection(const std::string& title, const std::string& id,
                             const data::Encoding& e, const Confusion& c) {
  // Both names are kept unescaped because the header row passes through Row, which escapes them.
  // The row labels below are ready-made cells, so they call Escaped themselves.
  const std::string pos = PositiveName(e), neg = NegativeName(e);
  std::string out = "<h2>" + Escaped(title) + "</h2>\n<table id=\"" + id + "\">\n";
  out += Row({"", "predicted " + pos, "predicted " + neg}, "th");
  out +=
      Row({"<td><b>actual " + Escaped(pos) + "</b></td>", NumberCell(base::FourDecimal(c.true_pos)),
           NumberCell(base::FourDecimal(c.false_neg))});
  out +=
      Row({"<td><b>actual " + Escaped(neg) + "</b></td>",
           NumberCell(base::FourDecimal(c.false_pos)), NumberCell(base::FourDecimal(c.true_neg))});
  out += "</table>\n<table>\n";
  // A measure that comes out as NaN is shown as a dash by Share.
  for (const auto& [name, value] :
       {std::pair{"accuracy", c.Accuracy()}, std::pair{"precision", c.Precision()},
        std::pair{"recall", c.Recall()}, std::pair{"F1", c.F1()}}) {
    out += Row({std::string(name), NumberCell(Share(value))});
  }
  return out + "</table>\n";
}

// The same for a model of several classes: the matrix over the classes, each class's
// precision, recall and F1, and the overall measures.
std::string ClassMatrixSection(const std::string& title, const std::string& id,
                               const ClassMatrix& m) {
  std::string out = "<h2>" + Escaped(title) + "</h2>\n<table id=\"" + id + "\">\n";
  std::vector<std::string> head = {""};
  for (const std::string& label : m.labels) head.push_back("predicted " + label);
  out += Row(head, "th");
  for (size_t k = 0; k < m.labels.size(); ++k) {
    std::vector<std::string> cells = {"<td><b>actual " + Escaped(m.labels[k]) + "</b></td>"};
    // Row k of counts holds the rows whose actual class is k, and its columns follow the order of
    // m.labels, the same order as the header.
    for (double count : m.counts[k]) cells.push_back(NumberCell(base::FourDecimal(count)));
    out += Row(cells);
  }
  out += "</table>\n<table>\n" + Row({"class", "precision", "recall", "F1"}, "th");
  for (size_t k = 0; k < m.labels.size(); ++k) {
    out += Row({m.labels[k], NumberCell(Share(m.Precision(k))), NumberCell(Share(m.Recall(k))),
                NumberCell(Share(m.F1(k)))});
  }
  out += "</table>\n<table>\n";
  for (const auto& [name, value] :
       {std::pair{"accuracy", m.Accuracy()}, std::pair{"balanced accuracy", m.BalancedAccuracy()},
        std::pair{"macro F1", m.MacroF1()}, std::pair{"weighted F1", m.WeightedF1()}}) {
    out += Row({std::string(name), NumberCell(Share(value))});
  }
  return out + "</table>\n";
}

// Each text is quoted before joining, so that a name holding a comma can be told from two names.
std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + base::Quote(t);
  return out;
}

std::string EncodingSection(const SavedModel& m) {
  const data::Encoding& e = m.encoding;
  std::string out = "<h2>Encoding</h2>\n<table id=\"labels\">\n";
  out += Row({"label column", e.label});
  if (m.classes) {
    std::vector<std::string> labels;
    for (const SavedClass& c : m.classes->list) labels.push_back(c.label);
    out += Row({"classes", Joined(labels)});
    out += Row({"applied", ClassOrderName(m.classes->order)});
  } else {
    out += Row({"positive label", PositiveName(e)});
    out += Row({"negative label", NegativeName(e)});
  }
  out += Row({"weight column", e.weight.empty() ? "none" : e.weight});
  // As the loader reads them: these always, "?" in raw tables, and the model's own texts.
  out += Row({"missing cells", "empty, NA, NaN, <nil>, ? (raw tables)" +
                                   (e.missing.empty() ? "" : ", " + Joined(e.missing))});
  out += "</table>\n<table id=\"columns\">\n<thead>" +
         Row({"column", "kind", "cut points or categories"}, "th") + "</thead>\n<tbody>\n";
  for (const data::ColumnRecipe& c : e.columns) {
    std::string kind, values;
    switch (c.kind) {
      case data::ColumnKind::kBinary:
        kind = "0/1";
        break;
      case data::ColumnKind::kNumeric:
        kind = c.scale == data::NumberScale::kNumber
                   ? "numeric"
                   : "numeric (" + std::string(data::ScaleName(c.scale)) + ")";
        // Cuts avoid the four-decimal form used for the counts, which would show a cut of 0.00004
        // as zero. A column without cuts leaves the cell empty, as a 0/1 column does.
        for (double cut : c.cuts)
          values += (values.empty() ? "" : ", ") + base::ShortestNumber(cut);
        break;
      case data::ColumnKind::kCategorical:
        kind = "categorical";
        values = Joined(c.categories);
        break;
    }
    out += Row({c.name, kind, values});
  }
  return out + "</tbody>\n</table>\n";
}

std::string OptionsSection(const SavedModel& m) {
  std::string out = "<h2>Options</h2>\n<table id=\"options\">\n";
  out += Row({"program", m.program});
  for (const auto& [name, value] : m.options) out += Row({"-" + name, value});
  // A binary model has a single objective and returns here. With several classes m.objective is
  // not used, so the value is read from each class instead.
  if (!m.classes) {
    out += Row({"objective", base::ShortestNumber(m.objective)});
    return out + "</table>\n";
  }
  // Every class has the objective of its own rule set.
  for (const SavedClass& c : m.classes->list) {
    // A class without rules has no rule set whose objective could be shown, so it gets no line.
    if (c.num_rules > 0) out += Row({"objective of " + c.label, base::ShortestNumber(c.objective)});
  }
  return out + "</table>\n";
}

}  // namespace

// When test figures are given, they must match the kind of model: with several classes
// test->classes is dereferenced unchecked and must be set, while a binary model reads
// test->confusion. Without test figures, the test columns of the rules table and the test matrix
// are both left out.
std::string ReportPage(const SavedModel& m, const std::optional<TestFigures>& test) {
  const std::string title = fmt::format("Rule set learnt by {}: {} rules, {} conditions", m.program,
                                        m.rules.size(), m.NumLiterals());
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      Escaped(title) + "</title>\n<style>" + std::string(kStyle) +
      "</style>\n</head>\n<body>\n<h1>" + Escaped(title) + "</h1>\n";
  out += RulesSection(m, test);
  if (m.classes) {
    // The matrix is derived from the saved classes, because m.training is not used in a model of
    // several classes.
    out += ClassMatrixSection("Training rows", "training", TrainingMatrix(m));
    if (test) out += ClassMatrixSection("Test rows: " + test->title, "test", *test->classes);
  } else {
    out += ConfusionSection("Training rows", "training", m.encoding, m.training);
    if (test)
      out += ConfusionSection("Test rows: " + test->title, "test", m.encoding, test->confusion);
  }
  out += EncodingSection(m);
  out += OptionsSection(m);
  return out + "</body>\n</html>\n";
}

}  // namespace model
