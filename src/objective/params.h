// ObjParams: the weights of the objective, and the evaluations that use them, whose formulas
// each objective holds (lattice/coverage.h, lattice/f1.h).
//
// Coverage: a rule set R with union coverage P scores
//   BetaPos·w(P) − BetaDiverse·(Σ_rules w(rule positives) − w(P))
//   − BetaNeg·Σ_rules w(rule negatives) − BetaComplex·Σ_rules |rule|.
// F1: ln(TP) − ln(TP + FP + DataPos), the rule set's ln F1 less ln 2.
//
// Shared read-only between threads.
#pragma once

#include "lattice/conditional_dataset.h"
#include "lattice/objective_weights.h"
#include "lattice/parts.h"
#include "lattice/weights.h"

namespace ruleset {

struct RuleSet;

// The weights of an objective (the four of ObjWeights and what the objective adds, its
// ExtraParams), and the evaluations that use them, whose formulas the objective holds.
template <lattice::Edition E>
struct ObjParams : lattice::ObjWeights, E::ExtraParams {
  // The gain of one rule of the given length whose records weigh pos and neg among those the
  // rule set does not cover yet, pox and nex among those it covers.
  double RuleGain(double pos, double neg, double pox, double nex, double length) const {
    return E::RuleGain(*this, *this, pos, neg, pox, nex, length);
  }
  // The order of a node's children, higher first, from the parent's weights pw and the
  // child's cw: the new positives per unit of what they cost.
  double ChildScore(const lattice::SumWeights64<E>& pw, const lattice::SumWeights64<E>& cw) const {
    return E::ChildScore(*this, *this, pw, cw);
  }
  // The score of the records in `parts` taken as one rule of the given length.
  double EvalAt(const lattice::Dataset<E>& dataset, const lattice::Parts<E>& parts,
                double complexity) const;
  double EvalRuleSet(const RuleSet& set) const;
};

// The gain without its length term of the records weighing w, for an objective that bounds
// its gain as a whole (coverage: w.pos·BetaPos − w.neg·BetaNeg − w.pox·BetaDiverse).
template <lattice::Edition E>
double CombineWeights(const ObjParams<E>& p, const lattice::SumWeights64<E>& w) {
  return E::WeightPart(p, p, w.pos, w.neg, w.pox);
}

}  // namespace ruleset
