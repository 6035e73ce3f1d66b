#include "model/report_page.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "data/time_cells.h"

namespace model {

namespace {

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

std::string Ratio(double num, double den) { return Share(den > 0 ? num / den : std::nan("")); }

std::string NumberCell(const std::string& text) {
  return "<td class=\"number\">" + Escaped(text) + "</td>";
}

std::string Row(const std::vector<std::string>& cells, std::string_view tag = "td") {
  std::string row = "<tr>";
  for (const std::string& cell : cells) {
    row += cell.starts_with("<td") ? cell : fmt::format("<{0}>{1}</{0}>", tag, Escaped(cell));
  }
  return row + "</tr>\n";
}

std::string PositiveName(const data::Encoding& e) {
  return e.rule.positive ? *e.rule.positive : "1";
}

std::string NegativeName(const data::Encoding& e) {
  if (e.negative) return *e.negative;
  return e.rule.positive ? "not " + *e.rule.positive : "0";
}

std::string RulesSection(const SavedModel& m, const std::optional<TestFigures>& test) {
  std::string out = "<h2>Rules</h2>\n<p>A row is predicted <b>" +
                    Escaped(PositiveName(m.encoding)) +
                    "</b> when it meets every condition of at least one rule, <b>" +
                    Escaped(NegativeName(m.encoding)) + "</b> otherwise.</p>\n";
  out += "<table id=\"rules\">\n<thead>";
  std::vector<std::string> head = {"rule", "conditions", "training positives", "training negatives",
                                   "training precision"};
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
      conditions += "<li><code>" + Escaped(m.encoding.features[id].name) + "</code></li>";
    }
    conditions += "</ul></td>";
    std::vector<std::string> cells = {NumberCell(std::to_string(i)), conditions,
                                      NumberCell(base::FourDecimal(r.pos_weight)),
                                      NumberCell(base::FourDecimal(r.neg_weight)),
                                      NumberCell(Ratio(r.pos_weight, r.pos_weight + r.neg_weight))};
    if (test) {
      const double pos = test->rules.pos[i], neg = test->rules.neg[i];
      cells.push_back(NumberCell(base::FourDecimal(pos)));
      cells.push_back(NumberCell(base::FourDecimal(neg)));
      cells.push_back(NumberCell(Ratio(pos, pos + neg)));
      cells.push_back(NumberCell(Ratio(pos, test->rules.positives)));
    }
    out += Row(cells);
  }
  return out + "</tbody>\n</table>\n";
}

// The confusion matrix and the measures of one set of rows.
std::string ConfusionSection(const std::string& title, const std::string& id,
                             const data::Encoding& e, const Confusion& c) {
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
  for (const auto& [name, value] :
       {std::pair{"accuracy", c.Accuracy()}, std::pair{"precision", c.Precision()},
        std::pair{"recall", c.Recall()}, std::pair{"F1", c.F1()}}) {
    out += Row({std::string(name), NumberCell(Share(value))});
  }
  return out + "</table>\n";
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + base::Quote(t);
  return out;
}

std::string EncodingSection(const data::Encoding& e) {
  std::string out = "<h2>Encoding</h2>\n<table id=\"labels\">\n";
  out += Row({"label column", e.label});
  out += Row({"positive label", PositiveName(e)});
  out += Row({"negative label", NegativeName(e)});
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
  out += Row({"objective", base::ShortestNumber(m.objective)});
  return out + "</table>\n";
}

}  // namespace

std::string ReportPage(const SavedModel& m, const std::optional<TestFigures>& test) {
  const std::string title = fmt::format("Rule set learnt by {}: {} rules, {} conditions", m.program,
                                        m.rules.size(), m.NumLiterals());
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      Escaped(title) + "</title>\n<style>" + std::string(kStyle) +
      "</style>\n</head>\n<body>\n<h1>" + Escaped(title) + "</h1>\n";
  out += RulesSection(m, test);
  out += ConfusionSection("Training rows", "training", m.encoding, m.training);
  if (test)
    out += ConfusionSection("Test rows: " + test->title, "test", m.encoding, test->confusion);
  out += EncodingSection(m.encoding);
  out += OptionsSection(m);
  return out + "</body>\n</html>\n";
}

}  // namespace model
