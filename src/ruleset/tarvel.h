// Heuristic rule construction: one good itemset built on the difference-of-submodular
// objective without walking the whole lattice. Alternates gradient improvement of the
// current itemset with, when ExactInHeuristic is set, an exact search over a small pool of
// at most 16 items ordered by a greedy cost-benefit ratio, until the itemset stops changing.
#pragma once

#include <vector>

#include "lattice/dataset.h"
#include "ruleset/obj.h"
#include "ruleset/settings.h"

namespace ruleset {

// A list holding exactly one itemset: the feature ids of the built rule, ascending.
// warms are itemsets (feature ids) to seed the first exact search with. factor is the F1
// edition's addition to g in GreedyRatioExtend; the coverage edition ignores it.
// Stops the program with status 2 when params.BetaComplex <= 0.
std::vector<std::vector<int>> Tarvel(const SubmodularLearner& learner,
                                     const lattice::DatasetPtr& dataset, const ObjParams& params,
                                     std::vector<std::vector<int>> warms, double factor = 0);

}  // namespace ruleset
