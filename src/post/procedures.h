// Rule-pool reselection: seven ways of building a rule set from scratch out of the pool of
// rules made from the learner's itemset cache. Seen as a function of which pool rules it
// holds, the coverage edition's objective is a submodular coverage term minus a modular
// cost, and each procedure is one classical scheme for maximising such a function; the F1
// edition runs the same schemes on its log-F1 value.
//
// Every procedure builds its own pool and its own rule sets and only reads the learner's
// cache, the dataset and the parameters, so any number of them may run at once while
// nobody writes the cache. The random ones draw from the generator they are given, each
// its own, which the others ignore.
//
// The current rule set is part of the common signature but read by none of them.
// ReselectByUnboundedDistortedGreedy, ReselectByDoubleGreedy, ReselectByCostScaledGreedy and
// ReselectByGreedyRatio have no size bound and ReselectByTwoSetGreedy may fill one set with up to
// 2 × max_num_rules rules, so the caller enforces the rule budget.
#pragma once

#include <vector>

#include "base/random.h"
#include "lattice/conditional_dataset.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/params.h"

namespace post {

// One rule per cached itemset whose features are all candidates of the dataset and whose
// cover there holds a positive record, in the cache's walk order (not fixed). The F1
// edition's rules carry the records covered by the itemset alone (Poz, Nez).
template <lattice::Edition E>
std::vector<model::RulePtr> CachedRules(const learner::SubmodularLearner& learner,
                                        const lattice::Dataset<E>& dataset);

template <lattice::Edition E>
using ReselectionProcedure = model::RuleSet (*)(const learner::SubmodularLearner& learner,
                                                const model::RuleSet& current,
                                                const lattice::DatasetPtr<E>& dataset,
                                                const objective::ObjectiveParams<E>& params,
                                                base::Random& random);

// Distorted greedy with max_num_rules steps: step i of k adds the first rule with the largest
// gain under a coverage reward scaled by (1 − 1/k)^(k − i − 1), when that gain is positive.
template <lattice::Edition E>
model::RuleSet ReselectByDistortedGreedy(const learner::SubmodularLearner& learner,
                                         const model::RuleSet& current,
                                         const lattice::DatasetPtr<E>& dataset,
                                         const objective::ObjectiveParams<E>& params,
                                         base::Random& random);

// Random greedy with at most max_num_rules steps: each step adds a rule drawn uniformly among
// the (at most max_num_rules) best with a positive gain; stops when none is positive.
template <lattice::Edition E>
model::RuleSet ReselectByRandomGreedy(const learner::SubmodularLearner& learner,
                                      const model::RuleSet& current,
                                      const lattice::DatasetPtr<E>& dataset,
                                      const objective::ObjectiveParams<E>& params,
                                      base::Random& random);

// Distorted greedy over a random order of the whole pool, without a size limit.
template <lattice::Edition E>
model::RuleSet ReselectByUnboundedDistortedGreedy(const learner::SubmodularLearner& learner,
                                                  const model::RuleSet& current,
                                                  const lattice::DatasetPtr<E>& dataset,
                                                  const objective::ObjectiveParams<E>& params,
                                                  base::Random& random);

// Randomized double greedy over a random order of the whole pool: each rule is added with
// probability a⁺ / (a⁺ + b⁺), a being its gain on what was added so far and b the gain of
// dropping it from everything not yet rejected (surely when both are 0).
template <lattice::Edition E>
model::RuleSet ReselectByDoubleGreedy(const learner::SubmodularLearner& learner,
                                      const model::RuleSet& current,
                                      const lattice::DatasetPtr<E>& dataset,
                                      const objective::ObjectiveParams<E>& params,
                                      base::Random& random);

// Lazy greedy on the coverage gain less twice the rule's cost, while that score is positive.
template <lattice::Edition E>
model::RuleSet ReselectByCostScaledGreedy(const learner::SubmodularLearner& learner,
                                          const model::RuleSet& current,
                                          const lattice::DatasetPtr<E>& dataset,
                                          const objective::ObjectiveParams<E>& params,
                                          base::Random& random);

// Lazy greedy on the ratio of coverage gain to cost while it is positive; returns the
// prefix of the chosen rules with the highest objective value.
template <lattice::Edition E>
model::RuleSet ReselectByGreedyRatio(const learner::SubmodularLearner& learner,
                                     const model::RuleSet& current,
                                     const lattice::DatasetPtr<E>& dataset,
                                     const objective::ObjectiveParams<E>& params,
                                     base::Random& random);

// Greedy over two disjoint rule sets, at most 2 × max_num_rules rules over both; returns the
// better of the two (the first on a tie).
template <lattice::Edition E>
model::RuleSet ReselectByTwoSetGreedy(const learner::SubmodularLearner& learner,
                                      const model::RuleSet& current,
                                      const lattice::DatasetPtr<E>& dataset,
                                      const objective::ObjectiveParams<E>& params,
                                      base::Random& random);

}  // namespace post
