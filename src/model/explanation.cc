/*
 * Explains rows by counting, for each rule, the conditions the row leaves unmet: a rule with none
 * unmet fires, and IsCloser ranks the others. The explanation of a single row is the building
 * block, and EveryRow runs it over the table in parallel, each row filling its own slot of the
 * result. With several classes the decision is made before the closest rule is sought, since the
 * runner-up depends on the class chosen. The text functions read only the finished explanation and
 * the model's rules, never the firing table.
 */
#include "model/explanation.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "base/parallel.h"
#include "model/conditions.h"

namespace model {

namespace {

// Rows per task of ExplainRows: enough for the work to outweigh handing it out.
constexpr int64_t kRowsPerTask = 16384;

}  // namespace

bool IsCloser(size_t a_unmet, const SavedRule& a, size_t b_unmet, const SavedRule& b) {
  if (a_unmet != b_unmet) return a_unmet < b_unmet;
  return SmoothedPrecision(a) > SmoothedPrecision(b);
}

double SmoothedPrecision(const SavedRule& rule) {
  // The added 1 and 2 pull small rules towards one half: weights 1 and 0 give 2/3, 98 and 0 give
  // 0.99, and a rule without any weight gives 0.5 instead of dividing by zero.
  return (rule.pos_weight + 1) / (rule.pos_weight + rule.neg_weight + 2);
}

Explanation Explain(const FiringTable& firing, std::span<const SavedRule> rules, int64_t row) {
  return ExplainAmong(firing, rules, row, 0, firing.num_rules());
}

Explanation ExplainAmong(const FiringTable& firing, std::span<const SavedRule> rules, int64_t row,
                         int first, int end) {
  Explanation explanation;
  // The unmet count of explanation.closest, meaningful only once closest is not -1.
  size_t closest_unmet = 0;
  for (int i = first; i < end; ++i) {
    const size_t unmet = firing.NumUnmet(i, row);
    if (unmet == 0) {
      // Once a rule fires, the branch below stops looking for a closest rule.
      explanation.firing.push_back(i);
    } else if (explanation.firing.empty() &&
               (explanation.closest < 0 ||
                IsCloser(unmet, rules[i], closest_unmet, rules[explanation.closest]))) {
      explanation.closest = i;
      closest_unmet = unmet;
    }
  }
  if (!explanation.firing.empty()) {
    // A rule that missed may have been noted before a later one fired: if rule 0 fails one
    // condition and rule 1 fires, closest is 0 until this reset.
    explanation.closest = -1;
    return explanation;
  }
  // Only an empty range leaves no closest rule here.
  if (explanation.closest < 0) return explanation;
  for (int k : firing.Unmet(explanation.closest, row)) {
    // Unmet gives positions within the rule's items, which are translated to feature ids here.
    explanation.failed.push_back(rules[explanation.closest].items[k]);
  }
  return explanation;
}

namespace {

// explain(row) for every row of the table, rows shared among the threads.
template <typename T, typename F>
std::vector<T> EveryRow(const FiringTable& firing, int threads, const F& explain) {
  // Sized up front so that tasks write to separate elements and need no lock.
  std::vector<T> explanations(firing.num_rows());
  // Rounded up so the last partial block gets a task: 20000 rows make 2 tasks, the second ending
  // at row 20000, and no rows make none.
  const int64_t tasks = (firing.num_rows() + kRowsPerTask - 1) / kRowsPerTask;
  base::ParallelFor(static_cast<int>(tasks), threads, [&](int task) {
    const int64_t end = std::min(firing.num_rows(), (task + 1) * kRowsPerTask);
    for (int64_t row = task * kRowsPerTask; row < end; ++row) explanations[row] = explain(row);
  });
  return explanations;
}

// "rule 2 of "b"": a rule by its position among its class's rules.
std::string ClassRuleName(const SavedModel& model, int rule) {
  const SavedClasses& classes = *model.classes;
  const int k = ClassOfRule(classes, rule);
  int first = 0;
  // Rules are stored class after class, so the rules of the earlier classes are the offset: with
  // classes of 3 and 2 rules, rule 4 is rule 1 of the second class.
  for (int c = 0; c < k; ++c) first += classes.list[c].num_rules;
  return fmt::format("rule {} of {}", rule - first, QuotedValue(classes.list[k].label));
}

// "meets 3 of 4 conditions of NAME; fails a AND b", "NAME fires" when it fails none.
std::string ClosestText(const Explanation& explanation, std::span<const SavedRule> rules,
                        const data::Encoding& encoding, const std::string& name) {
  // This happens for a runner-up that fires as well; a closest rule taken when nothing fires has
  // at least one failed condition.
  if (explanation.failed.empty()) return name + " fires";
  const size_t conditions = rules[explanation.closest].items.size();
  std::string failed;
  for (int id : explanation.failed) {
    failed += (failed.empty() ? "" : " AND ") + encoding.features[id].name;
  }
  return fmt::format("meets {} of {} conditions of {}; fails {}",
                     conditions - explanation.failed.size(), conditions, name, failed);
}

}  // namespace

std::vector<Explanation> ExplainRows(const FiringTable& firing, std::span<const SavedRule> rules,
                                     int threads) {
  return EveryRow<Explanation>(firing, threads,
                               [&](int64_t row) { return Explain(firing, rules, row); });
}

ClassExplanation ExplainClasses(const FiringTable& firing, const SavedModel& model, int64_t row) {
  // Kept for every rule because the closest one can be chosen only after the decision, in a second
  // pass.
  std::vector<size_t> unmet(firing.num_rules());
  ClassExplanation out;
  Explanation& e = out.explanation;
  for (int i = 0; i < firing.num_rules(); ++i) {
    unmet[i] = firing.NumUnmet(i, row);
    if (unmet[i] == 0) e.firing.push_back(i);
  }
  // Needs the complete firing list, and must precede the loop below, which reads the chosen class.
  out.decision = Decide(model, e.firing);
  for (int i = 0; i < firing.num_rules(); ++i) {
    // A covered row's runner-up is of another class than the one decided.
    if (!e.firing.empty() && ClassOfRule(*model.classes, i) == out.decision.chosen) continue;
    // The strict comparison over ascending positions keeps the earlier rule on a full tie. A
    // firing rule of another class has 0 unmet and so beats any that does not fire.
    if (e.closest < 0 ||
        IsCloser(unmet[i], model.rules[i], unmet[e.closest], model.rules[e.closest])) {
      e.closest = i;
    }
  }
  // No closest rule remains when the model has no rules, or when some rule fires and every rule
  // belongs to the chosen class.
  if (e.closest >= 0) {
    for (int k : firing.Unmet(e.closest, row)) e.failed.push_back(model.rules[e.closest].items[k]);
  }
  return out;
}

std::vector<ClassExplanation> ExplainClassRows(const FiringTable& firing, const SavedModel& model,
                                               int threads) {
  return EveryRow<ClassExplanation>(
      firing, threads, [&](int64_t row) { return ExplainClasses(firing, model, row); });
}

std::string ClassExplanationText(const ClassExplanation& explanation, const SavedModel& model) {
  const Explanation& e = explanation.explanation;
  const ClassDecision& d = explanation.decision;
  const std::vector<SavedClass>& list = model.classes->list;
  std::string out;
  // A negative rule marks a decision by default, in which case chosen is the default class.
  if (d.rule < 0) {
    out = "no rule fires: the default " + QuotedValue(list[d.chosen].label);
  } else {
    out = ClassRuleName(model, d.rule) + " decides";
    if (!d.also.empty()) {
      std::vector<std::string> also;
      for (int k : d.also) also.push_back(QuotedValue(list[k].label));
      out += fmt::format("; {} {} too", fmt::join(also, ", "), also.size() == 1 ? "fires" : "fire");
    }
  }
  if (e.closest < 0) return out;
  return out + (d.rule < 0 ? "; closest: " : "; runner-up: ") +
         ClosestText(e, model.rules, model.encoding, ClassRuleName(model, e.closest));
}

std::string ExplanationText(const Explanation& explanation, std::span<const SavedRule> rules,
                            const data::Encoding& encoding) {
  if (explanation.firing.size() == 1) return fmt::format("rule {} fires", explanation.firing[0]);
  if (!explanation.firing.empty()) {
    return fmt::format("rules {} fire", fmt::join(explanation.firing, ", "));
  }
  if (explanation.closest < 0) return "no rules";
  return ClosestText(explanation, rules, encoding, fmt::format("rule {}", explanation.closest));
}

}  // namespace model
