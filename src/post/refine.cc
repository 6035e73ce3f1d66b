#include "post/refine.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/bitmap.h"
#include "base/log.h"
#include "base/parallel.h"
#include "base/text.h"
#include "learner/main_loop.h"
#include "learner/sampling.h"

namespace ruleset {

namespace {

// Samples itemsets aimed at the positives the rule set still leaves uncovered, so that the
// pool of the next PostImprove can close the gap.
template <lattice::Edition E>
void WarmCacheOnUncovered(SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,
                          const ObjParams<E>& params, const RuleSet& ruleset) {
  if (!learner.cache_warming) return;
  const base::Bitmap uncovered = AndNot(*dataset->parts().pos, ruleset.pos_bits);
  if (uncovered.IsEmpty()) return;
  FillCache(learner, dataset, params, uncovered, std::max(learner.parallelism, 16));
}

}  // namespace

template <lattice::Edition E>
std::vector<PostTask<E>> PostTasks(const SubmodularLearner& learner) {
  std::vector<PostTask<E>> tasks = {{"PostDG", PostDG<E>},
                                    {"PostCSG", PostCSG<E>},
                                    {"PostGreedyRatio", PostGR<E>},
                                    {"PostSG", PostSG<E>}};
  if (!learner.allow_random) return tasks;
  const int r = std::max(learner.parallelism - 4, 16) / 2;
  for (const PostTask<E>& random :
       {PostTask<E>{"PostUDG", PostUDG<E>}, PostTask<E>{"PostUSM", PostUSM<E>},
        PostTask<E>{"PostRG", PostRG<E>}}) {
    tasks.insert(tasks.end(), r, random);
  }
  return tasks;
}

template <lattice::Edition E>
PostResult PostImprove(const SubmodularLearner& learner, const RuleSet& set,
                       const lattice::DatasetPtr<E>& dataset, const ObjParams<E>& params) {
  const std::vector<PostTask<E>> tasks = PostTasks<E>(learner);
  std::vector<RuleSet> found =
      base::ParallelMap(static_cast<int>(tasks.size()), learner.parallelism,
                        [&](int i) { return tasks[i].fn(learner, set, dataset, params); });

  PostResult best{std::nullopt, "", -std::numeric_limits<double>::infinity()};
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (found[i].size() > learner.max_num_rules) continue;
    const double v = params.EvalRuleSet(found[i]);
    if (v > best.value) best = {std::move(found[i]), tasks[i].name, v};
  }

  base::Logf("---> [PostImprove] obj={} src={}\n", base::FourDecimal(best.value), best.src);
  return best;
}

template <lattice::Edition E>
absl::StatusOr<RuleSet> PostRefine(SubmodularLearner& learner,
                                   const lattice::DatasetPtr<E>& dataset,
                                   const ObjParams<E>& params, RuleSet ruleset, double objval) {
  for (int k = 0; k < learner.local_search_max_iter && !BudgetSpent(learner, "PostRefine"); ++k) {
    WarmCacheOnUncovered(learner, dataset, params, ruleset);
    PostResult found = PostImprove(learner, ruleset, dataset, params);
    if (!(found.value > objval)) break;
    base::Logf("---> [Post] Found better ruleset: obj={} src={}\n", base::FourDecimal(found.value),
               found.src);
    RuleSet& polished = *found.set;
    if (absl::Status s = Greedy(learner, dataset, params, polished); !s.ok()) return s;
    if (!learner.local_search_off) {
      if (absl::Status s = LocalSearch(learner, dataset, params, polished); !s.ok()) return s;
    }
    ruleset = std::move(polished);
    // Polishing changes the value; a later pass must beat the polished set, not the
    // set before polishing.
    objval = params.EvalRuleSet(ruleset);
  }
  base::Logf(base::LogLevel::kStage, "---> [PostEnd] obj={}\n",
             base::FourDecimal(params.EvalRuleSet(ruleset)));
  return ruleset;
}

#define INSTANTIATE(E)                                                                  \
  template std::vector<PostTask<E>> PostTasks(const SubmodularLearner& learner);        \
  template PostResult PostImprove(const SubmodularLearner& learner, const RuleSet& set, \
                                  const lattice::DatasetPtr<E>& dataset,                \
                                  const ObjParams<E>& params);                          \
  template absl::StatusOr<RuleSet> PostRefine(                                          \
      SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,                \
      const ObjParams<E>& params, RuleSet ruleset, double objval);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace ruleset
