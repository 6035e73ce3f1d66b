// The learner's main loop: distorted greedy, greedy and local search grow a rule set of
// up to MaxNumRules rules, one rule search at a time (see rule_search.h).
//
// Runs on the caller's thread; every rule search returns only after the threads it started
// have ended, so the rule set, the root dataset and the objectives are never written by two
// threads at once. The learner's itemset cache is written here.
#pragma once

#include <absl/status/status.h>
#include <absl/status/statusor.h>

#include <memory>

#include "lattice/conditional_dataset.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/params.h"

namespace ruleset {

template <lattice::Edition E>
class IncrementalGainObjective;

// Default parameters for positive records weighing posWeight in all and negative ones
// weighing negWeight (the record counts when every record weighs 1): a weighted table then
// gets the parameters of its rows repeated as often as they weigh.
template <lattice::Edition E>
ObjParams<E> SuggestParams(const SubmodularLearner& learner, double posWeight, double negWeight);

// A fresh objective with zero statistics, the given parameters and MaxDepth = MaxRuleLength.
template <lattice::Edition E>
std::shared_ptr<IncrementalGainObjective<E>> NewIncGainObjective(const SubmodularLearner& learner,
                                                                 const ObjParams<E>& params);

// Each fails only when a rule search does (see SearchRule); the rule set is then left as the
// failed search found it.
//
// K rounds with the positive reward scaled down early on; returns a new rule set.
template <lattice::Edition E>
absl::StatusOr<RuleSet> DistortedGreedy(SubmodularLearner& learner,
                                        const lattice::DatasetPtr<E>& root,
                                        const ObjParams<E>& params);
// Fills ruleset up to K rules while the best rule still gains.
template <lattice::Edition E>
absl::Status Greedy(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,
                    const ObjParams<E>& params, RuleSet& ruleset);
// Revisits every rule, weakest first, replacing or deleting it when a better rule exists.
template <lattice::Edition E>
absl::Status LocalSearch(SubmodularLearner& learner, const lattice::DatasetPtr<E>& root,
                         const ObjParams<E>& params, RuleSet& ruleset);
// Reorders the rules by marginal gain, descending when desc.
template <lattice::Edition E>
void SortRulesByGain(RuleSet& set, const ObjParams<E>& params, bool desc);

}  // namespace ruleset
