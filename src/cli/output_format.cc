/*
 * Keeps one constant table of output formats and answers from it: the whole list, a lookup by name
 * and the help text. The writers share one signature, so a caller prints a model without knowing
 * which format was chosen.
 */
#include "cli/output_format.h"

#include <algorithm>
#include <array>

#include "model/rule_text.h"

namespace cli {

namespace {

std::string HumanText(const model::SavedModel& saved, const std::string&) {
  return model::RulesText(saved, model::RuleTextForm::kHuman);
}

std::string ItemsetsText(const model::SavedModel& saved, const std::string&) {
  return model::RulesText(saved, model::RuleTextForm::kItemsets);
}

std::string ModelDocument(const model::SavedModel&, const std::string& json) { return json; }

constexpr std::array kFormats = {
    OutputFormat{"h", "human readable rule set", false, HumanText},
    OutputFormat{"i", "itemsets", false, ItemsetsText},
    OutputFormat{"json", "the model document", true, ModelDocument},
};

}  // namespace

std::span<const OutputFormat> OutputFormats() { return kFormats; }

const OutputFormat* OutputFormatNamed(std::string_view name) {
  // The match is exact and case-sensitive, so "JSON" finds nothing. The pointer leads into the
  // static table and stays valid for the whole run.
  const auto found = std::ranges::find(kFormats, name, &OutputFormat::name);
  return found == kFormats.end() ? nullptr : &*found;
}

std::string OutputFormatsHelp() {
  std::string help;
  for (const OutputFormat& f : kFormats) {
    if (!help.empty()) help += "; ";
    help += std::string(f.name) + ": " + std::string(f.help);
  }
  return help;
}

}  // namespace cli
