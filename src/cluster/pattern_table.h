// The post refinement of a learning over partitions, on the driver. The shards' coverage
// patterns over a pool of itemsets (shard_requests.h: Patterns), merged, are a table of their
// own: one record per pattern and class, weighing what its rows weigh, and for each pool
// itemset of length L, L identical features held by the records of the patterns it is in.
// The itemset of those L copies covers what the pool itemset covers on the whole table and has
// its length, so every rule set drawn from the pool has its whole table's value there,
// complexity term included, and the library's own reselection runs over it unchanged.
//
// Precision: a pattern's weights are summed in double on each shard and over the shards, then
// held as the float a record's weight is (base::RecordWeights): integer weights stay exact up
// to 2^24 per pattern and class, others to float's relative 6e-8. The value compared with the
// current rule set's is taken on the same table, so both round alike.
//
// Runs on the caller's thread (the reselection joins its own threads before returning).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "base/record_weights.h"
#include "cluster/shard_requests.h"
#include "learner/settings.h"
#include "objective/params.h"
#include "train/fit.h"

namespace cluster {

// The shards' patterns merged: equal members summed, shard after shard in the order given;
// ordered by members.
std::vector<Pattern> MergedPatterns(const std::vector<std::vector<Pattern>>& per_shard);

struct PatternTable {
  train::SharedTable table;
  base::RecordWeights weights;
  std::vector<Itemset> copies;  // of each pool itemset, the ids of its features here
};

// The table of merged patterns over the pool they were taken on. Patterns of no weight in a
// class give no record of that class.
PatternTable MakePatternTable(const std::vector<Pattern>& merged, const std::vector<Itemset>& pool);

struct PoolChoice {
  // The best reselection as pool itemsets; none when no procedure found a set of a value
  // above −∞ within the rule budget.
  std::optional<std::vector<Itemset>> rules;
  std::string src;  // the procedure that found it
  double value;     // its value on the whole table
  double current;   // the value of the rules given, on the whole table
};

// post::ImproveByReselection over the table of the merged patterns, the learner's cache
// holding exactly the pool (learner's cache is replaced), from the rule set `rules`, each of
// which must be a pool itemset (InvalidArgument otherwise).
template <lattice::Edition E>
absl::StatusOr<PoolChoice> ReselectFromPool(learner::SubmodularLearner& learner,
                                            const objective::ObjectiveParams<E>& params,
                                            const std::vector<Itemset>& pool,
                                            const std::vector<Pattern>& merged,
                                            const std::vector<Itemset>& rules);

}  // namespace cluster
