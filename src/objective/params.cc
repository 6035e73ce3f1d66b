#include "objective/params.h"

#include <algorithm>
#include <cmath>

#include "model/rule_set.h"

namespace ruleset {

double ObjParams::EvalAt(const lattice::Dataset& dataset, const lattice::Parts& parts,
                         double complexity) const {
  auto w = [&](const base::BitmapPtr& bits) { return dataset.WeightOfBits(*bits); };
  if constexpr (base::kF1) {
    const double pos = w(parts.Pos), pox = w(parts.Pox);
    return BetaPos * (std::log(std::max(pos, 0.1)) - std::log(std::max(pox, 0.1))) -
           (std::log(w(parts.Neg) + pos + DataPos) - std::log(w(parts.Nex) + pox + DataPos));
  } else {
    return w(parts.Pos) * BetaPos - w(parts.Neg) * BetaNeg - w(parts.Pox) * BetaDiverse -
           complexity * BetaComplex;
  }
}

double ObjParams::EvalRuleSet(const RuleSet& set) const {
  if constexpr (base::kF1) {
    return std::log(set.PosWeight) - std::log(DataPos + (set.NegWeight + set.PosWeight));
  } else {
    double v = (BetaPos + BetaDiverse) * set.PosWeight;
    for (const RulePtr& rule : set.Rules) {
      v = v - rule->PosWeight * BetaDiverse - rule->NegWeight * BetaNeg -
          rule->Complexity() * BetaComplex;
    }
    return v;
  }
}

double ObjParams::CombineWeights(const lattice::SumWeights64& w) const {
  return w.Pos * BetaPos - w.Neg * BetaNeg - w.Pox * BetaDiverse;
}

}  // namespace ruleset
