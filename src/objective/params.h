// ObjParams: the weights of the objective, and the evaluations that use them; each edition
// has its own formulas (the specialisations below, defined in params.cc).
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

// The weights of every edition (the F1 objective reads BetaPos and BetaComplex; the run log
// shows all four); each objective adds what else it reads (its ExtraParams).
struct ObjWeights {
  double beta_pos = 0;
  double beta_neg = 0;
  double beta_complex = 0;
  double beta_diverse = 0;
};

template <lattice::Edition E>
struct ObjParams : ObjWeights, E::ExtraParams {
  // The gain of one rule of the given length whose records weigh pos and neg among those the
  // rule set does not cover yet, pox and nex among those it covers. Coverage edition:
  // pos·BetaPos − neg·BetaNeg − pox·BetaDiverse − length·BetaComplex. F1 edition:
  // BetaPos·(ln max(pos, 0.1) − ln max(pox, 0.1)) − (ln(neg + pos + DataPos) − ln(nex + pox
  // + DataPos)), the change of ln F1 when the rule joins the rule set.
  double RuleGain(double pos, double neg, double pox, double nex, double length) const;
  // The order of a node's children, higher first, from the parent's weights pw and the
  // child's cw: the new positives per unit of what they cost.
  double ChildScore(const lattice::SumWeights64<E>& pw, const lattice::SumWeights64<E>& cw) const;
  // The score of the records in `parts` taken as one rule of the given length.
  double EvalAt(const lattice::Dataset<E>& dataset, const lattice::Parts<E>& parts,
                double complexity) const;
  double EvalRuleSet(const RuleSet& set) const;
};

// Coverage edition: w.pos·BetaPos − w.neg·BetaNeg − w.pox·BetaDiverse.
double CombineWeights(const ObjParams<lattice::Coverage>& p,
                      const lattice::SumWeights64<lattice::Coverage>& w);

template <>
double ObjParams<lattice::Coverage>::RuleGain(double pos, double neg, double pox, double nex,
                                              double length) const;
template <>
double ObjParams<lattice::F1>::RuleGain(double pos, double neg, double pox, double nex,
                                        double length) const;
template <>
double ObjParams<lattice::Coverage>::ChildScore(
    const lattice::SumWeights64<lattice::Coverage>& pw,
    const lattice::SumWeights64<lattice::Coverage>& cw) const;
template <>
double ObjParams<lattice::F1>::ChildScore(const lattice::SumWeights64<lattice::F1>& pw,
                                          const lattice::SumWeights64<lattice::F1>& cw) const;
template <>
double ObjParams<lattice::Coverage>::EvalRuleSet(const RuleSet& set) const;
template <>
double ObjParams<lattice::F1>::EvalRuleSet(const RuleSet& set) const;

}  // namespace ruleset
