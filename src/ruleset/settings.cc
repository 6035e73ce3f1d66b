/*
 * Builds a learner with preset settings, some scaled by the rule count.
 */
#include "ruleset/settings.h"

#include <thread>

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
  l.Parallelism = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when the count is unknown.
  if (l.Parallelism < 1) l.Parallelism = 1;
  // A negative nrules would wrap to a huge size_t; 3 reserves 48.
  l.itemsetCache.reserve(16 * static_cast<size_t>(nrules > 0 ? nrules : 0));
  return l;
}

}  // namespace ruleset
