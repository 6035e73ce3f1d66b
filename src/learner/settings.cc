#include "learner/settings.h"

#include <algorithm>

#include "base/parallel.h"

namespace ruleset {

SubmodularLearner NewSubmodularLearner(int nrules, double factor) {
  SubmodularLearner l;
  l.max_num_rules = nrules;
  l.max_rule_length = 8;
  l.factor_g = factor;
  l.walker_type = 0;
  l.time_limit = std::chrono::seconds(5);
  l.local_search_max_iter = 2 * nrules;
  l.beam_width = 64;
  l.exact_in_heuristic = true;
  l.exact_max_size = 8;
  l.parallelism = base::LogicalCpus();
  // Sized for a typical run's cached itemsets; a huge rule budget must not size memory the
  // data can never fill.
  l.itemset_cache.reserve(16 * static_cast<size_t>(std::clamp(nrules, 0, 4096)));
  return l;
}

lattice::SearchSettings SearchSettingsOf(const SubmodularLearner& learner) {
  return {.walker_type = learner.walker_type,
          .beam_width = learner.beam_width,
          .time_limit = learner.time_limit,
          .pruned = learner.pruned_search,
          .pruning_degree = learner.pruning_degree,
          .parallelism = learner.parallelism};
}

HeuristicSettings HeuristicSettingsOf(const SubmodularLearner& learner) {
  return {.limits = {.max_length = learner.exact_max_size,
                     .parallelism = learner.parallelism,
                     .allow_random = learner.allow_random},
          .exact = learner.exact_in_heuristic,
          .search = SearchSettingsOf(learner)};
}

}  // namespace ruleset
