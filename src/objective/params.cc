/*
 * Evaluates the objective for a whole rule set or for one group of records, weighing the latter's
 * bitmaps before handing them to RuleGain.
 */
#include "objective/params.h"

#include "model/rule_set.h"

namespace objective {

template <lattice::Edition E>
double ObjectiveParams<E>::EvalRuleSet(const model::RuleSet& set) const {
  // Passed twice, as the common weights and as the edition's extra parameters.
  return E::RuleSetValue(*this, *this, set);
}

template <lattice::Edition E>
double ObjectiveParams<E>::EvalAt(const lattice::Dataset<E>& dataset,
                                  const lattice::Parts<E>& parts, double complexity) const {
  auto w = [&](const base::BitmapPtr& bits) { return dataset.WeightOfBits(*bits); };
  return RuleGain(w(parts.pos), w(parts.neg), w(parts.pox), w(parts.nex), complexity);
}

#define INSTANTIATE(E) template struct ObjectiveParams<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace objective
