/*
 * Renders a rule set or a saved model as text, in two styles. RulesText prints each rule's items
 * and closes with the objective, while ReadableRulesText spells the items out as conditions and
 * opens with how a prediction is made. For a model of several classes both walk the flat rule list
 * class by class, each class taking its next num_rules entries, so the list must hold the rules in
 * class order.
 */
#include "model/rule_text.h"

#include <fmt/format.h>

#include "base/text.h"
#include "lattice/itemset.h"
#include "model/conditions.h"
#include "model/export.h"

namespace model {

namespace {

// Feature ids index names directly, so names must be in id order and reach past the largest id; an
// empty itemset gives an empty string.
std::string JoinNames(const std::vector<int>& itemset, const std::vector<std::string>& names) {
  std::string out;
  for (size_t k = 0; k < itemset.size(); ++k) {
    if (k > 0) out += " AND ";
    out += names[itemset[k]];
  }
  return out;
}

}  // namespace

// Takes over items and weights but not the bitmaps, so that a learnt set and a saved model print
// through the same function.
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
  // The objective ends both forms; the itemset form writes the bare number, without a label.
  out += (form == RuleTextForm::kItemsets ? "" : "Obj: ") + base::ShortestNumber(objective) + "\n";
  return out;
}

std::string RulesText(const model::RuleSet& rules, const std::vector<std::string>& names,
                      double objective, RuleTextForm form) {
  return RulesText(SavedRules(rules), names, objective, form);
}

namespace {

// In order, the default class is not learnt: it is what the rows left over are.
bool Learnt(const SavedClasses& classes, size_t k) {
  // With three classes and default class 2, kEach counts all three as learnt, any other order only
  // classes 0 and 1.
  return classes.order == ClassOrder::kEach || static_cast<int>(k) != classes.default_class;
}

// Each learnt class's rules under a line that names it, in the order they are applied,
// then the default class.
std::string ClassesText(const SavedModel& model, const std::vector<std::string>& names,
                        RuleTextForm form) {
  const SavedClasses& classes = *model.classes;
  std::string out;
  // Position in model.rules where the current class's rules begin: classes with 2, 0 and 3 rules
  // begin at 0, 2 and 2.
  size_t first = 0;
  for (size_t k = 0; k < classes.list.size(); ++k) {
    const SavedClass& c = classes.list[k];
    const std::span<const SavedRule> rules(model.rules.data() + first, c.num_rules);
    // Advanced before the skip below, so that a class left out of the text still moves the offset
    // past its own rules.
    first += c.num_rules;
    if (!Learnt(classes, k)) continue;
    out +=
        fmt::format("Class {} ({} rows):\n", base::Quote(c.label), base::ShortestNumber(c.weight));
    // Each slice prints as a rule set of its own: numbering restarts at 0 and the class's own
    // objective closes it.
    out += RulesText(rules, names, c.objective, form);
  }
  const SavedClass& d = classes.list[classes.default_class];
  out += fmt::format("Default: {} ({} rows)\n", base::Quote(d.label),
                     base::ShortestNumber(d.weight));
  // Only the human form explains the fallback; the itemset form ends at the default line.
  if (classes.uncovered == Uncovered::kNearest && form == RuleTextForm::kHuman) {
    out += "Rows no rule covers: the class whose closest rule was nearly met mostly by rows "
           "of that class, else the default\n";
  }
  return out;
}

}  // namespace

std::string RulesText(const SavedModel& model, RuleTextForm form) {
  // Collected in feature order, so that an item's id is its index here.
  std::vector<std::string> names;
  for (const data::EncodedFeature& f : model.encoding.features) names.push_back(f.name);
  if (model.classes) return ClassesText(model, names, form);
  return RulesText(model.rules, names, model.objective, form);
}

namespace {

// "Rule N (pos=... neg=... precision=...): conditions" for the rules from first on, numbered
// from 0.
std::string ReadableRules(const SavedModel& model, size_t first, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    // The printed number is i, counted from the start of the slice: with first = 2, model.rules[2]
    // appears as Rule 0.
    const SavedRule& r = model.rules[first + i];
    // A rule may cover no training weight at all; its precision is then printed as none instead of
    // dividing by zero. With weights 30 and 10 it is 30/40 = 0.75.
    const double covered = r.pos_weight + r.neg_weight;
    out += fmt::format("Rule {} (pos={} neg={} precision={}): {}\n", i,
                       base::FourDecimal(r.pos_weight), base::FourDecimal(r.neg_weight),
                       covered > 0 ? base::FourDecimal(r.pos_weight / covered) : "none",
                       ConditionsText(RuleConditions(model.encoding, r.items)));
  }
  return out;
}

// Every learnt class's rules, numbered within the class as rulemodel predict numbers them,
// under a line that names the class, in list order, then the default class.
std::string ReadableClassesText(const SavedModel& model) {
  // The opening sentence depends on the class order, since the two orders settle a row covered by
  // rules of several classes differently. By the smoothed formula a rule with pos 18 and neg 2
  // scores 19/22, about 0.86, and beats one with pos 1 and neg 0 at 2/3, although its plain
  // precision is lower.
  const SavedClasses& classes = *model.classes;
  std::string out =
      classes.order == ClassOrder::kEach
          ? "Predicts the class of the rule that holds with the highest smoothed training "
            "precision (pos+1)/(pos+neg+2), ties to the class listed first; the default "
            "class where none holds.\n"
          : "Predicts the class of the first rule that holds, classes in the order listed; the "
            "default class where none holds.\n";
  size_t first = 0;
  for (size_t k = 0; k < classes.list.size(); ++k) {
    const SavedClass& c = classes.list[k];
    if (Learnt(classes, k)) {
      out += fmt::format("Class {}:\n", QuotedValue(c.label));
      out += ReadableRules(model, first, c.num_rules);
    }
    // Outside the if on purpose: the offset has to move on for a class that is not printed too.
    first += c.num_rules;
  }
  return out + fmt::format("Default: {}\n", QuotedValue(classes.list[classes.default_class].label));
}

}  // namespace

std::string ReadableRulesText(const SavedModel& model) {
  // A binary model has no classes to walk, so below its whole rule list is printed as one slice
  // from 0.
  if (model.classes) return ReadableClassesText(model);
  const data::Encoding& e = model.encoding;
  // The labels as rulemodel predict prints them, quoted by the same rule as values.
  return fmt::format("Predicts {} where a rule holds, {} elsewhere.\n",
                     QuotedValue(PositiveLabel(e).text), QuotedValue(NegativeLabel(e).text)) +
         ReadableRules(model, 0, model.rules.size());
}

}  // namespace model
