#include "objective/params.h"

#include <algorithm>
#include <cmath>

#include "model/rule_set.h"

namespace ruleset {

template <>
double ObjParams<lattice::Coverage>::RuleGain(double pos, double neg, double pox, double /*nex*/,
                                              double length) const {
  return pos * beta_pos - neg * beta_neg - pox * beta_diverse - length * beta_complex;
}

template <>
double ObjParams<lattice::F1>::RuleGain(double pos, double neg, double pox, double nex,
                                        double /*length*/) const {
  return beta_pos * (std::log(std::max(pos, 0.1)) - std::log(std::max(pox, 0.1))) -
         (std::log(neg + pos + data_pos) - std::log(nex + pox + data_pos));
}

template <>
double ObjParams<lattice::Coverage>::ChildScore(
    const lattice::SumWeights64<lattice::Coverage>& pw,
    const lattice::SumWeights64<lattice::Coverage>& cw) const {
  return cw.pos / (pw.pos * beta_pos + cw.neg * beta_neg + cw.pox * beta_diverse);
}

template <>
double ObjParams<lattice::F1>::ChildScore(const lattice::SumWeights64<lattice::F1>& pw,
                                          const lattice::SumWeights64<lattice::F1>& cw) const {
  return cw.pos / (cw.neg + (pw.pos + cw.pos));
}

template <>
double ObjParams<lattice::Coverage>::EvalRuleSet(const RuleSet& set) const {
  double v = (beta_pos + beta_diverse) * set.pos_weight;
  for (const RulePtr& rule : set.rules) {
    v = v - rule->pos_weight * beta_diverse - rule->neg_weight * beta_neg -
        rule->Complexity() * beta_complex;
  }
  return v;
}

template <>
double ObjParams<lattice::F1>::EvalRuleSet(const RuleSet& set) const {
  return std::log(set.pos_weight) - std::log(data_pos + (set.neg_weight + set.pos_weight));
}

double CombineWeights(const ObjParams<lattice::Coverage>& p,
                      const lattice::SumWeights64<lattice::Coverage>& w) {
  return w.pos * p.beta_pos - w.neg * p.beta_neg - w.pox * p.beta_diverse;
}

template <lattice::Edition E>
double ObjParams<E>::EvalAt(const lattice::Dataset<E>& dataset, const lattice::Parts<E>& parts,
                            double complexity) const {
  auto w = [&](const base::BitmapPtr& bits) { return dataset.WeightOfBits(*bits); };
  return RuleGain(w(parts.pos), w(parts.neg), w(parts.pox), w(parts.nex), complexity);
}

#define INSTANTIATE(E) template struct ObjParams<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace ruleset
