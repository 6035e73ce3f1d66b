#include "model/export.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>

#include "base/text.h"
#include "data/cells.h"
#include "data/load_error.h"
#include "data/time_cells.h"
#include "data/value_key.h"
#include "model/class_decision.h"

namespace model {

namespace {

using data::FeatureTest;
using json = nlohmann::ordered_json;

// The texts every table reads as missing (cells.h), which SQL and pandas hold as text.
constexpr std::string_view kUsualMissing[] = {"", "NA", "NaN", "<nil>", "?"};

// How one target writes the pieces of an expression; the shape of the expression, and which
// cells are missing where, is the same in all of them.
struct Syntax {
  std::function<absl::StatusOr<std::string>(std::string_view)> name;
  std::function<std::string(std::string_view)> text;
  std::function<std::string(double)> number;
  std::string equals, not_equals, and_op, or_op, not_op, never;
  std::string_view rule_separator;  // between the rules of a class, the or_op around it
  // A present cell: a missing one is NULL or NaN, which compares as false in these targets
  // anyway but not under a negation.
  std::function<std::string(const std::string&)> present;
  // name NOT IN (list), name not in [list]
  std::function<std::string(const std::string&, const std::vector<std::string>&)> none_of;
  // LOWER(name) in SQL; a text cell's bool spelling cannot be matched in pandas
  std::function<std::optional<std::string>(const std::string&, std::string_view)> bool_text;
};

std::string Parenthesised(const std::string& text) { return "(" + text + ")"; }

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += separator;
    out += parts[k];
  }
  return out;
}

// The parts joined by an operator between blanks.
std::string Joined(const std::vector<std::string>& parts, const std::string& op) {
  return Joined(parts, std::string_view(" " + op + " "));
}

std::string NumberText(double v, std::string_view infinity) {
  if (std::isinf(v)) return std::string(v < 0 ? "-" : "") + std::string(infinity);
  return base::ShortestNumber(v);
}

// The literals a cell that stands for the value is: its text, and its number where it
// stands for one.
std::vector<std::string> ValueLiterals(const Syntax& s, std::string_view value,
                                       std::optional<double> number) {
  std::vector<std::string> literals = {s.text(value)};
  if (number) literals.push_back(s.number(*number));
  return literals;
}

std::string MatchesValue(const Syntax& s, const std::string& name, std::string_view value,
                         std::optional<double> number) {
  std::vector<std::string> alternatives;
  for (const std::string& literal : ValueLiterals(s, value, number)) {
    alternatives.push_back(fmt::format("{} {} {}", name, s.equals, literal));
  }
  if (number && (*number == 0 || *number == 1) && s.bool_text) {
    if (std::optional<std::string> lower = s.bool_text(name, *number == 1 ? "true" : "false")) {
      alternatives.push_back(*lower);
    }
  }
  return alternatives.size() == 1 ? alternatives[0] : Parenthesised(Joined(alternatives, s.or_op));
}

// Whether a numeric test holds on a cell of this number.
bool NumericTestHolds(const Condition& c, double number) {
  switch (c.test) {
    case FeatureTest::kOne:
      return number == 1;
    case FeatureTest::kZero:
      return number == 0;
    case FeatureTest::kAtMost:
      return number <= c.cut;
    case FeatureTest::kAbove:
      return number > c.cut;
    default:
      return false;
  }
}

