/*
 * Repeatedly rebuilds the rule set from cached itemsets and keeps a rebuild only when it scores
 * above the set in hand. RefineRuleSet drives the passes: each may first put more itemsets into
 * the cache, then hands the cache to ImproveByReselection, whose winner is polished and becomes
 * the baseline of the next pass. The shared state is the learner, with its settings, random
 * generator and cache. Warming has to come before reselection in a pass, because the parallel
 * tasks read the cache and nothing may write it while they run.
 */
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

namespace post {

namespace {

// Samples itemsets aimed at the positives the rule set still leaves uncovered, so that the
// pool of the next ImproveByReselection can close the gap.
template <lattice::Edition E>
void WarmCacheOnUncovered(learner::SubmodularLearner& learner,
                          const lattice::DatasetPtr<E>& dataset,
                          const objective::ObjectiveParams<E>& params,
                          const model::RuleSet& ruleset) {
  // Both early returns leave the cache as it is, so the pass then reselects from what earlier
  // searches cached.
  if (!learner.settings.cache_warming) return;
  const base::Bitmap uncovered = AndNot(*dataset->parts().pos, ruleset.pos_bits());
  if (uncovered.IsEmpty()) return;
  learner::FillCache(learner, dataset, params, uncovered,
                     std::max(learner.settings.parallelism, 16));
}

}  // namespace

std::vector<Reselection> ReselectionTasks(const learner::SubmodularLearner& learner) {
  std::vector<Reselection> tasks = {Reselection::kDistortedGreedy, Reselection::kCostScaledGreedy,
                                    Reselection::kGreedyRatio, Reselection::kTwoSetGreedy};
  // The four procedures above ignore their generator, so one run of each is enough. The random
  // ones are repeated because another generator can give another set. With parallelism 8, r =
  // max(4, 16) / 2 = 8, making 4 + 3 × 8 = 28 tasks; with 32, r = 14 and there are 46.
  if (!learner.settings.allow_random) return tasks;
  const int r = std::max(learner.settings.parallelism - 4, 16) / 2;
  for (Reselection random : {Reselection::kUnboundedDistortedGreedy, Reselection::kDoubleGreedy,
                             Reselection::kRandomGreedy}) {
    tasks.insert(tasks.end(), r, random);
  }
  return tasks;
}

template <lattice::Edition E>
ReselectionResult ImproveByReselection(learner::SubmodularLearner& learner,
                                       const model::RuleSet& set,
                                       const lattice::DatasetPtr<E>& dataset,
                                       const objective::ObjectiveParams<E>& params) {
  const std::vector<Reselection> tasks = ReselectionTasks(learner);
  // Each task draws from a generator of its own, so that the draws do not depend on which
  // thread runs which task.
  const int n = static_cast<int>(tasks.size());
  std::vector<base::Random> draws = learner.random.Split(n);
  // Slot i of tasks, draws and found belongs to the same task, which lets the scan below run in
  // queue order whatever order the threads finish in.
  std::vector<model::RuleSet> found = base::ParallelMap(n, learner.settings.parallelism, [&](int i) {
    return ReselectionFunction<E>(tasks[i])(learner, set, dataset, params, draws[i]);
  });

  ReselectionResult best{std::nullopt, "", -std::numeric_limits<double>::infinity()};
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (found[i].size() > learner.settings.max_num_rules) continue;
    const double v = params.EvalRuleSet(found[i]);
    // The strict comparison keeps the earliest task on a tie, so a deterministic procedure wins
    // over an equally good random one. The set is moved out of found, which is not read at that
    // index again.
    if (v > best.value) best = {std::move(found[i]), ReselectionName(tasks[i]), v};
  }

  base::Logf("---> [PostImprove] obj={} src={}\n", base::FourDecimal(best.value), best.src);
  return best;
}

template <lattice::Edition E>
absl::StatusOr<model::RuleSet> RefineRuleSet(learner::SubmodularLearner& learner,
                                             const lattice::DatasetPtr<E>& dataset,
                                             const objective::ObjectiveParams<E>& params,
                                             model::RuleSet ruleset, double objval) {
  for (int k = 0;
       k < learner.settings.local_search_max_iter && !learner::BudgetSpent(learner, "PostRefine");
       ++k) {
    WarmCacheOnUncovered(learner, dataset, params, ruleset);
    ReselectionResult found = ImproveByReselection(learner, ruleset, dataset, params);
    // Without a set the value is −∞, which is greater than nothing, so the loop ends here and
    // found.set holds a value whenever the code below dereferences it.
    if (!(found.value > objval)) break;
    base::Logf("---> [Post] Found better ruleset: obj={} src={}\n", base::FourDecimal(found.value),
               found.src);
    model::RuleSet& polished = *found.set;
    // polished refers to the set inside found, so both searches edit it in place. ruleset is
    // replaced only once they have succeeded; a failure returns the status and no rule set.
    if (absl::Status s = Greedy(learner, dataset, params, polished); !s.ok()) return s;
    if (!learner.settings.local_search_off) {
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

// The template bodies are visible only in this source file, so each edition has to be instantiated
// here for callers elsewhere to link.
#define INSTANTIATE(E)                                                                     \
  template ReselectionResult ImproveByReselection(                                         \
      learner::SubmodularLearner& learner, const model::RuleSet& set,                      \
      const lattice::DatasetPtr<E>& dataset, const objective::ObjectiveParams<E>& params); \
  template absl::StatusOr<model::RuleSet> RefineRuleSet(                                   \
      learner::SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,          \
      const objective::ObjectiveParams<E>& params, model::RuleSet ruleset, double objval);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace post
