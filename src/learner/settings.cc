#include "learner/settings.h"

#include <algorithm>

#include "base/parallel.h"

namespace ruleset {

SubmodularLearner NewSubmodularLearner(int nrules, double factor) {
  SubmodularLearner l;
  l.MaxNumRules = nrules;
  l.MaxRuleLength = 8;
  l.factor_g = factor;
  l.WalkerType = 0;
  l.TimeLimit = std::chrono::seconds(5);
  l.LocalSearchMaxIter = 2 * nrules;
  l.BeamWidth = 64;
  l.ExactInHeuristic = true;
  l.ExactMaxSize = 8;
  l.Parallelism = base::LogicalCpus();
  // Sized for a typical run's cached itemsets; a huge rule budget must not size memory the
  // data can never fill.
  l.itemsetCache.reserve(16 * static_cast<size_t>(std::clamp(nrules, 0, 4096)));
  return l;
}

lattice::SearchSettings SearchSettingsOf(const SubmodularLearner& learner) {
  return {.walker_type = learner.WalkerType,
          .beam_width = learner.BeamWidth,
          .time_limit = learner.TimeLimit,
          .pruned = learner.PrunedSearch,
          .pruning_degree = learner.PruningDegree,
          .parallelism = learner.Parallelism};
}

HeuristicSettings HeuristicSettingsOf(const SubmodularLearner& learner) {
  return {.limits = {.max_length = learner.ExactMaxSize,
                     .parallelism = learner.Parallelism,
                     .allow_random = learner.AllowRandom},
          .exact = learner.ExactInHeuristic,
          .search = SearchSettingsOf(learner)};
}

}  // namespace ruleset
