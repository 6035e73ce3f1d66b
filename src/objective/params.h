// ObjParams: the weights of the objective, and the evaluations that use them.
//
// Coverage edition: a rule set R with union coverage P scores
//   BetaPos·w(P) − BetaDiverse·(Σ_rules w(rule positives) − w(P))
//   − BetaNeg·Σ_rules w(rule negatives) − BetaComplex·Σ_rules |rule|.
// F1 edition: ln(TP) − ln(TP + FP + DataPos), the rule set's ln F1 less ln 2.
//
// Shared read-only between threads.
#pragma once

#include <concepts>

#include "lattice/conditional_dataset.h"
#include "lattice/parts.h"
#include "lattice/weights.h"

namespace ruleset {

struct RuleSet;

// The weights of both editions (the F1 objective reads BetaPos and BetaComplex; the run log
// shows all four), and what the F1 edition adds: the weight of the positive class.
struct ObjWeights {
  double beta_pos = 0;
  double beta_neg = 0;
  double beta_complex = 0;
  double beta_diverse = 0;
};

template <lattice::Edition E>
struct ObjWeightsExtra {};

template <>
struct ObjWeightsExtra<lattice::F1> {
  double data_pos = 0;
};

template <lattice::Edition E>
struct ObjParams : ObjWeights, ObjWeightsExtra<E> {
  // The score of the records in `parts` taken as one rule of the given length.
  double EvalAt(const lattice::Dataset<E>& dataset, const lattice::Parts<E>& parts,
                double complexity) const;
  double EvalRuleSet(const RuleSet& set) const;
  // Coverage edition: w.pos·BetaPos − w.neg·BetaNeg − w.pox·BetaDiverse.
  double CombineWeights(
      const lattice::SumWeights64<E>& w) const requires std::same_as<E, lattice::Coverage> {
    return w.pos * beta_pos - w.neg * beta_neg - w.pox * beta_diverse;
  }
  double CombineWeights(
      const lattice::SumWeights32<E>& w) const requires std::same_as<E, lattice::Coverage> {
    return CombineWeights(w.To64());
  }
};

}  // namespace ruleset