absl::StatusOr<std::string> ConditionExpression(const Syntax& s, const Condition& c,
                                                const std::vector<std::string>& missing) {
  if (c.scale != data::NumberScale::kNumber) {
    return data::LoadError("column " + data::QuoteExcerpt(c.column) +
                           " holds dates or durations, which only the json export can say");
  }
  absl::StatusOr<std::string> name = s.name(c.column);
  if (!name.ok()) return name.status();
  const std::string& n = *name;
  std::vector<std::string> parts;
  switch (c.test) {
    case FeatureTest::kOne:
    case FeatureTest::kZero: {
      // A 0/1 cell reads as a category value would: 1, '1', TRUE and 'true' alike.
      const bool one = c.test == FeatureTest::kOne;
      parts.push_back(MatchesValue(s, n, one ? "1" : "0", one ? 1 : 0));
      break;
    }
    case FeatureTest::kAtMost:
    case FeatureTest::kAbove:
      parts.push_back(
          fmt::format("{} {} {}", n, c.test == FeatureTest::kAtMost ? "<=" : ">", s.number(c.cut)));
      break;
    case FeatureTest::kEquals:
      return MatchesValue(s, n, c.value, c.value_number);
    case FeatureTest::kNotEquals: {
      // Only a present cell that is none of the missing texts can differ from the value.
      parts.push_back(s.present(n));
      // With a number the value has two literals at least, which MatchesValue brackets.
      parts.push_back(c.value_number ? fmt::format("{} {}", s.not_op,
                                                   MatchesValue(s, n, c.value, c.value_number))
                                     : fmt::format("{} {} {}", n, s.not_equals, s.text(c.value)));
      std::vector<std::string> missing_literals;
      for (std::string_view text : kUsualMissing) missing_literals.push_back(s.text(text));
      for (const std::string& m : missing) {
        for (const std::string& literal : ValueLiterals(s, m, data::NumberOfValue(m))) {
          missing_literals.push_back(literal);
        }
      }
      parts.push_back(s.none_of(n, missing_literals));
      return Parenthesised(Joined(parts, s.and_op));
    }
  }
  // A model's missing value that passes the numeric test must not count.
  for (const std::string& m : missing) {
    const std::optional<double> number = data::NumberOfValue(m);
    if (number && NumericTestHolds(c, *number)) {
      parts.push_back(fmt::format("{} {} {}", n, s.not_equals, s.number(*number)));
    }
  }
  return parts.size() == 1 ? parts[0] : Parenthesised(Joined(parts, s.and_op));
}

// The expression true where any of the rules holds.
absl::StatusOr<std::string> RulesExpression(const Syntax& s,
                                            const std::vector<std::vector<Condition>>& rules,
                                            const std::vector<std::string>& missing) {
  std::vector<std::string> alternatives;
  for (const std::vector<Condition>& rule : rules) {
    std::vector<std::string> conditions;
    for (const Condition& c : rule) {
      absl::StatusOr<std::string> text = ConditionExpression(s, c, missing);
      if (!text.ok()) return text.status();
      conditions.push_back(*text);
    }
    // Comparisons bind tighter than AND and OR in every target, so one needs no parentheses.
    alternatives.push_back(conditions.size() == 1 ? conditions[0]
                                                  : Parenthesised(Joined(conditions, s.and_op)));
  }
  if (alternatives.empty()) return s.never;
  return Joined(alternatives, s.rule_separator);
}

// A Python string literal, for Python and pandas.
std::string PythonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

Syntax SqliteSyntax() {
  return Syntax{
      .name = [](std::string_view n) -> absl::StatusOr<std::string> { return Quoted(n, '"'); },
      .text = [](std::string_view t) { return Quoted(t, '\''); },
      .number = [](double v) { return NumberText(v, "9e999"); },
      .equals = "=",
      .not_equals = "<>",
      .and_op = "AND",
      .or_op = "OR",
      .not_op = "NOT",
      .never = "0",
      .rule_separator = "\n    OR ",
      .present = [](const std::string& n) { return n + " IS NOT NULL"; },
      .none_of =
          [](const std::string& n, const std::vector<std::string>& list) {
            return fmt::format("{} NOT IN ({})", n, Joined(list, std::string_view(", ")));
          },
      .bool_text = [](const std::string& n, std::string_view word) -> std::optional<std::string> {
        return fmt::format("LOWER({}) = '{}'", n, word);
      },
  };
}

Syntax PandasSyntax() {
  return Syntax{
      .name = [](std::string_view n) -> absl::StatusOr<std::string> {
        if (n.find('`') != std::string_view::npos) {
          return data::LoadError("column " + data::QuoteExcerpt(n) +
                                 " holds a backquote, which a pandas query cannot name");
        }
        return "`" + std::string(n) + "`";
      },
      .text = PythonString,
      .number = [](double v) { return NumberText(v, "inf"); },
      .equals = "==",
      .not_equals = "!=",
      .and_op = "&",
      .or_op = "|",
      .not_op = "~",
      .never = "(index != index)",
      .rule_separator = " | ",
      // NaN and None are not equal to themselves in pandas.
      .present = [](const std::string& n) { return fmt::format("({} == {})", n, n); },
      .none_of =
          [](const std::string& n, const std::vector<std::string>& list) {
            return fmt::format("({} not in [{}])", n, Joined(list, std::string_view(", ")));
          },
      .bool_text = nullptr,
  };
}

