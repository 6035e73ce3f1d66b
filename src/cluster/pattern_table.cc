#include "cluster/pattern_table.h"

#include <map>
#include <utility>

#include "model/rule_set.h"
#include "post/refine.h"

namespace cluster {

std::vector<Pattern> MergedPatterns(const std::vector<std::vector<Pattern>>& per_shard) {
  std::map<std::vector<int>, Pattern> by_members;
  for (const std::vector<Pattern>& patterns : per_shard) {
    for (const Pattern& p : patterns) {
      // The first sight of a member list creates its entry, and later shards add to it: pos 2 and
      // pos 3 for the same members give 5.
      Pattern& sum = by_members[p.members];
      sum.pos += p.pos;
      sum.neg += p.neg;
    }
  }
  return PatternsByMembers(std::move(by_members));
}

// A pattern gives up to two records, one per class with weight above zero. Patterns (pos 2.5, neg
// 1) and (pos 0, neg 4) give weights 2.5, 1, 4, with num_pos 1 and num_neg 2.
PatternTable MakePatternTable(const std::vector<Pattern>& merged,
                              const std::vector<Itemset>& pool) {
  // Positives first, as a shard numbers its records.
  std::vector<float> weights;
  std::vector<std::vector<uint32_t>> pos_of(pool.size()), neg_of(pool.size());
  for (bool positive : {true, false}) {
    for (const Pattern& p : merged) {
      const double w = positive ? p.pos : p.neg;
      if (!(w > 0)) continue;
      const auto record = static_cast<uint32_t>(weights.size());
      weights.push_back(static_cast<float>(w));
      // Records are numbered upwards, so each list is already in the order FromSorted needs; a
      // member outside the pool makes at() throw.
      for (int i : p.members) (positive ? pos_of : neg_of).at(i).push_back(record);
    }
  }
  PatternTable out;
  int num_pos = 0;
  // Must apply the same test as the loop above, or the class boundary would not match the record
  // numbers.
  for (const Pattern& p : merged) num_pos += p.pos > 0;
  out.table.num_pos = num_pos;
  out.table.num_neg = static_cast<int>(weights.size()) - num_pos;
  out.weights = base::RecordWeights(std::move(weights));
  for (size_t i = 0; i < pool.size(); ++i) {
    const base::BitmapPtr pos = base::Share(base::Bitmap::FromSorted(pos_of[i]));
    const base::BitmapPtr neg = base::Share(base::Bitmap::FromSorted(neg_of[i]));
    // An itemset of k items becomes k new ids sharing one pair of bitmaps, which keeps its length:
    // sizes 2 and 3 give {0, 1} and {2, 3, 4}.
    Itemset copies;
    for (size_t copy = 0; copy < pool[i].size(); ++copy) {
      copies.push_back(static_cast<int>(out.table.ids.size()));
      out.table.ids.push_back(copies.back());
      out.table.pos.push_back(pos);
      out.table.neg.push_back(neg);
    }
    out.copies.push_back(std::move(copies));
  }
  return out;
}

template <lattice::Edition E>
absl::StatusOr<PoolChoice> ReselectFromPool(learner::SubmodularLearner& learner,
                                            const objective::ObjectiveParams<E>& params,
                                            const std::vector<Itemset>& pool,
                                            const std::vector<Pattern>& merged,
                                            const std::vector<Itemset>& rules) {
  const PatternTable table = MakePatternTable(merged, pool);
  std::map<Itemset, int> index_of;
  for (size_t i = 0; i < pool.size(); ++i) index_of.emplace(pool[i], static_cast<int>(i));
  std::map<Itemset, int> pool_of_copies;
  // Replaces whatever the learner had cached, since the ids now refer to this table; the caller's
  // learner keeps the new cache afterwards.
  learner.itemset_cache = learner::ItemsetCache();
  for (size_t i = 0; i < pool.size(); ++i) {
    learner.itemset_cache.Insert(table.copies[i]);
    pool_of_copies.emplace(table.copies[i], static_cast<int>(i));
  }

  model::RuleSet current = model::MakeRuleSet(table.weights);
  for (const Itemset& rule : rules) {
    const auto found = index_of.find(rule);
    if (found == index_of.end()) {
      return absl::InvalidArgumentError("every rule must be an itemset of the pool");
    }
    const int i = found->second;
    // Any copy carries the whole itemset's cover, so the first is enough; an empty itemset has
    // none and is refused.
    const int first = table.copies[i].empty() ? -1 : table.copies[i].front();
    if (first < 0) return absl::InvalidArgumentError("a rule cannot be the empty itemset");
    current.Add(model::MakeRule(table.copies[i], table.table.pos[first], table.table.neg[first],
                                table.weights.span()));
  }

  const lattice::DatasetPtr<E> dataset = train::RootOf<E>(table.table, table.weights);
  post::ReselectionResult found = post::ImproveByReselection(learner, current, dataset, params);
  PoolChoice out{std::nullopt, found.src, found.value, params.EvalRuleSet(current)};
  if (found.set) {
    std::vector<Itemset> chosen;
    for (const model::RulePtr& rule : found.set->rules()) {
      // Placeholder rules have no pool itemset to map back to.
      if (rule == model::DummyRule()) continue;
      chosen.push_back(pool[pool_of_copies.at(rule->itemset)]);
    }
    out.rules = std::move(chosen);
  }
  return out;
}

#define INSTANTIATE(E)                                                                        \
  template absl::StatusOr<PoolChoice> ReselectFromPool(                                       \
      learner::SubmodularLearner& learner, const objective::ObjectiveParams<E>& params,       \
      const std::vector<Itemset>& pool, const std::vector<Pattern>& merged,                   \
      const std::vector<Itemset>& rules);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace cluster
