// SubmodularLearner: the learner's settings, which steer every stage of learning, and the
// itemset cache that lives as long as the learner. The learner's operations are free
// functions that take it (Fit, SearchRule, ConstructRule, ...), each in the file of its stage.
#pragma once

#include <chrono>
#include <string>

#include "heuristic/construction.h"
#include "lattice/search_executors.h"
#include "learner/itemset_cache.h"

namespace ruleset {

struct SubmodularLearner {
  int MaxNumRules = 0;
  int MaxRuleLength = 0;
  double factor_g = 0;  // F1 edition only: factor added to g in GreedyRatioExtend
  bool LocalSearchOff = false;
  int LocalSearchMaxIter = 0;
  int WalkerType = 0;  // 0 depth-first, 1 breadth-first, 2 best-first, 3 beam
  std::chrono::nanoseconds TimeLimit{0};
  int Parallelism = 1;
  bool PreHeuristic = false;
  bool OnlyHeuristic = false;
  bool ExactInHeuristic = false;
  int ExactMaxSize = 0;
  bool AllowRandom = false;
  bool CacheWarming = false;
  bool PreBeam = false;
  bool PostBeam = false;
  int BeamWidth = 0;
  bool PrunedSearch = false;
  int PruningDegree = 0;
  bool Verbose = false;
  ItemsetCache itemsetCache;
};

// A learner with the default settings for a budget of nrules rules. The F1 edition also
// takes the factor stored in factor_g; the coverage edition ignores it.
SubmodularLearner NewSubmodularLearner(int nrules, double factor = 0);

// The settings of the learner's searches and of its heuristic construction.
lattice::SearchSettings SearchSettingsOf(const SubmodularLearner& learner);
HeuristicSettings HeuristicSettingsOf(const SubmodularLearner& learner);

}  // namespace ruleset