std::string SqlLabel(const PredictedLabel& label) {
  return label.is_number ? label.text : Quoted(label.text, '\'');
}

std::string PythonLabel(const PredictedLabel& label) {
  return label.is_number ? label.text : PythonString(label.text);
}

absl::StatusOr<std::string> SqlText(const Decision& d, const ExportOptions& o) {
  if (o.dialect != "sqlite") {
    return data::LoadError("unknown SQL dialect " + data::QuoteExcerpt(o.dialect) +
                           " (sqlite is the one known)");
  }
  const Syntax s = SqliteSyntax();
  std::string out = "SELECT CASE\n";
  for (const ClassRules& c : d.classes) {
    absl::StatusOr<std::string> rules = RulesExpression(s, c.rules, d.missing);
    if (!rules.ok()) return rules.status();
    out += fmt::format("  WHEN {}\n    THEN {}\n", *rules, SqlLabel(c.label));
  }
  return out + fmt::format("  ELSE {}\nEND AS prediction\nFROM {};\n", SqlLabel(d.otherwise),
                           Quoted(o.table, '"'));
}

// The pandas expression true where the decision gives the label. Read from the last entry
// back, a row gets the label when the entry holds and is of the label, or when it does not
// hold and the entries after it give the label: one copy of each entry, nested as deep as
// the entries alternate between classes, where the rows before each entry spelt out would
// repeat every earlier entry.
absl::StatusOr<std::string> PandasClassText(const Decision& d, const std::string& label) {
  const Syntax s = PandasSyntax();
  // std::nullopt while the entries after are of one answer on every row: the label's where
  // constant holds.
  std::optional<std::string> expression;
  const bool constant = d.otherwise.text == label;
  bool known = constant;
  for (auto c = d.classes.rbegin(); c != d.classes.rend(); ++c) {
    absl::StatusOr<std::string> rules = RulesExpression(s, c->rules, d.missing);
    if (!rules.ok()) return rules.status();
    const bool of_label = c->label.text == label;
    known = known || of_label;
    if (!expression) {
      if (of_label == constant) continue;  // the entry changes nothing
      expression = of_label ? *rules : fmt::format("~({})", *rules);
    } else {
      expression = of_label ? fmt::format("{} | ({})", *rules, *expression)
                            : fmt::format("~({}) & ({})", *rules, *expression);
    }
  }
  if (!known) {
    return data::LoadError("no class " + data::QuoteExcerpt(label) + " in the model");
  }
  return expression.value_or(constant ? "(index == index)" : s.never) + "\n";
}

absl::StatusOr<std::string> PandasText(const Decision& d, const ExportOptions& o) {
  if (!o.pandas_class.empty()) return PandasClassText(d, o.pandas_class);
  if (d.classes.size() > 1) {
    return data::LoadError(
        "a pandas query yields the rows of one class: name the class of a model of several");
  }
  if (d.classes.empty()) return PandasSyntax().never + "\n";
  absl::StatusOr<std::string> rules =
      RulesExpression(PandasSyntax(), d.classes[0].rules, d.missing);
  if (!rules.ok()) return rules.status();
  return *rules + "\n";
}

// The helpers of the Python function read a cell as the model does (cells.h, value_key.h).
constexpr std::string_view kPythonHelpers = R"(import math
import numbers
import re

_NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")
_USUAL_MISSING = ("", "NA", "NaN", "<nil>", "?")


def _real(cell):
    """The number of a cell for a cut: a number (numpy's too), or decimal text."""
    if isinstance(cell, numbers.Number):
        return float(cell)
    text = str(cell)
    return float(text) if _NUMBER.match(text) else None


def _value_number(cell):
    """The number a cell stands for as a category value: a number, a bool text, or +-inf."""
    if isinstance(cell, str):
        if cell.lower() in ("true", "false"):
            return 1.0 if cell.lower() == "true" else 0.0
        if cell in ("inf", "-inf"):
            return float(cell)
    return _real(cell)


