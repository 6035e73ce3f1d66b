#include "model/rule_text.h"

#include <fmt/format.h>

#include "base/text.h"
#include "lattice/itemset.h"
#include "model/conditions.h"
#include "model/export.h"

namespace model {

namespace {

std::string JoinNames(const std::vector<int>& itemset, const std::vector<std::string>& names) {
  std::string out;
  for (size_t k = 0; k < itemset.size(); ++k) {
    if (k > 0) out += " AND ";
    out += names[itemset[k]];
  }
  return out;
}

}  // namespace

std::vector<SavedRule> SavedRules(const model::RuleSet& rules) {
  std::vector<SavedRule> saved;
  for (const model::RulePtr& r : rules.rules()) {
    saved.push_back(SavedRule{r->itemset, r->pos_weight, r->neg_weight});
  }
  return saved;
}

std::string RulesText(std::span<const SavedRule> rules, const std::vector<std::string>& names,
                      double objective, RuleTextForm form) {
  std::string out;
  for (size_t i = 0; i < rules.size(); ++i) {
    const SavedRule& r = rules[i];
    if (form == RuleTextForm::kItemsets) {
      out += lattice::ItemsetText(r.items) + "\n";
    } else {
      out += fmt::format("Rule {}: {} [#pos={} #neg={}] <=> {}\n", i, base::BracketedIds(r.items),
                         base::FourDecimal(r.pos_weight), base::FourDecimal(r.neg_weight),
                         JoinNames(r.items, names));
    }
  }
  out += (form == RuleTextForm::kItemsets ? "" : "Obj: ") + base::ShortestNumber(objective) + "\n";
  return out;
}

std::string RulesText(const model::RuleSet& rules, const std::vector<std::string>& names,
                      double objective, RuleTextForm form) {
  return RulesText(SavedRules(rules), names, objective, form);
}

std::string RulesText(const SavedModel& model, RuleTextForm form) {
  std::vector<std::string> names;
  for (const data::EncodedFeature& f : model.encoding.features) names.push_back(f.name);
  return RulesText(model.rules, names, model.objective, form);
}

std::string ReadableRulesText(const SavedModel& model) {
  const data::Encoding& e = model.encoding;
  // The labels as rulemodel predict prints them, quoted by the same rule as values.
  std::string out =
      fmt::format("Predicts {} where a rule holds, {} elsewhere.\n",
                  QuotedValue(PositiveLabel(e).text), QuotedValue(NegativeLabel(e).text));
  for (size_t i = 0; i < model.rules.size(); ++i) {
    const SavedRule& r = model.rules[i];
    const double covered = r.pos_weight + r.neg_weight;
    out += fmt::format("Rule {} (pos={} neg={} precision={}): {}\n", i,
                       base::FourDecimal(r.pos_weight), base::FourDecimal(r.neg_weight),
                       covered > 0 ? base::FourDecimal(r.pos_weight / covered) : "none",
                       ConditionsText(RuleConditions(e, r.items)));
  }
  return out;
}

}  // namespace model
