#include "post/procedures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/bitmap.h"
#include "base/bitmap_ops.h"
#include "base/bitset.h"
#include "base/random.h"
#include "base/scores.h"
#include "heuristic/subproblem.h"
#include "learner/itemset_cache.h"

namespace post {

namespace {

// A pool rule's coverage and weights: the covered records of the root dataset conditioned
// on its itemset (the F1 edition's Pos and Neg also hold the rule set's records, so its own
// are Poz and Nez).
template <lattice::Edition E>
void FillCoverage(model::Rule& rule, const lattice::Dataset<E>& cover) {
  const lattice::SumWeights64<E>& w = cover.sum_weights();
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    rule.pos_bits = cover.parts().poz;
    rule.neg_bits = cover.parts().nez;
    rule.pos_weight = w.poz;
    rule.neg_weight = w.nez;
  } else {
    rule.pos_bits = cover.parts().pos;
    rule.neg_bits = cover.parts().neg;
    rule.pos_weight = w.pos;
    rule.neg_weight = w.neg;
  }
}

using base::Bitmap;

constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

// The records a rule set (or everything not yet rejected, for the double greedy) covers.
struct Covered {
  const Bitmap& pos;
  const Bitmap& neg;
  double pos_weight;
  double neg_weight;
};

Covered CoveredBy(const model::RuleSet& s) {
  return {s.pos_bits(), s.neg_bits(), s.pos_weight(), s.neg_weight()};
}

// What adding one rule to a covered set brings: a reward for the positives it adds and a
// price, whose difference is the change of the objective (the objective's AddingRule).
using lattice::RewardAndCost;

// The pool of one procedure call and the arithmetic of adding its rules to a rule set.
template <lattice::Edition E>
class Pool {
 public:
  Pool(const learner::SubmodularLearner& learner, const lattice::DatasetPtr<E>& dataset,
       const objective::ObjectiveParams<E>& params)
      : rules_(CachedRules(learner, *dataset)), dataset_(dataset), params_(params) {}

  int Size() const { return static_cast<int>(rules_.size()); }
  const model::RulePtr& operator[](int j) const { return rules_[j]; }

  // An empty rule set over the dataset's record weights.
  model::RuleSet MakeSet() const { return model::MakeRuleSet(dataset_->weights()); }

  double Value(const model::RuleSet& s) const { return params_.EvalRuleSet(s); }

  RewardAndCost TermsOf(int j, const Covered& s) const {
    const model::Rule& r = *rules_[j];
    const std::span<const float> w = dataset_->WeightSpan();
    const double new_pos = base::WeightedSizeAndNot(*r.pos_bits, s.pos, w);
    const double new_neg =
        E::kValuesCoveredNegatives ? base::WeightedSizeAndNot(*r.neg_bits, s.neg, w) : 0;
    return E::AddingRule(
        params_, params_,
        {s.pos_weight, s.neg_weight, new_pos, new_neg, r.pos_weight, r.neg_weight, r.Complexity()});
  }

  // The gain of rule j on s with the reward scaled by t: the gain under the beta_pos that the
  // objective's DistortedBetaPos gives for the scale t.
  double DistortedGain(int j, const model::RuleSet& s, double t) const {
    const RewardAndCost x = TermsOf(j, CoveredBy(s));
    return t * x.reward - x.cost;
  }

  // The gain of rule j on s under the parameters themselves.
  double Gain(int j, const model::RuleSet& s) const {
    return DistortedGain(j, s, E::RewardScale(params_));
  }

