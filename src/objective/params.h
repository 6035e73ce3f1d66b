// ObjParams: the weights of the objective, and the evaluations that use them.
//
// Coverage edition: a rule set R with union coverage P scores
//   BetaPos·w(P) − BetaDiverse·(Σ_rules w(rule positives) − w(P))
//   − BetaNeg·Σ_rules w(rule negatives) − BetaComplex·Σ_rules |rule|.
// F1 edition: ln(TP) − ln(TP + FP + DataPos), the rule set's ln F1 less ln 2.
//
// Shared read-only between threads.
#pragma once

#include "lattice/current_edition.h"
#include "lattice/conditional_dataset.h"
#include "lattice/parts.h"
#include "lattice/weights.h"

namespace ruleset {

struct RuleSet;

struct ObjParams {
  double beta_pos = 0;
  double beta_neg = 0;
  double beta_complex = 0;
  double beta_diverse = 0;
  double data_pos = 0;  // F1 edition only: size of the positive class

  // The score of the records in `parts` taken as one rule of the given length.
  double EvalAt(const lattice::Dataset<CurrentEdition>& dataset, const lattice::Parts<CurrentEdition>& parts,
                double complexity) const;
  double EvalRuleSet(const RuleSet& set) const;
  // Coverage edition: w.pos·BetaPos − w.neg·BetaNeg − w.pox·BetaDiverse.
  double CombineWeights(const lattice::SumWeights64<CurrentEdition>& w) const;
  double CombineWeights(const lattice::SumWeights32<CurrentEdition>& w) const { return CombineWeights(w.To64()); }
};

}  // namespace ruleset
