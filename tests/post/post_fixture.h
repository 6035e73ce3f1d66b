// Small tables and learners for the post-processing tests: every feature k (id k) becomes a
// one-feature rule once its itemset [k] is cached.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/bitmap.h"
#include "editions.h"
#include "lattice/conditional_dataset.h"
#include "learner/itemset_cache.h"
#include "learner/settings.h"
#include "model/rule_set.h"
#include "objective/params.h"

namespace post::posttest {

using Ids = std::vector<uint32_t>;
using Itemsets = std::vector<std::vector<int>>;

// lo, lo + 1, ..., hi − 1.
inline Ids Span(uint32_t lo, uint32_t hi) {
  Ids ids;
  for (uint32_t i = lo; i < hi; ++i) ids.push_back(i);
  return ids;
}

// The records one feature carries: positives by id, negatives counted from the first
// negative record (0 is record numPos).
struct Column {
  Ids pos;
  Ids neg;
};

struct Table {
  uint32_t num_pos = 0, num_neg = 0;
  std::vector<Column> columns;
  lattice::RecordWeights weights;

  template <lattice::Edition E>
  lattice::DatasetPtr<E> Root() const {
    std::vector<base::BitmapPtr> pos, neg;
    std::vector<int> ids;
    for (const Column& c : columns) {
      Ids neg_ids;
      for (uint32_t n : c.neg) neg_ids.push_back(num_pos + n);
      pos.push_back(base::Share(base::Bitmap::FromSorted(c.pos)));
      neg.push_back(base::Share(base::Bitmap::FromSorted(neg_ids)));
      ids.push_back(static_cast<int>(ids.size()));
    }
    return lattice::MakeRootDataset<E>(pos, neg, ids, num_pos, num_neg, weights);
  }

  // Coverage edition: a rule alone gains (1 + 0.5)·P − (0.5·P + N) = P − N for P positives
  // and N negatives. F1 edition: data_pos is the number of positives.
  template <lattice::Edition E>
  objective::ObjectiveParams<E> Params() const {
    objective::ObjectiveParams<E> p{
        {.beta_pos = 1, .beta_neg = 1, .beta_complex = 0, .beta_diverse = 0.5}};
    if constexpr (requires { p.data_pos; }) p.data_pos = num_pos;
    return p;
  }
};

// A learner with budget k, two threads, and the given itemsets cached.
inline learner::SubmodularLearner LearnerWith(int k, const Itemsets& cached) {
  learner::SubmodularLearner learner = learner::MakeSubmodularLearner(k);
  learner.settings.parallelism = 2;
  for (const std::vector<int>& itemset : cached) learner.itemset_cache.Insert(itemset);
  return learner;
}

// [0], [1], ..., [n − 1].
inline Itemsets EveryFeature(int n) {
  Itemsets all;
  for (int k = 0; k < n; ++k) all.push_back({k});
  return all;
}

inline Itemsets ItemsetsOf(const model::RuleSet& set) {
  Itemsets out;
  for (const model::RulePtr& r : set.rules()) out.push_back(r->itemset);
  return out;
}

}  // namespace post::posttest
