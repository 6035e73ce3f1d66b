#include "objective/params.h"

#include <algorithm>
#include <cmath>

#include "lattice/current_edition.h"
#include "model/rule_set.h"

namespace ruleset {

double ObjParams::EvalAt(const lattice::Dataset<CurrentEdition>& dataset, const lattice::Parts<CurrentEdition>& parts,
                         double complexity) const {
  auto w = [&](const base::BitmapPtr& bits) { return dataset.WeightOfBits(*bits); };
  if constexpr (base::kF1) {
    const double pos = w(parts.pos), pox = w(parts.pox);
    return beta_pos * (std::log(std::max(pos, 0.1)) - std::log(std::max(pox, 0.1))) -
           (std::log(w(parts.neg) + pos + data_pos) - std::log(w(parts.nex) + pox + data_pos));
  } else {
    return w(parts.pos) * beta_pos - w(parts.neg) * beta_neg - w(parts.pox) * beta_diverse -
           complexity * beta_complex;
  }
}

double ObjParams::EvalRuleSet(const RuleSet& set) const {
  if constexpr (base::kF1) {
    return std::log(set.pos_weight) - std::log(data_pos + (set.neg_weight + set.pos_weight));
  } else {
    double v = (beta_pos + beta_diverse) * set.pos_weight;
    for (const RulePtr& rule : set.rules) {
      v = v - rule->pos_weight * beta_diverse - rule->neg_weight * beta_neg -
          rule->Complexity() * beta_complex;
    }
    return v;
  }
}

double ObjParams::CombineWeights(const lattice::SumWeights64<CurrentEdition>& w) const {
  return w.pos * beta_pos - w.neg * beta_neg - w.pox * beta_diverse;
}

}  // namespace ruleset
