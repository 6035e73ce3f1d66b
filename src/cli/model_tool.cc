#include "cli/model_tool.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/log.h"
#include "base/output.h"
#include "base/text.h"
#include "cli/run.h"
#include "cli/stages.h"
#include "data/csv.h"
#include "data/load_error.h"
#include "data/raw_table.h"
#include "model/class_decision.h"
#include "model/class_scoring.h"
#include "model/explanation.h"
#include "model/export.h"
#include "model/model_file.h"
#include "model/report_page.h"
#include "model/rule_report.h"
#include "model/rule_text.h"
#include "model/scoring.h"
#include "tuning/recorded_options.h"

namespace cli {

namespace {

constexpr const char* kTool = "rulemodel";

constexpr const char* kUsage =
    "Usage: rulemodel COMMAND -m MODEL [options]\n"
    "Commands:\n"
    "  predict -m MODEL [-d CSV] [-id COLUMN] [-explain]\n"
    "                                one line per row: row,prediction,rules (rules that fire, "
    "separated by ;)\n"
    "                                -explain adds why: the rules that fire, or the closest "
    "rule and the conditions it fails\n"
    "  eval -m MODEL [-d CSV] [-l LABEL] [-positive VALUE] [-o h|json|csv] [-rules]\n"
    "                                confusion matrix and measures of the model on labelled "
    "rows\n"
    "                                -rules: each rule's coverage, precision and recall "
    "instead, beside its training figures\n"
    "  show -m MODEL [-o h|text]     the rules, as tarvel and vemmet print them (h) or with "
    "their conditions, coverage and precision (text)\n"
    "  report -m MODEL [-d CSV] [-o PAGE]\n"
    "                                one self-contained HTML page: rules, encoding, options, "
    "and the report on the labelled rows of CSV\n"
    "  export -m MODEL -f sql|pandas|python|json [-table NAME] [-class LABEL]\n"
    "                                the model as an SQL query, a pandas query, a Python "
    "function or its conditions as JSON\n"
    "CSV defaults to standard input (for report: no rows); it holds the raw columns the model "
    "was learnt from or its features as 0/1 columns.\n";

enum class Command { kPredict, kEval, kShow, kReport, kExport };

struct ToolOptions {
  std::string model_path;
  std::string data_path;
  std::string label;
  std::string positive;
  std::string id;              // predict: the column whose cell names each row
  bool explain = false;        // predict: add the explanation of each row
  bool rules = false;          // eval: report each rule instead of the model
  std::string format = "h";    // eval: h, json or csv; show: h or text; export: sql, pandas,
                               // python or json
  std::string page;            // report: the page's path; empty: standard output
  std::string table = "data";  // export -f sql: the table the query reads
  std::string class_label;     // export -f pandas: the class whose rows the query gives
};

// What predict prints for a row: the label text when the model has a positive value (the
// negative label it recorded, or "not VALUE"), 1 or 0 otherwise.
std::string PredictionText(const data::Encoding& e, bool positive) {
  return base::CsvField(positive ? model::PositiveLabel(e).text : model::NegativeLabel(e).text);
}

// predict's lines, made row by row: the row number (data rows from 1) or the cell of the id
// column, the prediction and the rules that fire, then with explain the explanation.
absl::StatusOr<std::string> PredictionLines(const model::SavedModel& m,
                                            const model::FiringTable& firing,
                                            const data::RawTable& table, const std::string& id,
                                            bool explain) {
  const data::Encoding& e = m.encoding;
  std::optional<size_t> id_at;
  if (!id.empty()) {
    id_at = table.Find(id);
    if (!id_at) return data::LoadError("no column " + data::QuoteExcerpt(id) + " in the table");
  }
  std::string out = (id_at ? base::CsvField(id) : "row") + ",prediction,rules" +
                    (explain ? ",explanation" : "") + "\n";
  // The table was read from CSV, so the id column holds text cells.
  for (int64_t r = 0; r < firing.num_rows(); ++r) {
    const std::vector<int> rules = firing.Firing(r);
    out += fmt::format("{},{},{}",
                       id_at ? base::CsvField(table.columns[*id_at][r]) : std::to_string(r + 1),
                       PredictionText(e, !rules.empty()), fmt::join(rules, ";"));
    if (explain) {
      out += "," +
             base::CsvField(model::ExplanationText(model::Explain(firing, m.rules, r), m.rules, e));
    }
    out += "\n";
  }
  return out;
}

// predict's lines for a model of several classes: the row, the class predicted, the rule
// that decided (its number among its class's rules; empty for the default) and the other
// classes whose rules fire, separated by ;, then with explain the explanation.
absl::StatusOr<std::string> ClassPredictionLines(const model::SavedModel& m,
                                                 const data::RawTable& table, const std::string& id,
                                                 bool explain) {
  std::optional<size_t> id_at;
  if (!id.empty()) {
    id_at = table.Find(id);
    if (!id_at) return data::LoadError("no column " + data::QuoteExcerpt(id) + " in the table");
  }
  absl::StatusOr<model::FiringTable> firing =
      model::FiringTable::Make(m.encoding, m.RuleItemsList(), table);
  if (!firing.ok()) return firing.status();
  const std::vector<model::SavedClass>& list = m.classes->list;
  std::vector<int> first_rule(list.size(), 0);
  for (size_t k = 1; k < list.size(); ++k)
    first_rule[k] = first_rule[k - 1] + list[k - 1].num_rules;
  std::string out = (id_at ? base::CsvField(id) : "row") + ",prediction,rule,also" +
                    (explain ? ",explanation" : "") + "\n";
  for (int64_t r = 0; r < firing->num_rows(); ++r) {
    std::optional<model::ClassExplanation> why;
    if (explain) why = model::ExplainClasses(*firing, m, r);
    const model::ClassDecision d = why ? why->decision : model::Decide(m, firing->Firing(r));
    std::string also;
    for (int k : d.also) also += (also.empty() ? "" : ";") + list[k].label;
    out += fmt::format(
        "{},{},{},{}", id_at ? base::CsvField(table.columns[*id_at][r]) : std::to_string(r + 1),
        base::CsvField(list[d.chosen].label),
        d.rule < 0 ? "" : std::to_string(d.rule - first_rule[d.chosen]), base::CsvField(also));
    if (why) out += "," + base::CsvField(model::ClassExplanationText(*why, m));
    out += "\n";
  }
  return out;
}

// The warning about the rows of a table that no class of the model could count.
void LogUnlabelledClasses(int64_t unlabelled) {
  if (unlabelled > 0) {
    base::Logf(base::LogLevel::kWarning,
               "Ignored {} rows whose label is missing or none of the model's classes.\n",
               unlabelled);
  }
}

// eval's report for a model of several classes.
absl::StatusOr<std::string> ClassEvalReport(const model::SavedModel& m, const data::RawTable& table,
                                            const std::string& format) {
  int64_t unlabelled = 0;
  absl::StatusOr<model::ClassMatrix> matrix = model::ClassMatrixOnTable(m, table, &unlabelled);
  if (!matrix.ok()) return matrix.status();
  LogUnlabelledClasses(unlabelled);
  const std::string title = model::Weighted(m.encoding, table) ? "weights" : "rows";
  if (format == "json") return model::ClassReportJson(m, title, *matrix);
  if (format == "csv") return model::ClassReportCsv(m, title, *matrix);
  return model::ClassReportText(m, title, *matrix);
}

// eval -rules' report: a table for people, or records for programs.
std::string RuleReport(const model::SavedModel& m, const model::RuleReport& report,
                       const std::string& format) {
  if (format == "json") return model::RuleReportJson(m, report);
  if (format == "csv") return model::RuleReportCsv(m, report);
  return model::RuleReportText(m, report);
}

// What predict, eval and report print for a model of several classes.
absl::StatusOr<std::string> ClassCommandOutput(Command command, const model::SavedModel& m,
                                               const data::RawTable& table, const ToolOptions& o) {
  if (command == Command::kPredict) return ClassPredictionLines(m, table, o.id, o.explain);
  if (command == Command::kEval && !o.rules) return ClassEvalReport(m, table, o.format);
  int64_t unlabelled = 0;
  absl::StatusOr<model::RuleReport> report = model::ClassRuleReportOn(m, table, &unlabelled);
  if (!report.ok()) return report.status();
  LogUnlabelledClasses(unlabelled);
  if (command == Command::kEval) return RuleReport(m, *report, o.format);
  absl::StatusOr<model::ClassMatrix> matrix = model::ClassMatrixOnTable(m, table, &unlabelled);
  if (!matrix.ok()) return matrix.status();
  return model::ReportPage(m, model::TestFigures{.title = o.data_path,
                                                 .rules = std::move(report).value(),
                                                 .classes = std::move(matrix).value()});
}

// Cells that are not numbers in a numeric column the rules read count as missing, which can
// silently turn predictions negative: each such column is named in a warning.
void LogNonNumbers(const model::SavedModel& m, std::span<const model::RuleItems> rules,
                   const data::RawTable& table) {
  for (const std::string& note : model::NonNumberNotes(m.encoding, rules, table)) {
    base::Log(base::LogLevel::kWarning, note);
  }
}

// The warnings about the rows eval counted: cells read as missing, rows without a label, no
// positive row.
void LogEvalWarnings(const model::SavedModel& m, std::span<const model::RuleItems> rules,
                     const data::RawTable& table, int64_t unlabelled) {
  LogNonNumbers(m, rules, table);
  if (unlabelled > 0) {
    base::Logf(base::LogLevel::kWarning, "Ignored {} rows without a usable label.\n", unlabelled);
  }
  if (std::optional<std::string> warning = model::NoPositiveWarning(m.encoding, table)) {
    base::Log(base::LogLevel::kWarning, *warning);
  }
}

// eval's report: a table for people, or one record for programs.
std::string EvalReport(const model::SavedModel& m, const model::ReportColumn& column,
                       const std::string& format) {
  const int num_rules = static_cast<int>(m.rules.size());
  if (format == "json") return model::ReportJson(num_rules, m.NumLiterals(), column);
  if (format == "csv") return model::ReportCsv(num_rules, m.NumLiterals(), column);
  return model::ReportText(num_rules, m.NumLiterals(), {&column, 1});
}

absl::StatusOr<std::string> ExportedModel(const model::SavedModel& m, const ToolOptions& o) {
  absl::StatusOr<model::ExportFormat> format = model::ParseExportFormat(o.format);
  if (!format.ok()) return format.status();
  const model::Decision decision = m.classes
                                       ? model::ClassesDecision(m, model::ClassLabels(m))
                                       : model::BinaryDecision(m, model::PositiveLabel(m.encoding),
                                                               model::NegativeLabel(m.encoding));
  return model::ExportText(decision, *format, {.table = o.table, .pandas_class = o.class_label});
}

// The text the command prints, or the error that stops it.
absl::StatusOr<std::string> CommandOutput(Command command, const ToolOptions& o) {
  absl::StatusOr<model::SavedModel> loaded = model::LoadModel(o.model_path);
  if (!loaded.ok()) return loaded.status();
  model::SavedModel& m = loaded.value();
  // The options change nothing here, but a file whose options no run could have given was
  // edited by hand, and is refused as the Python package refuses it.
  if (absl::Status read = tuning::ReadRecordedOptions(m).status(); !read.ok()) {
    return data::LoadError(o.model_path + ": " + std::string(read.message()));
  }
  if (command == Command::kShow) {
    return o.format == "text" ? model::ReadableRulesText(m) : model::RulesText(m);
  }
  if (command == Command::kExport) return ExportedModel(m, o);
  if (command == Command::kReport && o.data_path.empty()) {
    return model::ReportPage(m, std::nullopt);
  }
  if (!o.label.empty()) m.encoding.label = o.label;
  if (!o.positive.empty() && m.classes) {
    return data::LoadError("-positive names the positive class of a binary model; " + o.model_path +
                           " predicts " + std::to_string(m.classes->list.size()) + " classes");
  }
  if (!o.positive.empty()) m.encoding.rule.positive = o.positive;
  absl::StatusOr<data::RawTable> table =
      data::LoadRawTable(o.data_path, data::ScoredTableDialect(m.LearntFromRawTable()));
  if (!table.ok()) return table.status();
  if (m.classes) return ClassCommandOutput(command, m, table.value(), o);
  const std::vector<model::RuleItems> rules = m.RuleItemsList();
  if (command == Command::kPredict) {
    absl::StatusOr<model::FiringTable> firing =
        model::FiringTable::Make(m.encoding, rules, table.value());
    if (!firing.ok()) return firing.status();
    LogNonNumbers(m, rules, table.value());
    return PredictionLines(m, firing.value(), table.value(), o.id, o.explain);
  }
  int64_t unlabelled = 0;
  if (command == Command::kReport) {
    model::TestFigures test{o.data_path, {}, {}, std::nullopt};
    absl::StatusOr<model::Confusion> confusion =
        model::ConfusionOnTable(m.encoding, rules, table.value(), &unlabelled);
    if (!confusion.ok()) return confusion.status();
    test.confusion = confusion.value();
    absl::StatusOr<model::RuleReport> report =
        model::RuleReportOn(m.encoding, rules, table.value(), &unlabelled);
    if (!report.ok()) return report.status();
    test.rules = std::move(report).value();
    LogEvalWarnings(m, rules, table.value(), unlabelled);
    return model::ReportPage(m, test);
  }
  if (o.rules) {
    absl::StatusOr<model::RuleReport> report =
        model::RuleReportOn(m.encoding, rules, table.value(), &unlabelled);
    if (!report.ok()) return report.status();
    LogEvalWarnings(m, rules, table.value(), unlabelled);
    return RuleReport(m, report.value(), o.format);
  }
  absl::StatusOr<model::Confusion> confusion =
      model::ConfusionOnTable(m.encoding, rules, table.value(), &unlabelled);
  if (!confusion.ok()) return confusion.status();
  LogEvalWarnings(m, rules, table.value(), unlabelled);
  const bool weighted = model::Weighted(m.encoding, table.value());
  return EvalReport(m, {weighted ? "weights" : "rows", confusion.value()}, o.format);
}

// name: the command as typed, for the pointer to its options.
int RunCommand(Command command, std::string_view name, const std::vector<std::string_view>& args) {
  ToolOptions o;
  base::FlagSet flags(kTool);
  flags.Text("m", &o.model_path, "", "Model file written by tarvel or vemmet with -save.");
  if (command == Command::kReport) {
    flags.Text("d", &o.data_path, "", "CSV file of labelled rows to report on (default: none).");
    flags.Text("o", &o.page, "", "Path of the page (default: standard output).");
  } else if (command == Command::kPredict || command == Command::kEval) {
    flags.Text("d", &o.data_path, "", "CSV data file (default: stdin).");
  }
  if (command == Command::kPredict) {
    flags.Text("id", &o.id, "", "Column whose cell starts each line instead of the row number.");
    flags.Switch("explain", &o.explain,
                 "Add an explanation column: the rules that fire, or the closest rule and the "
                 "conditions it fails.");
  }
  if (command == Command::kEval) {
    flags.Text("l", &o.label, "", "Name of the label column (default: the model's).");
    flags.Text("positive", &o.positive, "",
               "Label value of the positive rows (default: the model's).");
    flags.Text("o", &o.format, "h", "Report format: h (a table), json or csv.");
    flags.Switch("rules", &o.rules,
                 "Report each rule (coverage, precision, recall beside its training figures) "
                 "instead of the model.");
  }
  if (command == Command::kPredict || command == Command::kEval) {
    flags.set_argument_hint("use -d FILE");
  }
  if (command == Command::kShow) {
    flags.Text("o", &o.format, "h",
               "h: the rules as tarvel and vemmet print them; text: with their conditions.");
  }
  if (command == Command::kExport) {
    flags.Text("f", &o.format, "", "Export format: sql, pandas, python or json.");
    flags.Text("table", &o.table, "data", "Table the SQL query reads (-f sql).");
    flags.Text("class", &o.class_label, "",
               "Class whose rows the pandas query holds on (-f pandas; required for a model "
               "of several classes, default: the positive class).");
  }
  std::string complaint;
  switch (flags.TryParse(args, &complaint)) {
    case base::FlagSet::Outcome::kOk:
      break;
    case base::FlagSet::Outcome::kHelp:
      return Stop({0, flags.Usage()});
    case base::FlagSet::Outcome::kError:
      // The complaint alone, as tarvel and vemmet do: the option listing would bury it.
      return Stop(
          {2, fmt::format("{}\nRun \"{} {} -h\" for its options.\n", complaint, kTool, name)});
  }
  if (o.model_path.empty()) return Stop({1, "-m MODEL must be specified.", /*logged=*/true});
  if (command == Command::kExport && o.format.empty()) {
    return Stop({1, "-f FORMAT is required: sql, pandas, python or json.", /*logged=*/true});
  }
  const bool known_format =
      command == Command::kExport ||
      (command == Command::kShow ? o.format == "h" || o.format == "text"
                                 : o.format == "h" || o.format == "json" || o.format == "csv");
  if (!known_format) {
    return Stop({1, "Unknown output format: " + base::Quote(o.format), /*logged=*/true});
  }
  absl::StatusOr<std::string> text = CommandOutput(command, o);
  if (!text.ok()) return Stop({1, std::string(text.status().message()), /*logged=*/true});
  if (absl::Status written =
          o.page.empty() ? base::WriteWhole(text.value()) : base::WriteFile(o.page, text.value());
      !written.ok()) {
    return Stop({1, std::string(written.message()), /*logged=*/true});
  }
  return 0;
}

}  // namespace

int ModelToolMain(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  if (args.empty()) return Stop({2, kUsage});
  const std::string_view name = args[0];
  if (name == "-h" || name == "-help" || name == "--help" || name == "help")
    return Stop({0, kUsage});
  Command command;
  if (name == "predict") {
    command = Command::kPredict;
  } else if (name == "eval") {
    command = Command::kEval;
  } else if (name == "show") {
    command = Command::kShow;
  } else if (name == "report") {
    command = Command::kReport;
  } else if (name == "export") {
    command = Command::kExport;
  } else {
    return Stop({2, "unknown command " + base::Quote(name) + "\n" + kUsage});
  }
  const std::vector<std::string_view> rest(args.begin() + 1, args.end());
  return Guarded("applying the model", [&] { return RunCommand(command, name, rest); });
}

}  // namespace cli
