// Balanced accuracy, the objective of the `balacc` program: a rule set scores
//   TP − (P/N)·FP − beta_complex·Σ_rules |rule|,
// which is P·(TPR − FPR) less the length penalty, so that with the penalty at 0 it ranks rule
// sets as balanced accuracy (TPR + 1 − FPR)/2 does, and as weighted relative accuracy does
// too. It is Coverage's linear formulas under weights that come from the class balance,
// with every negative counted once however many rules cover it; the members below are the
// ones that differ, and everything else Coverage decides holds here.
#pragma once

#include <array>

#include "lattice/coverage.h"
#include "lattice/member_code.h"
#include "lattice/objective_weights.h"

namespace lattice {

struct Balanced : Coverage {
  // --- The lattice ---

  // The rule set's negatives leave the remaining data as its positives do, so a rule's
  // negatives in a search are those no rule covers yet.
  static constexpr bool kExcludesCoveredNegatives = true;
  // A rule's context among the others is the others' unions without and with it: what it
  // brings is the positives and negatives it adds to them.
  static constexpr bool kRuleContextHoldsUnions = true;

  // --- The weights ---

  // A positive weighs 1 and a negative P/N, so that both classes weigh alike in total;
  // covering a positive twice costs nothing (the value reads the union). The length penalty
  // is -complex, in units of positive weight, which -cv chooses as a fraction of P.
  static ObjectiveWeights SuggestWeights(const SuggestionInputs& in) {
    const double p = in.pos_weight, n = in.neg_weight;
    ObjectiveWeights w;
    w.beta_pos = p / p;
    w.beta_neg = p / n;
    w.beta_complex = in.beta_complex;
    w.beta_diverse = 0;
    return w;
  }

  // --- The value ---

  // The value of a rule set: its union's positives and negatives, less the lengths (and
  // beta_diverse for every positive a rule shares, which the suggested weights leave at 0).
  template <class RuleSet>
  static double RuleSetValue(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                             const RuleSet& set) {
    double v = (w.beta_pos + w.beta_diverse) * set.pos_weight() - w.beta_neg * set.neg_weight();
    for (const auto& rule : set.rules()) {
      v = v - rule->pos_weight * w.beta_diverse - rule->Complexity() * w.beta_complex;
    }
    return v;
  }
  // The gain of a rule of the rule set over the others: what it adds to their unions.
  template <class Context, class Rule>
  static double RuleGainAmongOthers(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                                    const Context& ctx, const Rule& rule) {
    const double new_pos = ctx.pos_weight_other_add_r - ctx.pos_weight_other;
    const double new_neg = ctx.neg_weight_other_add_r - ctx.neg_weight_other;
    return new_pos * w.beta_pos - new_neg * w.beta_neg - rule.Complexity() * w.beta_complex -
           (rule.pos_weight - new_pos) * w.beta_diverse;
  }
  // A negative costs once however many rules cover it.
  static constexpr bool kValuesCoveredNegatives = true;
  // Adding a rule rewards (beta_pos + beta_diverse)·w(newly covered positives) and costs
  // beta_diverse·(its positives) + beta_neg·(its newly covered negatives) + the length term.
  static RewardAndCost AddingRule(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                                  const AddedRule& r) {
    return {(w.beta_pos + w.beta_diverse) * r.new_pos,
            w.beta_diverse * r.rule_pos + w.beta_neg * r.new_neg + w.beta_complex * r.length};
  }

  // --- The program ---

  static constexpr const char* kProgram = "balacc";
  static constexpr const char* kName = "balanced";
  // The weights come from the class weights of the data: -pos, -neg and -diverse only
  // value the result in the report; -complex is the length penalty.
  static constexpr bool kWeightsFromOptions = false;

  // The settings -cv tries: every complexity penalty (as a fraction of the positive
  // weight); the class balance fixes the rest.
  static constexpr std::array<double, 0> kCvBetaNegs{};
};

}  // namespace lattice
