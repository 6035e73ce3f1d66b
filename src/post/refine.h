// Post refinement: after the main loop, re-select rules from the pool of every itemset the
// learner has cached, by the reselection procedures of procedures.h run side by side,
// keep the best result when it beats the current rule set, polish it with the learner's
// greedy and local-search passes, and repeat while that improves the objective.
//
// Runs on the learner's thread. PostImprove starts its worker threads and joins them all
// before it returns; while they run, the itemset cache is only read. PostRefine writes the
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

namespace ruleset {

// One unit of work of PostImprove: a reselection procedure and the name it is logged by.
template <lattice::Edition E>
struct PostTask {
  std::string name;
  PostProcedure<E> fn;
};

// The tasks of one PostImprove call in the order they are queued: PostDG, PostCSG,
// PostGreedyRatio, PostSG, then, when AllowRandom is set, r times each PostUDG, PostUSM and
// PostRG, with r = max(Parallelism − 4, 16) / 2.
template <lattice::Edition E>
std::vector<PostTask<E>> PostTasks(const SubmodularLearner& learner);

struct PostResult {
  // The first result of highest value; none when no result within the budget is worth
  // more than −∞.
  std::optional<RuleSet> set;
  std::string src;  // the name of the task that produced set
  double value;     // its objective value; −∞ when there is no set
};

// Runs every task of PostTasks on Parallelism threads and returns the best result. Results
// holding more than MaxNumRules rules are passed over: the learner never keeps more.
template <lattice::Edition E>
PostResult PostImprove(const SubmodularLearner& learner, const RuleSet& set,
                       const lattice::DatasetPtr<E>& dataset, const ObjParams<E>& params);

// Up to LocalSearchMaxIter passes of: optional cache warming from the positives the rule set
// leaves uncovered, PostImprove, and, when its result beats objval (the current set's
// value), adopting that result after Greedy and LocalSearch have polished it. Returns the
// final rule set (ruleset itself when no pass improved), or the failure of a polishing
// search.
template <lattice::Edition E>
absl::StatusOr<RuleSet> PostRefine(SubmodularLearner& learner,
                                   const lattice::DatasetPtr<E>& dataset,
                                   const ObjParams<E>& params, RuleSet ruleset, double objval);

}  // namespace ruleset
