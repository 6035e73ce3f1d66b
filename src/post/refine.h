// Post refinement: after the main loop, re-select rules from the pool of every itemset the
// learner has cached, by the reselection procedures of procedures.h run side by side,
// keep the best result when it beats the current rule set, polish it with the learner's
// greedy and local-search passes, and repeat while that improves the objective.
//
// Runs on the learner's thread. ImproveByReselection starts its worker threads and joins them all
// before it returns; while they run, the itemset cache is only read. RefineRuleSet writes the
// cache (sampled warming, the polishing searches) only between such calls.
#pragma once

#include <absl/status/statusor.h>

#include <optional>
#include <string>
#include <vector>

#include "lattice/conditional_dataset.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/params.h"
#include "post/procedures.h"
#include "post/reselection.h"

namespace post {

// The tasks of one ImproveByReselection call in the order they are queued, one procedure
// each: distorted greedy, cost-scaled greedy, greedy ratio, two-set greedy, then, when
// allow_random is set, r times each unbounded distorted greedy, double greedy and random
// greedy, with r = max(Parallelism − 4, 16) / 2.
std::vector<Reselection> ReselectionTasks(const learner::SubmodularLearner& learner);

struct ReselectionResult {
  // The first result of highest value; none when no result within the budget is worth
  // more than −∞.
  std::optional<model::RuleSet> set;
  std::string src;  // the name of the task that produced set
  double value;     // its objective value; −∞ when there is no set
};

// Runs every task of ReselectionTasks on Parallelism threads, each drawing from a generator
// split off the learner's, and returns the best result. Results
// holding more than max_num_rules rules are passed over: the learner never keeps more.
template <lattice::Edition E>
ReselectionResult ImproveByReselection(learner::SubmodularLearner& learner,
                                       const model::RuleSet& set,
                                       const lattice::DatasetPtr<E>& dataset,
                                       const objective::ObjectiveParams<E>& params);

// Up to local_search_max_iter passes of: optional cache warming from the positives the rule set
// leaves uncovered, ImproveByReselection, and, when its result beats objval (the current set's
// value), adopting that result after Greedy and LocalSearch have polished it. Returns the
// final rule set (ruleset itself when no pass improved), or the failure of a polishing
// search.
template <lattice::Edition E>
absl::StatusOr<model::RuleSet> RefineRuleSet(learner::SubmodularLearner& learner,
                                             const lattice::DatasetPtr<E>& dataset,
                                             const objective::ObjectiveParams<E>& params,
                                             model::RuleSet ruleset, double objval);

}  // namespace post