def _matches(cell, value, number):
    if not isinstance(cell, numbers.Number) and str(cell) == value:
        return True
    return number is not None and _value_number(cell) == number


def _missing(cell):
    if cell is None or type(cell).__name__ in ("NAType", "NaTType"):
        return True
    if isinstance(cell, numbers.Number):
        if math.isnan(cell):
            return True
    elif isinstance(cell, str) and cell in _USUAL_MISSING:
        return True
    return any(_matches(cell, m, _value_number(m)) for m in _MODEL_MISSING)


def _one(row, column, one):
    cell = row[column]
    if _missing(cell):
        return False
    return _value_number(cell) == (1.0 if one else 0.0)


def _cut(row, column, cut, at_most):
    cell = row[column]
    if _missing(cell):
        return False
    number = _real(cell)
    return number is not None and (number <= cut if at_most else number > cut)


def _equals(row, column, value, number, equal):
    cell = row[column]
    if _missing(cell):
        return False
    return _matches(cell, value, number) == equal
)";

std::string PythonNumber(double v) {
  if (std::isinf(v)) return v < 0 ? "-math.inf" : "math.inf";
  std::string text = base::ShortestNumber(v);
  return text;
}

std::string PythonOptionalNumber(std::optional<double> v) { return v ? PythonNumber(*v) : "None"; }

absl::StatusOr<std::string> PythonCondition(const Condition& c) {
  if (c.scale != data::NumberScale::kNumber) {
    return data::LoadError("column " + data::QuoteExcerpt(c.column) +
                           " holds dates or durations, which only the json export can say");
  }
  const std::string column = PythonString(c.column);
  switch (c.test) {
    case FeatureTest::kOne:
    case FeatureTest::kZero:
      return fmt::format("_one(row, {}, {})", column,
                         c.test == FeatureTest::kOne ? "True" : "False");
    case FeatureTest::kAtMost:
    case FeatureTest::kAbove:
      return fmt::format("_cut(row, {}, {}, {})", column, PythonNumber(c.cut),
                         c.test == FeatureTest::kAtMost ? "True" : "False");
    case FeatureTest::kEquals:
    case FeatureTest::kNotEquals:
      return fmt::format("_equals(row, {}, {}, {}, {})", column, PythonString(c.value),
                         PythonOptionalNumber(c.value_number),
                         c.test == FeatureTest::kEquals ? "True" : "False");
  }
  return column;
}

absl::StatusOr<std::string> PythonText(const Decision& d, const ExportOptions& o) {
  std::vector<std::string> missing;
  for (const std::string& m : d.missing) missing.push_back(PythonString(m) + ",");
  std::string out = fmt::format("{}\n_MODEL_MISSING = ({})\n\n\n", kPythonHelpers,
                                Joined(missing, std::string_view(" ")));
  out += fmt::format("def {}(row):\n", o.function);
  out +=
      "    \"\"\"The model's prediction for one row: a mapping from column name to cell.\"\"\"\n";
  for (const ClassRules& c : d.classes) {
    for (const std::vector<Condition>& rule : c.rules) {
      std::vector<std::string> conditions;
      for (const Condition& condition : rule) {
        absl::StatusOr<std::string> text = PythonCondition(condition);
        if (!text.ok()) return text.status();
        conditions.push_back(*text);
      }
      out += fmt::format("    if {}:\n        return {}\n",
                         conditions.empty() ? "True" : Joined(conditions, std::string("and")),
                         PythonLabel(c.label));
    }
  }
  return out + fmt::format("    return {}\n", PythonLabel(d.otherwise));
}

json JsonLabel(const PredictedLabel& label) {
  if (!label.is_number) return label.text;
  // The number as written: 1 stays an integer, 0.5 a real.
  json number = json::parse(label.text, nullptr, /*allow_exceptions=*/false);
  return number.is_number() ? number : json(label.text);
}

