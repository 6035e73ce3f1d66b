#include "objective/params.h"

#include <algorithm>
#include <cmath>

#include "model/rule_set.h"

namespace ruleset {

template <lattice::Edition E>
double ObjParams<E>::EvalAt(const lattice::Dataset<E>& dataset, const lattice::Parts<E>& parts,
                            double complexity) const {
  auto w = [&](const base::BitmapPtr& bits) { return dataset.WeightOfBits(*bits); };
  if constexpr (lattice::IsF1<E>) {
    const double pos = w(parts.pos), pox = w(parts.pox);
    return beta_pos * (std::log(std::max(pos, 0.1)) - std::log(std::max(pox, 0.1))) -
           (std::log(w(parts.neg) + pos + this->data_pos) -
            std::log(w(parts.nex) + pox + this->data_pos));
  } else {
    return w(parts.pos) * beta_pos - w(parts.neg) * beta_neg - w(parts.pox) * beta_diverse -
           complexity * beta_complex;
  }
}

template <lattice::Edition E>
double ObjParams<E>::EvalRuleSet(const RuleSet& set) const {
  if constexpr (lattice::IsF1<E>) {
    return std::log(set.pos_weight) - std::log(this->data_pos + (set.neg_weight + set.pos_weight));
  } else {
    double v = (beta_pos + beta_diverse) * set.pos_weight;
    for (const RulePtr& rule : set.rules) {
      v = v - rule->pos_weight * beta_diverse - rule->neg_weight * beta_neg -
          rule->Complexity() * beta_complex;
    }
    return v;
  }
}

template struct ObjParams<lattice::Coverage>;
template struct ObjParams<lattice::F1>;

}  // namespace ruleset
