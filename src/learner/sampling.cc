#include "learner/sampling.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/log.h"
#include "base/parallel.h"
#include "base/random.h"
#include "heuristic/improvement.h"
#include "lattice/itemset.h"
#include "learner/itemset_cache.h"

namespace learner {

namespace {

// The ascending dataset indices of the candidate features that record rec carries.
template <lattice::Edition E>
std::vector<int> FeaturesOfRecord(const lattice::Dataset<E>& dataset, uint32_t rec) {
  std::vector<int> indices;
  for (int i = 0; i < dataset.NumChild(); ++i) {
    if (dataset.Features()[i].pos->Contains(rec)) indices.push_back(i);
  }
  return indices;
}

// Solves the subproblem of the features of one record and returns the found set as a set of
// obj's items.
// The subproblem draws from random, its own.
template <lattice::Edition E>
objective::DraftRule<E> SolveRecord(const objective::DiffSubmodularObjective<E>& obj, uint32_t rec,
                                    base::Random& random) {
  objective::DiffSubmodularObjectivePtr<E> sub =
      obj.RestrictOn(FeaturesOfRecord(*obj.dataset(), rec));
  sub->DrawFrom(&random);
  objective::DraftRule<E> found =
      heuristic::ImproveUntil(*sub, objective::MakeDraftRule(*sub, {}), 64, false);
  std::vector<int> items;
  items.reserve(found.indices().size());
  for (int idx : found.indices()) {
    items.push_back(obj.dataset()->IndexOf(sub->dataset()->feature_ids()[idx]));
  }
  return objective::MakeDraftRule(obj, std::move(items));
}

}  // namespace

template <lattice::Edition E>
std::optional<objective::DraftRule<E>> ParallelSampleAndSearch(
    SubmodularLearner& learner, const objective::DiffSubmodularObjective<E>& obj,
    const base::Bitmap& pool, int nsample) {
  // The records, and a generator for each search, are drawn before any search starts, so
  // the draws do not depend on which thread runs which search.
  const int psize = static_cast<int>(pool.Cardinality());
  std::vector<uint32_t> ranks(nsample);
  for (uint32_t& rank : ranks) rank = static_cast<uint32_t>(learner.random.Int(psize));
  std::vector<base::Random> draws = learner.random.Split(nsample);
  std::vector<objective::DraftRule<E>> found =
      base::ParallelMap(nsample, obj.limits().parallelism, [&](int i) {
        uint32_t rec = 0;
        pool.Select(ranks[i], &rec);
        return SolveRecord(obj, rec, draws[i]);
      });

  std::optional<objective::DraftRule<E>> best;
  double max = -std::numeric_limits<double>::infinity();
  for (objective::DraftRule<E>& result : found) {
    const double v = obj.GainAt(result);
    learner.itemset_cache.Insert(result.Itemset());
    if (v > max) {
      max = v;
      best = std::move(result);
    }
  }
  return best;
}

template <lattice::Edition E>
void FillCache(SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,
               const objective::ObjectiveParams<E>& params, const base::Bitmap& pool, int nsample) {
  // Warming the cache is no rule search: only the run's budget bounds it, so that its many
  // small searches do not depend on how fast they run.
  objective::HeuristicLimits limits = HeuristicSettingsOf(learner).limits;
  limits.deadline = learner.run_deadline;
  objective::DiffSubmodularObjectivePtr<E> obj =
      objective::MakeDiffSubmodularObjective(dataset, params, limits);
  obj->ComputeReusableStats();
  const int size = static_cast<int>(pool.Cardinality());
  if (size > 0) ParallelSampleAndSearch(learner, *obj, pool, std::min(size, nsample));
  base::Logf("---]]]> Cached {} itemsets:", learner.itemset_cache.size());
  for (const std::vector<int>& itemset : learner.itemset_cache) {
    base::Logf("---]]]> {}", lattice::ItemsetText(itemset));
  }
}

#define INSTANTIATE(E)                                                                           \
  template void FillCache(SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,     \
                          const objective::ObjectiveParams<E>& params, const base::Bitmap& pool, \
                          int nsample);                                                          \
  template std::optional<objective::DraftRule<E>> ParallelSampleAndSearch(                       \
      SubmodularLearner& learner, const objective::DiffSubmodularObjective<E>& obj,              \
      const base::Bitmap& pool, int nsample);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace learner
