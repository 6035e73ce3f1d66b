// The learner the tests of the learner's stages start from: the settings they were written
// against (rules of up to 8 items, 5 s a search, every CPU, the heuristic alternating with
// exact subset searches of up to 8 items), not those of any program, which
// tuning::LearnerFrom builds.
#pragma once

#include <chrono>

#include "base/parallel.h"
#include "learner/settings.h"

namespace learner::learnertest {

// A learner for a budget of nrules rules; factor is F1's -fac.
inline SubmodularLearner TestLearner(int nrules, double factor = 0) {
  return MakeSubmodularLearner({.max_num_rules = nrules,
                                .max_rule_length = 8,
                                .factor_g = factor,
                                .local_search_max_iter = 2 * nrules,
                                .time_limit = std::chrono::seconds(5),
                                .parallelism = base::LogicalCpus(),
                                .exact_in_heuristic = true,
                                .exact_max_size = 8,
                                .beam_width = 64});
}

}  // namespace learner::learnertest
