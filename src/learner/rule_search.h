// The rule search driver: one rule search per call of the main loop. It collects warm
// starts (earlier rules, the best cached itemset, the heuristic construction), optionally
// refines them by beam search, seeds a top-1 searcher with them and, unless only the
// heuristic is wanted, runs the exact branch-and-bound search. RecordRule turns the winner
// into a Rule; the log functions print the learner's progress lines.
//
// Runs on the learner's thread; the searches it starts join their threads before returning.
// It writes the learner's itemset cache.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "lattice/candidate.h"
#include "lattice/conditional_dataset.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/incremental_gain.h"

namespace learner {

template <lattice::Edition E>
struct SearchOutcome {
  std::vector<lattice::CandidatePtr<E>> candidates;  // best first; empty when nothing was found
  std::chrono::nanoseconds elapsed{0};
};

// One rule search over dataset for obj, seeded with warms (itemsets of feature ids).
template <lattice::Edition E>
SearchOutcome<E> SearchRule(SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,
                            const std::shared_ptr<objective::IncrementalGainObjective<E>>& obj,
                            const std::vector<std::vector<int>>& warms);

// The rule of a candidate: its itemset ascending (the candidate keeps its own order) and the
// coverage of the candidate's node.
template <lattice::Edition E>
model::RulePtr RecordRule(const lattice::Candidate<E>& candidate);

// The statistics of a candidate's objective (zeros when it has none).
template <lattice::Edition E>
const objective::RuleStatistics<E>& StatsOf(const lattice::Candidate<E>& candidate);

// Progress lines. niter < 0 prints as "-".
void LogNotFound(std::string_view prefix, int iter, int niter, std::chrono::nanoseconds elapsed);
template <lattice::Edition E>
void LogNoImprovement(std::string_view prefix, int iter, int niter,
                      std::chrono::nanoseconds elapsed, const lattice::Candidate<E>& top);
// Prints the candidate's statistics or the new rule's weights, as the objective says
// (E::kLogsSearchStatistics), then the rule set's weights.
template <lattice::Edition E>
void LogFound(std::string_view prefix, int iter, int niter, std::chrono::nanoseconds elapsed,
              const lattice::Candidate<E>& top, const objective::RuleStatistics<E>& stats,
              const model::RuleSet& ruleset, const model::Rule& rule);
void LogRemove(std::string_view prefix, int iter, int niter, std::chrono::nanoseconds elapsed,
               const model::Rule& removed);
template <lattice::Edition E>
void LogReplace(std::string_view prefix, int iter, int niter, std::chrono::nanoseconds elapsed,
                const model::Rule& old, const lattice::Candidate<E>& top,
                const objective::RuleStatistics<E>& stats, const model::RuleSet& ruleset,
                const model::Rule& rule);

}  // namespace learner
