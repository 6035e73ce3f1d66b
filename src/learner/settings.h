// SubmodularLearner: the learner's settings (LearnerSettings), which steer every stage of
// learning and stay fixed while it runs, and the run's own state: its deadline, its
// interruption and the itemset cache that lives as long as the learner. The learner's
// operations are free functions that take it (Fit, SearchRule, ConstructRule, ...), each in
// the file of its stage.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "base/random.h"
#include "heuristic/construction.h"
#include "lattice/search_executors.h"
#include "learner/itemset_cache.h"

namespace learner {

// What a learning is asked to do. Made before the learning starts and only read while it
// runs.
struct LearnerSettings {
  int max_num_rules = 0;
  int max_rule_length = 0;
  double factor_g = 0;  // -fac, which SuggestParams hands to the objective (read by F1 only)
  // -complex, which SuggestParams hands to an objective whose other weights come from the
  // data (those whose weights are the options read it from them).
  double beta_complex = 0;
  bool local_search_off = false;
  int local_search_max_iter = 0;
  // The walk of the exact search.
  lattice::Walk walk = lattice::Walk::kDepthFirst;
  std::chrono::nanoseconds time_limit{0};  // of each rule search
  int parallelism = 1;                     // at least 1
  bool pre_heuristic = false;              // the heuristic construction warms each exact search
  bool only_heuristic = false;
  bool exact_in_heuristic = false;
  int exact_max_size = 0;
  bool allow_random = false;
  bool cache_warming = false;
  int beam_width = 0;  // of a beam walk
  bool pruned_search = false;
  int pruning_degree = 0;
};

// One learning: its settings and the state it keeps while it runs.
struct SubmodularLearner {
  LearnerSettings settings;
  // When the whole run must end (-budget): the learner keeps the rules it has and skips or
  // cuts what is left. No limit by default.
  std::chrono::steady_clock::time_point run_deadline = std::chrono::steady_clock::time_point::max();
  // Set by another thread to end the run as a passed deadline does (a Ctrl-C in Python);
  // null: never. Must outlive the learner.
  const std::atomic<bool>* interrupt = nullptr;
  bool budget_logged = false;  // the log has said that the run's deadline passed
  ItemsetCache itemset_cache;
  // What the randomised procedures draw from: the learning's own, seeded by its owner.
  base::Random random;
};

// A learner with the default settings for a budget of nrules rules. The F1 edition also
// takes the factor stored in factor_g; the coverage edition ignores it.
SubmodularLearner MakeSubmodularLearner(int nrules, double factor = 0);

// The settings of the learner's searches and of its heuristic construction, for a search
// that starts now: it may take the time limit, but no more than what is left of the run.
lattice::SearchSettings SearchSettingsOf(const SubmodularLearner& learner);
// The heuristic draws from the learner's generator.
heuristic::HeuristicSettings HeuristicSettingsOf(SubmodularLearner& learner);

// Whether the run was interrupted.
bool Interrupted(const SubmodularLearner& learner);

// True once the run's deadline has passed or the run was interrupted. The first time the
// deadline is found passed, the log says so and names the stage that stops (e.g.
// "DistortedGreedy").
// Called by the thread that runs the learner's loops only.
bool BudgetSpent(SubmodularLearner& learner, std::string_view stage);

}  // namespace learner
