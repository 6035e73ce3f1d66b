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

// The rules for people to read: what the model predicts where, then one line per rule with
// its training coverage and precision and its conditions (conditions.h, names and values
// quoted where they would read ambiguously).
//   Predicts bad where a rule holds, good elsewhere.
//   Rule 0 (pos=9 neg=0 precision=1): `wage increase` <= 4.2 AND vacation = average
std::string ReadableRulesText(const SavedModel& model);

}  // namespace model
