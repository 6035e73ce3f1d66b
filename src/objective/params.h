// ObjParams: the weights of the objective, and the evaluations that use them.
//
// Coverage edition: a rule set R with union coverage P scores
//   BetaPos·w(P) − BetaDiverse·(Σ_rules w(rule positives) − w(P))
//   − BetaNeg·Σ_rules w(rule negatives) − BetaComplex·Σ_rules |rule|.
// F1 edition: ln(TP) − ln(TP + FP + DataPos), the rule set's ln F1 less ln 2.
//
// Shared read-only between threads.
#pragma once

#include "lattice/conditional_dataset.h"
#include "lattice/parts.h"
#include "lattice/weights.h"

namespace ruleset {

struct RuleSet;

struct ObjParams {
  double BetaPos = 0;
  double BetaNeg = 0;
  double BetaComplex = 0;
  double BetaDiverse = 0;
  double DataPos = 0;  // F1 edition only: size of the positive class

  // The score of the records in `parts` taken as one rule of the given length.
  double EvalAt(const lattice::Dataset& dataset, const lattice::Parts& parts,
                double complexity) const;
  double EvalRuleSet(const RuleSet& set) const;
  // Coverage edition: w.Pos·BetaPos − w.Neg·BetaNeg − w.Pox·BetaDiverse.
  double CombineWeights(const lattice::SumWeights64& w) const;
  double CombineWeights(const lattice::SumWeights32& w) const { return CombineWeights(w.To64()); }
};

}  // namespace ruleset
