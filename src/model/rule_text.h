// The rule set as the programs print it: one "Rule i: [ids] [#pos=.. #neg=..] <=> names"
// line per rule and "Obj: value" (the human form), or the ids of each rule and the value
// alone (the itemset form).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/model_file.h"
#include "model/rule_set.h"

namespace model {

enum class RuleTextForm { kHuman, kItemsets };

// The rules with their training coverage, in rule order.
std::vector<SavedRule> SavedRules(const model::RuleSet& rules);

std::string RulesText(std::span<const SavedRule> rules, const std::vector<std::string>& names,
                      double objective, RuleTextForm form);
std::string RulesText(const model::RuleSet& rules, const std::vector<std::string>& names,
                      double objective, RuleTextForm form);
// A saved model's rules, named by its features.
std::string RulesText(const SavedModel& model, RuleTextForm form = RuleTextForm::kHuman);

}  // namespace model
