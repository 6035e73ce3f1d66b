// ObjectiveParams: the weights of the objective, and the evaluations that use them, whose formulas
// each objective holds (lattice/coverage.h, lattice/f1.h).
//
// Coverage: a rule set R with union coverage P scores
//   beta_pos·w(P) − beta_diverse·(Σ_rules w(rule positives) − w(P))
//   − beta_neg·Σ_rules w(rule negatives) − beta_complex·Σ_rules |rule|.
// F1: ln(TP) − ln(TP + FP + data_pos), the rule set's ln F1 less ln 2.
//
// Shared read-only between threads.
#pragma once

#include "lattice/conditional_dataset.h"
#include "lattice/objective_weights.h"
#include "lattice/parts.h"
#include "lattice/weights.h"

namespace model {
class RuleSet;
}  // namespace model

namespace objective {

// The weights of an objective (the four of ObjectiveWeights and what the objective adds, its
// ExtraParams), and the evaluations that use them, whose formulas the objective holds.
template <lattice::Edition E>
struct ObjectiveParams : lattice::ObjectiveWeights, E::ExtraParams {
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
  double EvalRuleSet(const model::RuleSet& set) const;
};

// The gain without its length term of the records weighing w, for an objective that bounds
// its gain as a whole (coverage: w.pos·beta_pos − w.neg·beta_neg − w.pox·beta_diverse).
template <lattice::Edition E>
double CombineWeights(const ObjectiveParams<E>& p, const lattice::SumWeights64<E>& w) {
  return E::WeightPart(p, p, w.pos, w.neg, w.pox);
}

}  // namespace objective