 private:
  std::vector<model::RulePtr> rules_;
  lattice::DatasetPtr<E> dataset_;
  const objective::ObjectiveParams<E>& params_;
};

// The distortion factor (1 − 1/k)^(k − i − 1) of step i of k; 0^0 counts as 1.
double Distortion(int k, int i) { return std::pow(1.0 - 1.0 / k, k - i - 1); }

// Lazy greedy by score(terms): while the best score is positive, adds its rule and then
// refreshes only the top entry until it keeps its place. In the coverage edition stale
// scores below the top never underrate a rule, since what a rule adds only shrinks as the
// set grows. Every entry starts from the same score against the empty set, so that initial
// and refreshed scores are comparable. onAdd(s) follows every addition.
template <lattice::Edition E, typename ScoreFunc, typename AddFunc>
model::RuleSet LazyGreedy(const Pool<E>& pool, ScoreFunc score, AddFunc on_add) {
  model::RuleSet s = pool.MakeSet();
  heuristic::GainMaxHeap heap;
  for (int j = 0; j < pool.Size(); ++j) heap.Push({j, score(pool.TermsOf(j, CoveredBy(s)))});
  while (heap.size() > 0) {
    if (heap.Top().score <= 0) break;
    s.Add(pool[heap.Pop().idx]);
    on_add(s);
    while (heap.size() > 0) {
      const int top = heap.Top().idx;
      heap.SetTopScore(score(pool.TermsOf(top, CoveredBy(s))));
      if (heap.Top().idx == top) break;
    }
  }
  return s;
}

// Entry i is the union of the given bitmaps of the rules at perm[i], perm[i+1], ...;
// entry n is empty, and entry 0, which nobody reads, is left empty.
template <lattice::Edition E>
std::vector<Bitmap> SuffixUnions(const Pool<E>& pool, const std::vector<int>& perm,
                                 base::BitmapPtr model::Rule::*bits) {
  const int n = static_cast<int>(perm.size());
  std::vector<Bitmap> unions(n + 1);
  for (int i = n - 1; i >= 1; --i) unions[i] = Or(unions[i + 1], *((*pool[perm[i]]).*bits));
  return unions;
}

}  // namespace

template <lattice::Edition E>
std::vector<model::RulePtr> CachedRules(const learner::SubmodularLearner& learner,
                                        const lattice::Dataset<E>& dataset) {
  std::vector<model::RulePtr> rules;
  rules.reserve(learner.itemset_cache.size());
  learner::ScanCache(learner.itemset_cache, dataset,
                     [&](const std::vector<int>& itemset, const std::vector<int>& indices) {
                       // The empty itemset is cached routinely; as a rule it would predict every
                       // record positive, which the main loop never accepts either.
                       if (itemset.empty()) return;
                       const lattice::DatasetPtr<E> cover = learner::CoverOf(dataset, indices);
                       if (cover->parts().pos->IsEmpty()) return;
                       auto rule = std::make_shared<model::Rule>();
                       rule->itemset = itemset;
                       FillCoverage(*rule, *cover);
                       rules.push_back(std::move(rule));
                     });
  return rules;
}

template <lattice::Edition E>
model::RuleSet ReselectByDistortedGreedy(const learner::SubmodularLearner& learner,
                                         const model::RuleSet& /*current*/,
                                         const lattice::DatasetPtr<E>& dataset,
                                         const objective::ObjectiveParams<E>& params,
                                         base::Random&) {
  const Pool<E> pool(learner, dataset, params);
  model::RuleSet s = pool.MakeSet();
  const int k = learner.settings.max_num_rules;
  for (int i = 0; i < k && pool.Size() > 0; ++i) {
    const double t = Distortion(k, i);
    int best = -1;
    double max = kMinusInf;
    for (int j = 0; j < pool.Size(); ++j) {
      const double g = pool.DistortedGain(j, s, t);
      if (g > max) {
        best = j;
        max = g;
      }
    }
    if (max > 0) s.Add(pool[best]);
  }
  return s;
}

template <lattice::Edition E>
model::RuleSet ReselectByRandomGreedy(const learner::SubmodularLearner& learner,
                                      const model::RuleSet& /*current*/,
                                      const lattice::DatasetPtr<E>& dataset,
                                      const objective::ObjectiveParams<E>& params,
                                      base::Random& random) {
  const Pool<E> pool(learner, dataset, params);
  model::RuleSet s = pool.MakeSet();
  const int k = learner.settings.max_num_rules;
  const int n = pool.Size();
  std::vector<bool> remaining(n, true);
  for (int step = 0; step < k; ++step) {
    base::ScoredIndices scores(n);
    for (int j = 0; j < n; ++j) {
      if (remaining[j]) scores[j] = {j, pool.Gain(j, s)};
    }
    base::SortDesc(scores);
    int m = 0;
    while (m < std::min(k, n) && scores[m].score > 0) ++m;
    if (m == 0) break;
    const int chosen = scores[random.Int(m)].idx;
    s.Add(pool[chosen]);
    remaining[chosen] = false;
  }
  return s;
}

