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
#include "model/class_scoring.h"
#include "model/model_file.h"
#include "model/rule_text.h"
#include "model/scoring.h"
#include "tuning/recorded_options.h"

namespace cli {

namespace {

constexpr const char* kTool = "rulemodel";

constexpr const char* kUsage =
    "Usage: rulemodel COMMAND -m MODEL [options]\n"
    "Commands:\n"
    "  predict -m MODEL [-d CSV] [-id COLUMN]\n"
    "                                one line per row: row,prediction,rules (rules that fire, "
    "separated by ;)\n"
    "  eval -m MODEL [-d CSV] [-l LABEL] [-positive VALUE] [-o h|json|csv]\n"
    "                                confusion matrix and measures of the model on labelled "
    "rows\n"
    "  show -m MODEL                 the rules, as tarvel and vemmet print them\n"
    "CSV defaults to standard input; it holds the raw columns the model was learnt from or "
    "its features as 0/1 columns.\n";

enum class Command { kPredict, kEval, kShow };

struct ToolOptions {
  std::string model_path;
  std::string data_path;
  std::string label;
  std::string positive;
  std::string id;            // predict: the column whose cell names each row
  std::string format = "h";  // eval: h, json or csv
};

// What predict prints for a row: the label text when the model has a positive value (the
// negative label it recorded, or "not VALUE"), 1 or 0 otherwise.
std::string PredictionText(const data::Encoding& e, bool positive) {
  if (!e.rule.positive) return positive ? "1" : "0";
  if (positive) return data::CsvField(*e.rule.positive);
  return data::CsvField(e.negative ? *e.negative : "not " + *e.rule.positive);
}

// predict's lines, made row by row: the row number (data rows from 1) or the cell of the id
// column, the prediction and the rules that fire.
absl::StatusOr<std::string> PredictionLines(const data::Encoding& e,
                                            const model::FiringTable& firing,
                                            const data::RawTable& table, const std::string& id) {
  std::optional<size_t> id_at;
  if (!id.empty()) {
    id_at = table.Find(id);
    if (!id_at) return data::LoadError("no column " + data::QuoteExcerpt(id) + " in the table");
  }
  std::string out = (id_at ? data::CsvField(id) : "row") + ",prediction,rules\n";
  // The table was read from CSV, so the id column holds text cells.
  for (int64_t r = 0; r < firing.num_rows(); ++r) {
    const std::vector<int> rules = firing.Firing(r);
    out += fmt::format("{},{},{}\n",
                       id_at ? data::CsvField(table.columns[*id_at][r]) : std::to_string(r + 1),
                       PredictionText(e, !rules.empty()), fmt::join(rules, ";"));
  }
  return out;
}

// predict's lines for a model of several classes: the row, the class predicted, the rule
// that decided (its number among its class's rules; empty for the default) and the other
// classes whose rules fire, separated by ;.
absl::StatusOr<std::string> ClassPredictionLines(const model::SavedModel& m,
                                                 const data::RawTable& table,
                                                 const std::string& id) {
  std::optional<size_t> id_at;
  if (!id.empty()) {
    id_at = table.Find(id);
    if (!id_at) return data::LoadError("no column " + data::QuoteExcerpt(id) + " in the table");
  }
  absl::StatusOr<std::vector<model::ClassDecision>> decisions = model::DecideRows(m, table);
  if (!decisions.ok()) return decisions.status();
  const std::vector<model::SavedClass>& list = m.classes->list;
  std::vector<int> first_rule(list.size(), 0);
  for (size_t k = 1; k < list.size(); ++k)
    first_rule[k] = first_rule[k - 1] + list[k - 1].num_rules;
  std::string out = (id_at ? data::CsvField(id) : "row") + ",prediction,rule,also\n";
  for (size_t r = 0; r < decisions->size(); ++r) {
    const model::ClassDecision& d = (*decisions)[r];
    std::string also;
    for (int k : d.also) also += (also.empty() ? "" : ";") + list[k].label;
    out += fmt::format(
        "{},{},{},{}\n", id_at ? data::CsvField(table.columns[*id_at][r]) : std::to_string(r + 1),
        data::CsvField(list[d.chosen].label),
        d.rule < 0 ? "" : std::to_string(d.rule - first_rule[d.chosen]), data::CsvField(also));
  }
  return out;
}

// eval's report for a model of several classes.
absl::StatusOr<std::string> ClassEvalReport(const model::SavedModel& m, const data::RawTable& table,
                                            const std::string& format) {
  int64_t unlabelled = 0;
  absl::StatusOr<model::ClassMatrix> matrix = model::ClassMatrixOnTable(m, table, &unlabelled);
  if (!matrix.ok()) return matrix.status();
  if (unlabelled > 0) {
    base::Logf(base::LogLevel::kWarning,
               "Ignored {} rows whose label is missing or none of the model's classes.\n",
               unlabelled);
  }
  const std::string title = model::Weighted(m.encoding, table) ? "weights" : "rows";
  if (format == "json") return model::ClassReportJson(m, title, *matrix);
  if (format == "csv") return model::ClassReportCsv(m, title, *matrix);
  return model::ClassReportText(m, title, *matrix);
}

// eval's report: a table for people, or one record for programs.
std::string EvalReport(const model::SavedModel& m, const model::ReportColumn& column,
                       const std::string& format) {
  const int num_rules = static_cast<int>(m.rules.size());
  if (format == "json") return model::ReportJson(num_rules, m.NumLiterals(), column);
  if (format == "csv") return model::ReportCsv(num_rules, m.NumLiterals(), column);
  return model::ReportText(num_rules, m.NumLiterals(), {&column, 1});
}

// Cells that are not numbers in a numeric column the rules read count as missing, which can
// silently turn predictions negative: each such column is named in a warning.
void LogNonNumbers(const model::SavedModel& m, std::span<const model::RuleItems> rules,
                   const data::RawTable& table) {
  for (const std::string& note : model::NonNumberNotes(m.encoding, rules, table)) {
    base::Log(base::LogLevel::kWarning, note);
  }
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
  if (command == Command::kShow) return model::RulesText(m);
  if (!o.label.empty()) m.encoding.label = o.label;
  if (!o.positive.empty() && m.classes) {
    return data::LoadError("-positive names the positive class of a binary model; " + o.model_path +
                           " predicts " + std::to_string(m.classes->list.size()) + " classes");
  }
  if (!o.positive.empty()) m.encoding.rule.positive = o.positive;
  absl::StatusOr<data::RawTable> table =
      data::LoadRawTable(o.data_path, data::ScoredTableDialect(m.LearntFromRawTable()));
  if (!table.ok()) return table.status();
  if (m.classes) {
    return command == Command::kPredict ? ClassPredictionLines(m, table.value(), o.id)
                                        : ClassEvalReport(m, table.value(), o.format);
  }
  const std::vector<model::RuleItems> rules = m.RuleItemsList();
  if (command == Command::kPredict) {
    absl::StatusOr<model::FiringTable> firing =
        model::FiringTable::Make(m.encoding, rules, table.value());
    if (!firing.ok()) return firing.status();
    LogNonNumbers(m, rules, table.value());
    return PredictionLines(m.encoding, firing.value(), table.value(), o.id);
  }
  int64_t unlabelled = 0;
  absl::StatusOr<model::Confusion> confusion =
      model::ConfusionOnTable(m.encoding, rules, table.value(), &unlabelled);
  if (!confusion.ok()) return confusion.status();
  LogNonNumbers(m, rules, table.value());
  if (unlabelled > 0) {
    base::Logf(base::LogLevel::kWarning, "Ignored {} rows without a usable label.\n", unlabelled);
  }
  if (std::optional<std::string> warning = model::NoPositiveWarning(m.encoding, table.value())) {
    base::Log(base::LogLevel::kWarning, *warning);
  }
  const bool weighted = model::Weighted(m.encoding, table.value());
  return EvalReport(m, {weighted ? "weights" : "rows", confusion.value()}, o.format);
}

// name: the command as typed, for the pointer to its options.
int RunCommand(Command command, std::string_view name, const std::vector<std::string_view>& args) {
  ToolOptions o;
  base::FlagSet flags(kTool);
  flags.Text("m", &o.model_path, "", "Model file written by tarvel or vemmet with -save.");
  if (command != Command::kShow)
    flags.Text("d", &o.data_path, "", "CSV data file (default: stdin).");
  if (command == Command::kPredict) {
    flags.Text("id", &o.id, "", "Column whose cell starts each line instead of the row number.");
  }
  if (command == Command::kEval) {
    flags.Text("l", &o.label, "", "Name of the label column (default: the model's).");
    flags.Text("positive", &o.positive, "",
               "Label value of the positive rows (default: the model's).");
    flags.Text("o", &o.format, "h", "Report format: h (a table), json or csv.");
  }
  if (command != Command::kShow) flags.set_argument_hint("use -d FILE");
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
  if (o.format != "h" && o.format != "json" && o.format != "csv") {
    return Stop({1, "Unknown output format: " + base::Quote(o.format), /*logged=*/true});
  }
  absl::StatusOr<std::string> text = CommandOutput(command, o);
  if (!text.ok()) return Stop({1, std::string(text.status().message()), /*logged=*/true});
  if (absl::Status written = base::WriteWhole(text.value()); !written.ok()) {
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
  } else {
    return Stop({2, "unknown command " + base::Quote(name) + "\n" + kUsage});
  }
  const std::vector<std::string_view> rest(args.begin() + 1, args.end());
  return Guarded("applying the model", [&] { return RunCommand(command, name, rest); });
}

}  // namespace cli
