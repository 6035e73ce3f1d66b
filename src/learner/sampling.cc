#include "learner/sampling.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "lattice/current_edition.h"
#include "base/log.h"
#include "base/parallel.h"
#include "base/random.h"
#include "heuristic/gradients.h"
#include "lattice/itemset.h"
#include "learner/itemset_cache.h"

namespace ruleset {

namespace {

// The ascending dataset indices of the candidate features that record rec carries.
std::vector<int> FeaturesOfRecord(const lattice::Dataset<CurrentEdition>& dataset, uint32_t rec) {
  std::vector<int> indices;
  for (int i = 0; i < dataset.NumChild(); ++i) {
    if (dataset.features[i].pos->Contains(rec)) indices.push_back(i);
  }
  return indices;
}

// Solves the subproblem of the features of one record and returns the found set as a set of
// obj's items.
IndexSetForDSO SolveRecord(const DiffSubmodularObj& obj, uint32_t rec) {
  DiffSubmodularObjPtr sub = obj.RestrictOn(FeaturesOfRecord(*obj.dataset, rec));
  IndexSetForDSO found = ImproveUntil(*sub, NewIndexSetForDSO(*sub, {}), 64, false);
  std::vector<int> items;
  items.reserve(found.indices.size());
  for (int idx : found.indices) {
    items.push_back(obj.dataset->map.at(sub->dataset->feature_ids[idx]));
  }
  return NewIndexSetForDSO(obj, std::move(items));
}

}  // namespace

std::optional<IndexSetForDSO> ParallelSampleAndSearch(SubmodularLearner& learner,
                                                      const DiffSubmodularObj& obj,
                                                      const base::Bitmap& pool, int nsample) {
  // The records are drawn before any search starts, so the draws do not depend on how the
  // searches, which may draw too, interleave.
  const int psize = static_cast<int>(pool.Cardinality());
  std::vector<uint32_t> ranks(nsample);
  for (uint32_t& rank : ranks) rank = static_cast<uint32_t>(base::RandomInt(psize));
  std::vector<IndexSetForDSO> found = base::ParallelMap(nsample, obj.parallelism, [&](int i) {
    uint32_t rec = 0;
    pool.Select(ranks[i], &rec);
    return SolveRecord(obj, rec);
  });

  // The F1 gain compares a coverage with the dataset's own, copied once.
  const lattice::Parts<CurrentEdition> whole = base::kF1 ? obj.dataset->parts.Clone() : lattice::Parts<CurrentEdition>{};
  std::optional<IndexSetForDSO> best;
  double max = -std::numeric_limits<double>::infinity();
  for (IndexSetForDSO& result : found) {
    const double v = base::kF1 ? obj.Gain(result.exclude, whole, result.size())
                               : obj.Gain(result.exclude, result.size());
    learner.itemset_cache.Insert(result.Itemset());
    if (v > max) {
      max = v;
      best = std::move(result);
    }
  }
  return best;
}

void FillCache(SubmodularLearner& learner, const lattice::DatasetPtr<CurrentEdition>& dataset,
               const ObjParams& params, const base::Bitmap& pool, int nsample) {
  DiffSubmodularObjPtr obj = NewDiffSubmodularObj(dataset, params, HeuristicSettingsOf(learner).limits);
  obj->ComputeReusableStats();
  const int size = static_cast<int>(pool.Cardinality());
  if (size > 0) ParallelSampleAndSearch(learner, *obj, pool, std::min(size, nsample));
  base::Logf("---]]]> Cached {} itemsets:", learner.itemset_cache.size());
  for (const std::vector<int>& itemset : learner.itemset_cache) {
    base::Logf("---]]]> {}", lattice::ItemsetText(itemset));
  }
}

}  // namespace ruleset