template <lattice::Edition E>
model::RuleSet ReselectByUnboundedDistortedGreedy(const learner::SubmodularLearner& learner,
                                                  const model::RuleSet& /*current*/,
                                                  const lattice::DatasetPtr<E>& dataset,
                                                  const objective::ObjectiveParams<E>& params,
                                                  base::Random& random) {
  const Pool<E> pool(learner, dataset, params);
  model::RuleSet s = pool.MakeSet();
  const int n = pool.Size();
  const std::vector<int> perm = random.Permutation(n);
  for (int i = 0; i < n; ++i) {
    if (pool.DistortedGain(perm[i], s, Distortion(n, i)) > 0) s.Add(pool[perm[i]]);
  }
  return s;
}

template <lattice::Edition E>
model::RuleSet ReselectByDoubleGreedy(const learner::SubmodularLearner& learner,
                                      const model::RuleSet& /*current*/,
                                      const lattice::DatasetPtr<E>& dataset,
                                      const objective::ObjectiveParams<E>& params,
                                      base::Random& random) {
  const Pool<E> pool(learner, dataset, params);
  model::RuleSet s = pool.MakeSet();
  const int n = pool.Size();
  const std::vector<int> perm = random.Permutation(n);
  const std::vector<Bitmap> pos_after = SuffixUnions(pool, perm, &model::Rule::pos_bits);
  // Only an objective that values covered negatives reads those of what is not yet rejected.
  const std::vector<Bitmap> neg_after = E::kValuesCoveredNegatives
                                            ? SuffixUnions(pool, perm, &model::Rule::neg_bits)
                                            : std::vector<Bitmap>();
  const std::span<const float> w = dataset->WeightSpan();
  for (int i = 0; i < n; ++i) {
    const int j = perm[i];
    // Y: everything added so far and every rule after this one.
    const Bitmap y_pos = Or(pos_after[i + 1], s.pos_bits());
    const Bitmap y_neg = E::kValuesCoveredNegatives ? Or(neg_after[i + 1], s.neg_bits()) : Bitmap();
    const Covered y{y_pos, y_neg, base::WeightedSize(y_pos, w), base::WeightedSize(y_neg, w)};
    const RewardAndCost add = pool.TermsOf(j, CoveredBy(s));
    const RewardAndCost drop = pool.TermsOf(j, y);
    const double a = std::max(0.0, add.reward - add.cost);
    const double b = std::max(0.0, drop.cost - drop.reward);
    if ((a == 0 && b == 0) || random.Real() < a / (a + b)) s.Add(pool[j]);
  }
  return s;
}

template <lattice::Edition E>
model::RuleSet ReselectByCostScaledGreedy(const learner::SubmodularLearner& learner,
                                          const model::RuleSet& /*current*/,
                                          const lattice::DatasetPtr<E>& dataset,
                                          const objective::ObjectiveParams<E>& params,
                                          base::Random&) {
  const Pool<E> pool(learner, dataset, params);
  return LazyGreedy(
      pool, [](const RewardAndCost& x) { return x.reward - 2 * x.cost; },
      [](const model::RuleSet&) {});
}

template <lattice::Edition E>
model::RuleSet ReselectByGreedyRatio(const learner::SubmodularLearner& learner,
                                     const model::RuleSet& /*current*/,
                                     const lattice::DatasetPtr<E>& dataset,
                                     const objective::ObjectiveParams<E>& params, base::Random&) {
  const Pool<E> pool(learner, dataset, params);
  std::vector<double> values;
  const model::RuleSet s = LazyGreedy(
      pool, [](const RewardAndCost& x) { return x.reward / x.cost; },
      [&](const model::RuleSet& grown) { values.push_back(pool.Value(grown)); });
  int m = -1;
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    if (m < 0 || values[i] > values[m]) m = i;
  }
  model::RuleSet prefix = pool.MakeSet();
  for (int i = 0; i <= m; ++i) prefix.Add(s.rules()[i]);
  return prefix;
}

