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
#include "model/explanation.h"
#include "model/ranking.h"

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

// What the query gives a row no rule covers, and the rows it reads.
struct SqlUncovered {
  std::string choice;
  std::string source;
};

// The name of a column the query adds to the rows: per rule the conditions a row fails
// ("_failed_2_0": of the first rule of the third class), per class its closest rule's share.
std::string FailedColumn(size_t k, size_t i) { return fmt::format("\"_failed_{}_{}\"", k, i); }
std::string ShareColumn(size_t k) { return fmt::format("\"_share_{}\"", k); }

// The closest rules' decision: the rows read through two subqueries, the first counting every
// rule's failed conditions once, the second each class's share from them, so that the
// decision reads each count and share by name. A missing cell fails its condition, as a
// covered row's WHEN reads it: CASE takes the ELSE where a condition is NULL.
absl::Status SqlNearest(const Syntax& s, const NearestDecision& nearest,
                        const std::vector<std::string>& missing, SqlUncovered* out) {
  std::vector<std::string> failed, shares;
  for (size_t k = 0; k < nearest.classes.size(); ++k) {
    const NearestClass& c = nearest.classes[k];
    std::vector<std::string> counts, picks;
    for (size_t i = 0; i < c.rules.size(); ++i) {
      std::vector<std::string> terms;
      for (const Condition& condition : c.rules[i].conditions) {
        absl::StatusOr<std::string> text = ConditionExpression(s, condition, missing);
        if (!text.ok()) return text.status();
        terms.push_back(fmt::format("(CASE WHEN {} THEN 0 ELSE 1 END)", *text));
      }
      failed.push_back(fmt::format(
          "{} AS {}", terms.empty() ? "0" : Joined(terms, std::string("+")), FailedColumn(k, i)));
      counts.push_back(FailedColumn(k, i));
      std::string by_count = "CASE " + FailedColumn(k, i);
      for (size_t f = 0; f < c.rules[i].shares.size(); ++f) {
        by_count += fmt::format(" WHEN {} THEN {}", f + 1, s.number(c.rules[i].shares[f]));
      }
      picks.push_back(by_count + " END");
    }
    if (picks.empty()) {
      shares.push_back(fmt::format("{} AS {}", s.number(c.uncovered), ShareColumn(k)));
      continue;
    }
    // Of the rules failing the fewest conditions, the first listed: WHENs are tried in order.
    // SQLite's MIN of one argument is the aggregate, so a lone rule needs none.
    std::string share = picks[0];
    if (picks.size() > 1) {
      const std::string fewest = fmt::format("MIN({})", Joined(counts, std::string_view(", ")));
      share = "CASE";
      for (size_t i = 0; i < picks.size(); ++i) {
        share += fmt::format(" WHEN {} = {} THEN {}", counts[i], fewest, picks[i]);
      }
      share += " END";
    }
    shares.push_back(fmt::format("{} AS {}", share, ShareColumn(k)));
  }
  out->source = fmt::format("(SELECT *,\n    {}\n  FROM (SELECT *,\n    {}\n  FROM {}))",
                            Joined(shares, std::string_view(",\n    ")),
                            Joined(failed, std::string_view(",\n    ")), out->source);
  const size_t num_classes = nearest.classes.size();
  const size_t fallback = nearest.default_class;
  if (num_classes < 2) {
    out->choice = SqlLabel(nearest.classes[fallback].label);
    return absl::OkStatus();
  }
  std::vector<std::string> columns;
  for (size_t k = 0; k < num_classes; ++k) columns.push_back(ShareColumn(k));
  const std::string largest = fmt::format("MAX({})", Joined(columns, std::string_view(", ")));
  // The default on a tie with the largest, then the first class that holds it.
  out->choice = fmt::format("CASE\n    WHEN {} >= {} THEN {}", ShareColumn(fallback), largest,
                            SqlLabel(nearest.classes[fallback].label));
  for (size_t k = 0; k < num_classes; ++k) {
    if (k == fallback) continue;
    out->choice += fmt::format("\n    WHEN {} = {} THEN {}", ShareColumn(k), largest,
                               SqlLabel(nearest.classes[k].label));
  }
  out->choice += "\n  END";
  return absl::OkStatus();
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
  SqlUncovered uncovered{SqlLabel(d.otherwise), Quoted(o.table, '"')};
  if (d.nearest) {
    absl::Status made = SqlNearest(s, *d.nearest, d.missing, &uncovered);
    if (!made.ok()) return made;
  }
  return out + fmt::format("  ELSE {}\nEND AS prediction\nFROM {};\n", uncovered.choice,
                           uncovered.source);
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
  if (d.nearest) {
    // The closest rule of each class, its share and the largest of them would each be
    // spelt out again wherever they are compared: no query of a practical size.
    return data::LoadError(
        "the rows no rule covers go to the class their closest rules point to, which a pandas "
        "query cannot say: apply the python export to each row instead");
  }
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

// The helpers of a function that decides the rows no rule covers by their closest rules.
constexpr std::string_view kPythonNearestHelpers = R"(

def _closest_share(rules, uncovered):
    """The share a class offers a row none of its rules covers: that of its closest rule,
    the one failing the fewest conditions (the first listed on a tie), for the number it
    fails; uncovered for a class without rules."""
    best = None
    for met, shares in rules:
        failed = met.count(False)
        if best is None or failed < best[0]:
            best = (failed, shares[failed - 1])
    return uncovered if best is None else best[1]


def _largest_share(shares, default):
    """The class of the largest share: the default on a tie with it, then the first."""
    chosen = default
    for k, share in enumerate(shares):
        if share > shares[chosen]:
            chosen = k
    return chosen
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

// The conditions of a rule as Python expressions.
absl::StatusOr<std::vector<std::string>> PythonConditions(const std::vector<Condition>& rule) {
  std::vector<std::string> conditions;
  for (const Condition& condition : rule) {
    absl::StatusOr<std::string> text = PythonCondition(condition);
    if (!text.ok()) return text.status();
    conditions.push_back(*text);
  }
  return conditions;
}

// The function's last statement where the closest rules decide: every class's share, each
// rule given as the truth of its conditions and its shares by failed count.
absl::StatusOr<std::string> PythonNearest(const NearestDecision& nearest) {
  std::vector<std::string> labels;
  for (const NearestClass& c : nearest.classes) labels.push_back(PythonLabel(c.label) + ",");
  std::string out =
      fmt::format("    classes = ({})\n    shares = [\n", Joined(labels, std::string_view(" ")));
  for (const NearestClass& c : nearest.classes) {
    out += "        _closest_share([\n";
    for (const NearestRule& rule : c.rules) {
      absl::StatusOr<std::vector<std::string>> conditions = PythonConditions(rule.conditions);
      if (!conditions.ok()) return conditions.status();
      std::vector<std::string> shares;
      for (double share : rule.shares) shares.push_back(PythonNumber(share) + ",");
      out += fmt::format("            ([{}], ({})),\n", Joined(*conditions, std::string_view(", ")),
                         Joined(shares, std::string_view(" ")));
    }
    out += fmt::format("        ], {}),\n", PythonNumber(c.uncovered));
  }
  return out + fmt::format("    ]\n    return classes[_largest_share(shares, {})]\n",
                           nearest.default_class);
}

absl::StatusOr<std::string> PythonText(const Decision& d, const ExportOptions& o) {
  std::vector<std::string> missing;
  for (const std::string& m : d.missing) missing.push_back(PythonString(m) + ",");
  std::string out =
      fmt::format("{}{}\n_MODEL_MISSING = ({})\n\n\n", kPythonHelpers,
                  d.nearest ? kPythonNearestHelpers : "", Joined(missing, std::string_view(" ")));
  out += fmt::format("def {}(row):\n", o.function);
  out +=
      "    \"\"\"The model's prediction for one row: a mapping from column name to cell.\"\"\"\n";
  for (const ClassRules& c : d.classes) {
    for (const std::vector<Condition>& rule : c.rules) {
      absl::StatusOr<std::vector<std::string>> conditions = PythonConditions(rule);
      if (!conditions.ok()) return conditions.status();
      out += fmt::format("    if {}:\n        return {}\n",
                         conditions->empty() ? "True" : Joined(*conditions, std::string("and")),
                         PythonLabel(c.label));
    }
  }
  if (!d.nearest) return out + fmt::format("    return {}\n", PythonLabel(d.otherwise));
  absl::StatusOr<std::string> nearest = PythonNearest(*d.nearest);
  if (!nearest.ok()) return nearest.status();
  return out + *nearest;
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

// The closest rules' decision as data, with how to read it.
json JsonNearest(const NearestDecision& nearest) {
  json classes = json::array();
  for (const NearestClass& c : nearest.classes) {
    json rules = json::array();
    for (const NearestRule& rule : c.rules) {
      json conditions = json::array();
      for (const Condition& condition : rule.conditions) {
        conditions.push_back(JsonCondition(condition));
      }
      rules.push_back({{"conditions", std::move(conditions)}, {"shares", rule.shares}});
    }
    classes.push_back({{"class", JsonLabel(c.label)},
                       {"uncovered_share", c.uncovered},
                       {"rules", std::move(rules)}});
  }
  return {{"how",
           "where no rule holds: each class's closest rule is, of its rules as listed here, "
           "the first failing the fewest conditions, a missing cell failing its condition; "
           "the class offers "
           "that rule's shares[failed - 1], or uncovered_share without rules; the largest "
           "share decides, the default class on a tie with it, then the class listed first"},
          {"default", JsonLabel(nearest.classes[nearest.default_class].label)},
          {"classes", std::move(classes)}};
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
  json out = {{"classes", std::move(classes)},
              {"otherwise", JsonLabel(d.otherwise)},
              {"missing", d.missing}};
  if (d.nearest) out["nearest"] = JsonNearest(*d.nearest);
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

namespace {

// The closest rules' decision of a model of several classes (class_decision.h): a class's
// rules in closeness tie order, so that of those failing the fewest conditions the first
// is the one ClosestByClass takes.
NearestDecision NearestOf(const SavedModel& m, const std::vector<PredictedLabel>& labels) {
  const SavedClasses& classes = *m.classes;
  NearestDecision nearest{.default_class = classes.default_class};
  int first = 0;
  for (size_t k = 0; k < classes.list.size(); ++k) {
    const SavedClass& c = classes.list[k];
    NearestClass near{.label = labels[k], .uncovered = UncoveredShare(c.training)};
    std::vector<int> order(c.num_rules);
    std::iota(order.begin(), order.end(), first);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return SmoothedPrecision(m.rules[a]) > SmoothedPrecision(m.rules[b]);
    });
    for (int r : order) {
      const SavedRule& rule = m.rules[r];
      NearestRule out{.conditions = RuleConditions(m.encoding, rule.items)};
      for (size_t failed = 1; failed <= rule.items.size(); ++failed) {
        out.shares.push_back(NearShare(rule, failed, near.uncovered));
      }
      near.rules.push_back(std::move(out));
    }
    nearest.classes.push_back(std::move(near));
    first += c.num_rules;
  }
  return nearest;
}

// Whether the closest rules can give a row another class than the default: some other
// class can offer more than the least the default offers (a tie goes to the default). Where
// they cannot, the export is the plain one, which every target can say.
bool MayLeaveTheDefault(const NearestDecision& nearest) {
  const auto offers = [](const NearestClass& c) {
    std::vector<double> shares;
    for (const NearestRule& rule : c.rules) {
      shares.insert(shares.end(), rule.shares.begin(), rule.shares.end());
    }
    if (shares.empty()) shares.push_back(c.uncovered);
    return shares;
  };
  const std::vector<double> fallback = offers(nearest.classes[nearest.default_class]);
  const double least = *std::min_element(fallback.begin(), fallback.end());
  for (size_t k = 0; k < nearest.classes.size(); ++k) {
    if (static_cast<int>(k) == nearest.default_class) continue;
    const std::vector<double> shares = offers(nearest.classes[k]);
    if (*std::max_element(shares.begin(), shares.end()) > least) return true;
  }
  return false;
}

}  // namespace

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
  if (classes.uncovered == Uncovered::kNearest) {
    NearestDecision nearest = NearestOf(m, labels);
    if (MayLeaveTheDefault(nearest)) d.nearest = std::move(nearest);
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
