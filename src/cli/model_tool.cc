#include "cli/model_tool.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/log.h"
#include "base/text.h"
#include "cli/output.h"
#include "cli/run.h"
#include "cli/stages.h"
#include "data/raw_table.h"
#include "model/model_file.h"
#include "model/scoring.h"

namespace cli {

namespace {

constexpr const char* kTool = "rulemodel";

constexpr const char* kUsage =
    "Usage: rulemodel COMMAND -m MODEL [options]\n"
    "Commands:\n"
    "  predict -m MODEL [-d CSV]     one line per row: row,prediction,rules (rules that fire, "
    "separated by ;)\n"
    "  eval -m MODEL [-d CSV] [-l LABEL] [-positive VALUE]\n"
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
};

std::string PredictionLines(const std::vector<std::vector<int>>& firing) {
  std::string out = "row,prediction,rules\n";
  for (size_t r = 0; r < firing.size(); ++r) {
    out += fmt::format("{},{},{}\n", r + 1, firing[r].empty() ? 0 : 1, fmt::join(firing[r], ";"));
  }
  return out;
}

// The text the command prints, or the error that stops it.
data::Result<std::string> CommandOutput(Command command, const ToolOptions& o) {
  data::Result<model::SavedModel> loaded = model::LoadModel(o.model_path);
  if (!loaded.ok()) return loaded.error();
  model::SavedModel& m = loaded.value();
  if (command == Command::kShow) {
    std::vector<std::string> names;
    for (const data::EncodedFeature& f : m.encoding.features) names.push_back(f.name);
    return FormatRules(m.rules, names, m.objective, OutputFormat::kHuman);
  }
  if (!o.label.empty()) m.encoding.label = o.label;
  if (!o.positive.empty()) m.encoding.rule.positive = o.positive;
  data::Result<data::RawTable> table = data::LoadRawTable(o.data_path);
  if (!table.ok()) return table.error();
  const std::vector<model::RuleItems> rules = m.RuleItemsList();
  data::Result<std::vector<std::vector<int>>> firing =
      model::FiringRules(m.encoding, rules, table.value());
  if (!firing.ok()) return firing.error();
  if (command == Command::kPredict) return PredictionLines(firing.value());
  int64_t unlabelled = 0;
  data::Result<model::Confusion> confusion =
      model::Tally(m.encoding, table.value(), firing.value(), &unlabelled);
  if (!confusion.ok()) return confusion.error();
  if (unlabelled > 0) base::Logf("Ignored {} rows without a usable label.\n", unlabelled);
  const model::ReportColumn column[] = {{"rows", confusion.value()}};
  return model::ReportText(static_cast<int>(m.rules.size()), m.NumLiterals(), column);
}

int RunCommand(Command command, const std::vector<std::string_view>& args) {
  ToolOptions o;
  base::FlagSet flags(kTool);
  flags.Text("m", &o.model_path, "", "Model file written by tarvel or vemmet with -save.");
  if (command != Command::kShow)
    flags.Text("d", &o.data_path, "", "CSV data file (default: stdin).");
  if (command == Command::kEval) {
    flags.Text("l", &o.label, "", "Name of the label column (default: the model's).");
    flags.Text("positive", &o.positive, "",
               "Label value of the positive rows (default: the model's).");
  }
  std::string complaint;
  switch (flags.TryParse(args, &complaint)) {
    case base::FlagSet::Outcome::kOk:
      break;
    case base::FlagSet::Outcome::kHelp:
      return Stop({0, flags.Usage()});
    case base::FlagSet::Outcome::kError:
      return Stop({2, complaint + "\n" + flags.Usage()});
  }
  if (o.model_path.empty()) return Stop({1, "-m MODEL must be specified.", /*logged=*/true});
  data::Result<std::string> text = CommandOutput(command, o);
  if (!text.ok()) return Stop({1, text.error().text, /*logged=*/true});
  if (absl::Status written = WriteWhole(text.value()); !written.ok()) {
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
  return Guarded("applying the model", [&] { return RunCommand(command, rest); });
}

}  // namespace cli
