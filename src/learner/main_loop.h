// The learner's main loop: distorted greedy, greedy and local search grow a rule set of
// up to max_num_rules rules, one rule search at a time (see rule_search.h).
//
// Runs on the caller's thread; every rule search returns only after the threads it started
// have ended, so the rule set, the root dataset and the objectives are never written by two
// threads at once. The learner's itemset cache is written here.
#pragma once

#include <memory>

#include "base/bitmap.h"
#include "lattice/conditional_dataset.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/params.h"

namespace objective {
template <lattice::Edition E>
class IncrementalGainObjective;
}  // namespace objective

namespace learner {

// Default parameters for positive records weighing posWeight in all and negative ones
// weighing negWeight (the record counts when every record weighs 1): a weighted table then
// gets the parameters of its rows repeated as often as they weigh.
template <lattice::Edition E>
objective::ObjectiveParams<E> SuggestParams(const SubmodularLearner& learner, double pos_weight,
                                            double neg_weight);

// A fresh objective with zero statistics, the given parameters and MaxDepth = max_rule_length.
template <lattice::Edition E>
std::shared_ptr<objective::IncrementalGainObjective<E>> MakeIncrementalGainObjective(
    const SubmodularLearner& learner, const objective::ObjectiveParams<E>& params);

// The root with the given covered records moved to the excluded classes, conditioned so
// that its children are ordered by obj's child score; both steps go over every record of
// every feature, on the learner's threads.
template <lattice::Edition E>
lattice::DatasetPtr<E> Remaining(const SubmodularLearner& learner,
                                 const lattice::DatasetPtr<E>& root, const base::Bitmap& pos,
                                 const base::Bitmap& neg,
                                 const objective::IncrementalGainObjective<E>& obj);

// The parameters of the distorted greedy round with the given scale (beta_pos scaled).
template <lattice::Edition E>
objective::ObjectiveParams<E> Distorted(const objective::ObjectiveParams<E>& params, double scale);

// K rounds with the positive reward scaled down early on; returns a new rule set.
template <lattice::Edition E>
model::RuleSet DistortedGreedy(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,
                               const objective::ObjectiveParams<E>& params);
// Fills ruleset up to K rules while the best rule still gains.
template <lattice::Edition E>
void Greedy(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,
            const objective::ObjectiveParams<E>& params, model::RuleSet& ruleset);
// Revisits every rule, weakest first, replacing or deleting it when a better rule exists.
template <lattice::Edition E>
void LocalSearch(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,
                 const objective::ObjectiveParams<E>& params, model::RuleSet& ruleset);
// Reorders the rules by marginal gain, descending when desc.
template <lattice::Edition E>
void SortRulesByGain(model::RuleSet& set, const objective::ObjectiveParams<E>& params, bool desc);

}  // namespace learner
