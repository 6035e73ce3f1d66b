/*
 * Builds a learner with its defaults and turns its settings, at the moment a search starts, into
 * the options of the lattice search and of the heuristic. Both conversions take their time from
 * one calculation, which weighs the limit per search against the run's deadline and the interrupt
 * flag, so they must be made anew for each search. A separate check lets loops stop between
 * searches on the same deadline and flag, and logs a passed deadline once.
 */
#include "learner/settings.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "base/parallel.h"
#include "lattice/search_config.h"

namespace learner {

SubmodularLearner MakeSubmodularLearner(int nrules, double factor) {
  SubmodularLearner l;
  l.settings.max_num_rules = nrules;
  l.settings.max_rule_length = 8;
  l.settings.factor_g = factor;
  l.settings.walk = lattice::Walk::kDepthFirst;
  l.settings.time_limit = std::chrono::seconds(5);
  l.settings.local_search_max_iter = 2 * nrules;
  l.settings.beam_width = 64;
  l.settings.exact_in_heuristic = true;
  l.settings.exact_max_size = 8;
  l.settings.parallelism = base::LogicalCpus();
  // Sized for a typical run's cached itemsets; a huge rule budget must not size memory the
  // data can never fill.
  l.itemset_cache.reserve(16 * static_cast<size_t>(std::clamp(nrules, 0, 4096)));
  return l;
}

namespace {

using Clock = std::chrono::steady_clock;

// The time limit of a search starting now.
std::chrono::nanoseconds SearchTime(const SubmodularLearner& learner) {
  // An interrupted run leaves a search no time at all, whatever the deadline says.
  if (Interrupted(learner)) return std::chrono::nanoseconds(0);
  if (learner.run_deadline == Clock::time_point::max()) return learner.settings.time_limit;
  // Clamped at zero, since a passed deadline would give a negative time. With a limit of 5 s, 2 s
  // left of the run give 2 s and 9 s left give 5 s.
  const auto left = std::max(learner.run_deadline - Clock::now(), Clock::duration::zero());
  return std::min(learner.settings.time_limit,
                  std::chrono::duration_cast<std::chrono::nanoseconds>(left));
}

}  // namespace

bool Interrupted(const SubmodularLearner& learner) {
  return learner.interrupt != nullptr && learner.interrupt->load(std::memory_order_relaxed);
}

lattice::SearchSettings SearchSettingsOf(const SubmodularLearner& learner) {
  return {.walk = learner.settings.walk,
          .beam_width = learner.settings.beam_width,
          .time_limit = SearchTime(learner),
          .pruned = learner.settings.pruned_search,
          .pruning_degree = learner.settings.pruning_degree,
          .parallelism = learner.settings.parallelism,
          .interrupt = learner.interrupt};
}

heuristic::HeuristicSettings HeuristicSettingsOf(SubmodularLearner& learner) {
  // The limits point at the learner's own generator, so the returned settings must not outlive the
  // learner.
  return {.limits = {.max_length = learner.settings.exact_max_size,
                     .parallelism = learner.settings.parallelism,
                     .allow_random = learner.settings.allow_random,
                     .random = &learner.random,
                     .deadline = lattice::DeadlineAfter(SearchTime(learner)),
                     .interrupt = learner.interrupt},
          .exact = learner.settings.exact_in_heuristic,
          .search = SearchSettingsOf(learner)};
}

bool BudgetSpent(SubmodularLearner& learner, std::string_view stage) {
  if (Interrupted(learner)) return true;
  if (Clock::now() < learner.run_deadline) return false;
  // The exchange sets the flag and yields its old value, so later calls return true without
  // logging. An interruption returns earlier and leaves the flag alone.
  if (!std::exchange(learner.budget_logged, true)) {
    base::Logf(base::LogLevel::kWarning,
               "Run budget reached in {}: the rules found so far are kept, the rest of the "
               "learning and of the refinement is skipped.\n",
               stage);
  }
  return true;
}

}  // namespace learner