json JsonCondition(const Condition& c) {
  json out = {{"column", c.column}, {"operator", OperatorText(c.test)}};
  switch (c.test) {
    case FeatureTest::kOne:
    case FeatureTest::kZero:
      out["value"] = c.test == FeatureTest::kOne ? 1 : 0;
      break;
    case FeatureTest::kAtMost:
    case FeatureTest::kAbove:
      // A date or duration as the feature names write it; JSON has no infinity, which no
      // learning makes a cut but a hand-edited file may hold.
      out["value"] = c.scale != data::NumberScale::kNumber ? json(data::ScaledText(c.cut, c.scale))
                     : std::isfinite(c.cut)                ? json(c.cut)
                                                           : json(base::ShortestNumber(c.cut));
      break;
    case FeatureTest::kEquals:
    case FeatureTest::kNotEquals:
      out["value"] = c.value;
      break;
  }
  if (c.scale != data::NumberScale::kNumber) {
    out["scale"] = c.scale == data::NumberScale::kDate ? "date" : "duration";
  }
  return out;
}

std::string JsonText(const Decision& d) {
  json classes = json::array();
  for (const ClassRules& c : d.classes) {
    json rules = json::array();
    for (const std::vector<Condition>& rule : c.rules) {
      json conditions = json::array();
      for (const Condition& condition : rule) conditions.push_back(JsonCondition(condition));
      rules.push_back(std::move(conditions));
    }
    classes.push_back({{"class", JsonLabel(c.label)}, {"rules", std::move(rules)}});
  }
  const json out = {{"classes", std::move(classes)},
                    {"otherwise", JsonLabel(d.otherwise)},
                    {"missing", d.missing}};
  return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

PredictedLabel PositiveLabel(const data::Encoding& e) {
  if (!e.rule.positive) return {"1", true};
  return {*e.rule.positive, false};
}

PredictedLabel NegativeLabel(const data::Encoding& e) {
  if (!e.rule.positive) return {"0", true};
  return {e.negative ? *e.negative : "not " + *e.rule.positive, false};
}

Decision BinaryDecision(const SavedModel& m, PredictedLabel positive, PredictedLabel negative) {
  ClassRules rules{.label = std::move(positive)};
  for (const SavedRule& r : m.rules) rules.rules.push_back(RuleConditions(m.encoding, r.items));
  return Decision{.classes = {std::move(rules)},
                  .otherwise = std::move(negative),
                  .missing = m.encoding.missing};
}

Decision ClassesDecision(const SavedModel& m, const std::vector<PredictedLabel>& labels) {
  const SavedClasses& classes = *m.classes;
  std::vector<int> order(m.rules.size());
  std::iota(order.begin(), order.end(), 0);
  if (classes.order == ClassOrder::kEach) {
    // Rules are listed class after class, so a stable sort keeps ties in class order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return SmoothedPrecision(m.rules[a].pos_weight, m.rules[a].neg_weight) >
             SmoothedPrecision(m.rules[b].pos_weight, m.rules[b].neg_weight);
    });
  }
  Decision d{.otherwise = labels[classes.default_class], .missing = m.encoding.missing};
  int last_class = -1;
  for (int r : order) {
    const int k = ClassOfRule(classes, r);
    if (k != last_class) d.classes.push_back(ClassRules{.label = labels[k]});
    last_class = k;
    d.classes.back().rules.push_back(RuleConditions(m.encoding, m.rules[r].items));
  }
  return d;
}

std::vector<PredictedLabel> ClassLabels(const SavedModel& m) {
  std::vector<PredictedLabel> labels;
  for (const SavedClass& c : m.classes->list) labels.push_back({c.label, false});
  return labels;
}

absl::StatusOr<ExportFormat> ParseExportFormat(std::string_view name) {
  if (name == "sql") return ExportFormat::kSql;
  if (name == "pandas") return ExportFormat::kPandas;
  if (name == "python") return ExportFormat::kPython;
  if (name == "json") return ExportFormat::kJson;
  return data::LoadError("unknown export format " + data::QuoteExcerpt(name) +
                         " (sql, pandas, python or json)");
}

absl::StatusOr<std::string> ExportText(const Decision& decision, ExportFormat format,
                                       const ExportOptions& options) {
  switch (format) {
    case ExportFormat::kSql:
      return SqlText(decision, options);
    case ExportFormat::kPandas:
      return PandasText(decision, options);
    case ExportFormat::kPython:
      return PythonText(decision, options);
    case ExportFormat::kJson:
      return JsonText(decision);
  }
  return JsonText(decision);
}

}  // namespace model