template <lattice::Edition E>
model::RuleSet ReselectByTwoSetGreedy(const learner::SubmodularLearner& learner,
                                      const model::RuleSet& /*current*/,
                                      const lattice::DatasetPtr<E>& dataset,
                                      const objective::ObjectiveParams<E>& params, base::Random&) {
  const Pool<E> pool(learner, dataset, params);
  const int n = pool.Size();
  model::RuleSet sets[2] = {pool.MakeSet(), pool.MakeSet()};
  base::DenseBitSet remains[2] = {base::DenseBitSet(n), base::DenseBitSet(n)};
  for (base::DenseBitSet& r : remains) r.Complement();
  for (int step = 0; step < 2 * learner.settings.max_num_rules; ++step) {
    int best_set = -1, best = -1;
    double max = kMinusInf;
    for (int b = 0; b < 2; ++b) {
      for (size_t j = remains[b].NextSet(0); j < remains[b].Size(); j = remains[b].NextSet(j + 1)) {
        const double g = pool.Gain(static_cast<int>(j), sets[b]);
        // What a rule adds only shrinks as the set grows: once worthless, always worthless.
        if (g <= 0) remains[b].Clear(j);
        if (g > max) {
          best_set = b;
          best = static_cast<int>(j);
          max = g;
        }
      }
    }
    if (best_set < 0 || max <= 0) break;
    sets[best_set].Add(pool[best]);
    for (base::DenseBitSet& r : remains) r.Clear(best);
  }
  return pool.Value(sets[1]) > pool.Value(sets[0]) ? std::move(sets[1]) : std::move(sets[0]);
}

#define INSTANTIATE(E)                                                                        \
  template std::vector<model::RulePtr> CachedRules(const learner::SubmodularLearner& learner, \
                                                   const lattice::Dataset<E>& dataset);       \
  template model::RuleSet ReselectByDistortedGreedy(                                          \
      const learner::SubmodularLearner& learner, const model::RuleSet& current,               \
      const lattice::DatasetPtr<E>& dataset, const objective::ObjectiveParams<E>& params,     \
      base::Random& random);                                                                  \
  template model::RuleSet ReselectByRandomGreedy(                                             \
      const learner::SubmodularLearner& learner, const model::RuleSet& current,               \
      const lattice::DatasetPtr<E>& dataset, const objective::ObjectiveParams<E>& params,     \
      base::Random& random);                                                                  \
  template model::RuleSet ReselectByUnboundedDistortedGreedy(                                 \
      const learner::SubmodularLearner& learner, const model::RuleSet& current,               \
      const lattice::DatasetPtr<E>& dataset, const objective::ObjectiveParams<E>& params,     \
      base::Random& random);                                                                  \
  template model::RuleSet ReselectByDoubleGreedy(                                             \
      const learner::SubmodularLearner& learner, const model::RuleSet& current,               \
      const lattice::DatasetPtr<E>& dataset, const objective::ObjectiveParams<E>& params,     \
      base::Random& random);                                                                  \
  template model::RuleSet ReselectByCostScaledGreedy(                                         \
      const learner::SubmodularLearner& learner, const model::RuleSet& current,               \
      const lattice::DatasetPtr<E>& dataset, const objective::ObjectiveParams<E>& params,     \
      base::Random& random);                                                                  \
  template model::RuleSet ReselectByGreedyRatio(                                              \
      const learner::SubmodularLearner& learner, const model::RuleSet& current,               \
      const lattice::DatasetPtr<E>& dataset, const objective::ObjectiveParams<E>& params,     \
      base::Random& random);                                                                  \
  template model::RuleSet ReselectByTwoSetGreedy(                                             \
      const learner::SubmodularLearner& learner, const model::RuleSet& current,               \
      const lattice::DatasetPtr<E>& dataset, const objective::ObjectiveParams<E>& params,     \
      base::Random& random);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace post
