/*
 * Checks that shards of a table, each reporting on its own rows, together give the answers of the
 * whole table. One encoding is made from all the planted rows and handed to each shard, so a
 * feature id means the same thing everywhere. The tests then follow the exchange: counts are
 * summed, proposals and their bounds are combined into a limit on what was left out, and coverage
 * patterns are merged so that rules can be chosen again from a pool. The others check a shard's
 * byte form and input that must be refused. The comparisons hold because the generator repeats the
 * same rows on each call.
 */
#include "cluster/shard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cluster/pattern_table.h"
#include "cluster/shard_requests.h"
#include "data/binarize.h"
#include "lattice/coverage.h"
#include "model/rule_set.h"

namespace cluster {
namespace {

using lattice::Coverage;
using ::testing::HasSubstr;

// A table of `rows` rows whose label follows two planted rules, (a and b) or (c and x > 6),
// with a label flipped now and then, and a weight column; the same rows every run.
std::string PlantedCsv(int begin, int end) {
  std::string text = "a,b,c,x,w,y\n";
  uint64_t state = 12345;
  // Draws a number from 0 to n - 1. The unsigned state wraps on overflow, which is well defined,
  // and the shift drops the low bits, the least random ones of such a generator.
  const auto next = [&state](int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % n);
  };
  // Starts at row 0 even when `begin` is later, so that the generator has made the same draws by
  // the time it reaches a given row. Row 100 is therefore identical in PlantedCsv(0, 240) and
  // PlantedCsv(96, 144); starting at `begin` would give each shard rows the whole table doesn't
  // have.
  for (int row = 0; row < end; ++row) {
    // The declarators are evaluated left to right, so the order of draws is fixed. x is 0 to 9 and
    // the weight w is 1 to 3.
    const int a = next(2), b = next(2), c = next(2), x = next(10), w = 1 + next(3);
    int y = (a && b) || (c && x > 6);
    // About one label in twenty is flipped, so no rule set fits the table exactly. The draw is
    // made for skipped rows too, which keeps the sequence aligned.
    if (next(20) == 0) y = 1 - y;
    if (row >= begin) {
      text += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
              std::to_string(x) + "," + std::to_string(w) + "," + std::to_string(y) + "\n";
    }
  }
  return text;
}

// Divisible by 1, 2 and 5, so the splits have equal shards of 240, 120 and 48 rows.
constexpr int kRows = 240;

data::BinarizedTable WholeTable() {
  absl::StatusOr<data::RawTable> raw = data::ReadRawTable(PlantedCsv(0, kRows));
  EXPECT_TRUE(raw.ok());
  absl::StatusOr<data::BinarizedTable> table =
      data::Binarize(*raw, "y", "w", data::LabelRule{}, /*bins=*/4, /*negate=*/true);
  EXPECT_TRUE(table.ok()) << table.status().message();
  return std::move(table).value();
}

// Rows `begin` up to but not including `end`, binarised by an encoding the caller supplies.
// Passing the whole table's encoding matters: bins worked out from a shard's own rows could cut x
// elsewhere, and counts from different shards could not be added.
Shard ShardOfRows(const data::Encoding& encoding, int begin, int end) {
  absl::StatusOr<data::RawTable> raw = data::ReadRawTable(PlantedCsv(begin, end));
  EXPECT_TRUE(raw.ok());
  absl::StatusOr<Shard> shard = MakeShard(*raw, encoding);
  EXPECT_TRUE(shard.ok()) << shard.status().message();
  return std::move(shard).value();
}

// Every itemset of one or two features, the empty one first.
std::vector<Itemset> SmallItemsets(int num_features) {
  // With three features the order is {}, {0}, {0,1}, {0,2}, {1}, {1,2}, {2}. Tests rely on index 0
  // being the empty itemset, which holds for every record.
  std::vector<Itemset> all = {{}};
  for (int i = 0; i < num_features; ++i) {
    all.push_back({i});
    for (int j = i + 1; j < num_features; ++j) all.push_back({i, j});
  }
  return all;
}

// Adds up entry i of each shard's counts. Each inner vector must come from the same itemset list,
// since entries are matched by position alone. `pos` and `neg` weigh the records the given rules
// don't cover yet, `pox` and `nex` those they already do.
Counts Sum(const std::vector<std::vector<Counts>>& per_shard, size_t i) {
  Counts sum;
  for (const auto& counts : per_shard) {
    sum.pos += counts[i].pos;
    sum.neg += counts[i].neg;
    sum.pox += counts[i].pox;
    sum.nex += counts[i].nex;
  }
  return sum;
}

// The rule length of 2 matches the longest itemset SmallItemsets lists, so the tests can enumerate
// the candidates themselves. The limit of 4 rules is what the reselection test checks the chosen
// set against.
learner::SubmodularLearner ExactLearner() {
  return learner::MakeSubmodularLearner({.max_num_rules = 4,
                                         .max_rule_length = 2,
                                         .time_limit = std::chrono::seconds(60),
                                         .parallelism = 1});
}

objective::ObjectiveParams<Coverage> Params() {
  objective::ObjectiveParams<Coverage> params;
  params.beta_pos = 1;
  params.beta_neg = 1;
  params.beta_complex = 0.5;
  params.beta_diverse = 0.1;
  return params;
}

// The partitions a table is split into by the tests: one, two and five shards.
std::vector<std::vector<Shard>> Splits(const data::Encoding& encoding) {
  std::vector<std::vector<Shard>> splits;
  for (int parts : {1, 2, 5}) {
    std::vector<Shard> shards;
    for (int p = 0; p < parts; ++p) {
      // Multiplying before dividing makes one shard's end the next one's beginning, so no row is
      // lost or counted twice. With five parts, p = 1 gives rows 48 to 96 and p = 2 gives 96 to
      // 144.
      shards.push_back(ShardOfRows(encoding, kRows * p / parts, kRows * (p + 1) / parts));
    }
    splits.push_back(std::move(shards));
  }
  return splits;
}

TEST(ShardTest, PartitionsCountWhatTheWholeTableCounts) {
  const data::BinarizedTable whole = WholeTable();
  const std::vector<Itemset> itemsets = SmallItemsets(whole.encoding.features.size());
  // One rule is already in place, so that all four counts are exercised and not just `pos` and
  // `neg`.
  const std::vector<Itemset> rules = {{0, 1}};
  std::vector<std::vector<Counts>> reference;
  for (const std::vector<Shard>& shards : Splits(whole.encoding)) {
    std::vector<std::vector<Counts>> per_shard;
    for (const Shard& shard : shards) per_shard.push_back(Count(shard, rules, itemsets));
    std::vector<Counts> summed;
    for (size_t i = 0; i < itemsets.size(); ++i) summed.push_back(Sum(per_shard, i));
    // Splits puts the single shard first, so its counts become the reference for the splits into
    // two and five. The empty itemset at index 0 holds for all records, so its `pos` and `pox`
    // together are the total positive weight. Neither alone would be, as rule {0, 1} moves some of
    // it to `pox`.
    if (reference.empty()) {
      reference.push_back(summed);
      // One shard of every row weighs what the binarised table weighs.
      EXPECT_DOUBLE_EQ(summed[0].pos + summed[0].pox,
                       whole.dataset.weights.SizeOf(base::Bitmap::Range(0, whole.dataset.num_pos)));
      continue;
    }
    for (size_t i = 0; i < itemsets.size(); ++i) {
      EXPECT_DOUBLE_EQ(summed[i].pos, reference[0][i].pos) << shards.size() << " shards, " << i;
      EXPECT_DOUBLE_EQ(summed[i].neg, reference[0][i].neg) << shards.size() << " shards, " << i;
      EXPECT_DOUBLE_EQ(summed[i].pox, reference[0][i].pox) << shards.size() << " shards, " << i;
      EXPECT_DOUBLE_EQ(summed[i].nex, reference[0][i].nex) << shards.size() << " shards, " << i;
    }
  }
}

// The certificate's soundness: a candidate no shard proposed gains at most the sum of the
// shards' bounds, and a threshold request returns every candidate that reaches it.
TEST(ShardTest, BoundsCoverEveryCandidateLeftOut) {
  const data::BinarizedTable whole = WholeTable();
  const std::vector<Itemset> itemsets = SmallItemsets(whole.encoding.features.size());
  const objective::ObjectiveParams<Coverage> params = Params();
  // Once from an empty rule set and once with a rule in place, where part of a candidate's records
  // is already covered.
  for (const std::vector<Itemset>& rules : {std::vector<Itemset>{}, std::vector<Itemset>{{0, 1}}}) {
    for (const std::vector<Shard>& shards : Splits(whole.encoding)) {
      ProposeRequest<Coverage> request{.rules = rules, .params = params, .keep = 3};
      // A rule's complexity cost is charged once for the whole table, so each shard charges its
      // share: with five shards 0.5 becomes 0.1, and the five shares add up to 0.5 again. The
      // request is built afresh for each split, so the division doesn't compound.
      request.params.beta_complex /= static_cast<double>(shards.size());
      std::set<Itemset> proposed;
      double bound = 0;
      std::vector<std::vector<Counts>> per_shard;
      for (const Shard& shard : shards) {
        learner::SubmodularLearner learner = ExactLearner();
        const Proposal p = Propose(shard, learner, request);
        // The bound is used below as a limit on everything the shard left out, so the test stops
        // here if the shard doesn't report it as proven.
        ASSERT_TRUE(p.proven);
        EXPECT_LE(p.itemsets.size(), 3u);
        proposed.insert(p.itemsets.begin(), p.itemsets.end());
        // A candidate missing from all proposals gains at most each shard's bound on that shard,
        // so over the whole table it gains at most their sum.
        bound += p.bound;
        per_shard.push_back(Count(shard, rules, itemsets));
      }
      for (size_t i = 0; i < itemsets.size(); ++i) {
        // One shard proposing a candidate is enough to exempt it, since the bounds speak only of
        // those left out.
        if (proposed.contains(itemsets[i])) continue;
        // Uses the undivided `params`, because the summed counts already stand for the whole
        // table. The 1e-9 below absorbs rounding in the sums.
        const double gain = GlobalGain<Coverage>(params, Sum(per_shard, i), itemsets[i].size(), 0, 0);
        EXPECT_LE(gain, bound + 1e-9) << shards.size() << " shards, itemset " << i;
      }
    }
  }
}

// A single shard of all rows is used, so its gains are the global ones and the complexity cost
// needs no sharing out. `keep` is 1, so a request that honoured it over the threshold would fail
// as soon as two candidates pass.
TEST(ShardTest, AThresholdReturnsEveryCandidateThatReachesIt) {
  const data::BinarizedTable whole = WholeTable();
  const std::vector<Itemset> itemsets = SmallItemsets(whole.encoding.features.size());
  const Shard shard = ShardOfRows(whole.encoding, 0, kRows);
  const objective::ObjectiveParams<Coverage> params = Params();
  const std::vector<Counts> counts = Count(shard, {}, itemsets);
  for (double threshold : {0.0, 10.0, 40.0}) {
    learner::SubmodularLearner learner = ExactLearner();
    const Proposal p =
        Propose(shard, learner,
                ProposeRequest<Coverage>{.params = params, .keep = 1, .threshold = threshold});
    EXPECT_TRUE(p.proven);
    const std::set<Itemset> proposed(p.itemsets.begin(), p.itemsets.end());
    for (size_t i = 0; i < itemsets.size(); ++i) {
      const double gain = GlobalGain<Coverage>(params, counts[i], itemsets[i].size(), 0, 0);
      // Checks one direction: proposals below the threshold are allowed, but none above it may be
      // missing. The margin leaves out candidates that tie with the threshold, where rounding
      // could decide either way.
      if (gain > threshold + 1e-9) {
        EXPECT_TRUE(proposed.contains(itemsets[i])) << "threshold " << threshold << ", " << i;
      }
    }
  }
}

TEST(ShardTest, AShardReadsBackFromItsBytes) {
  const data::BinarizedTable whole = WholeTable();
  // Rows 40 to 129, a slice from the middle of the table, so 90 records.
  const Shard shard = ShardOfRows(whole.encoding, 40, 130);
  absl::StatusOr<Shard> back = ShardFromBytes(ShardBytes(shard));
  ASSERT_TRUE(back.ok()) << back.status().message();
  EXPECT_EQ(back->num_records(), shard.num_records());
  EXPECT_DOUBLE_EQ(back->pos_weight, shard.pos_weight);
  const std::vector<Itemset> itemsets = SmallItemsets(whole.encoding.features.size());
  const std::vector<Counts> want = Count(shard, {{2}}, itemsets);
  const std::vector<Counts> got = Count(*back, {{2}}, itemsets);
  for (size_t i = 0; i < itemsets.size(); ++i) {
    // Exact equality, unlike the summed comparisons elsewhere: the same additions over restored
    // weights must give the same bits.
    EXPECT_EQ(got[i].pos, want[i].pos);
    EXPECT_EQ(got[i].nex, want[i].nex);
  }
}

TEST(ShardTest, RefusesBytesOfNoShard) {
  const data::BinarizedTable whole = WholeTable();
  const std::string bytes = ShardBytes(ShardOfRows(whole.encoding, 0, 30));
  struct Case {
    std::string bytes;
    const char* why;
  };
  // Each case but the empty one makes a single change to valid bytes. Replacing five bytes with
  // five keeps the length, so that case can't be refused for its size.
  const Case cases[] = {
      {"", "empty"},
      {"other" + bytes.substr(5), "another format"},
      {bytes.substr(0, bytes.size() - 1), "cut short"},
      {bytes + "x", "bytes after the shard"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ShardFromBytes(c.bytes).ok()) << c.why;
  }
}

TEST(ShardTest, APartitionWithoutAColumnTheEncodingReadsFails) {
  const data::BinarizedTable whole = WholeTable();
  // Weight and label are present, so c is the one column of the planted table that is absent.
  absl::StatusOr<data::RawTable> raw = data::ReadRawTable("a,b,x,w,y\n1,0,3,1,1\n");
  ASSERT_TRUE(raw.ok());
  absl::StatusOr<Shard> shard = MakeShard(*raw, whole.encoding);
  ASSERT_FALSE(shard.ok());
  EXPECT_THAT(shard.status().message(), HasSubstr("c"));
}

// The pool the pattern tests choose from: every nonempty itemset of one or two features.
std::vector<Itemset> PoolOf(const data::BinarizedTable& whole) {
  std::vector<Itemset> pool = SmallItemsets(whole.encoding.features.size());
  // Relies on SmallItemsets putting the empty itemset first. Left in, it would cover every record
  // and so belong to every pattern.
  pool.erase(pool.begin());
  return pool;
}

// The weights (positive, negative) of the records some pool itemset of `chosen` covers, and
// of those that both pool itemsets a and b cover, read from merged patterns.
std::pair<double, double> UnionOf(const std::vector<Pattern>& merged, const std::set<int>& chosen) {
  std::pair<double, double> sum;
  for (const Pattern& p : merged) {
    for (int i : p.members) {
      if (chosen.count(i)) {
        sum.first += p.pos;
        sum.second += p.neg;
        // A pattern's weight counts once however many of its members are chosen: members {0, 3, 7}
        // with `chosen` {0, 3} add it one time, as a union requires.
        break;
      }
    }
  }
  return sum;
}

TEST(ShardTest, MergedPatternsCountEveryUnionAndOverlapOfThePool) {
  const data::BinarizedTable whole = WholeTable();
  const std::vector<Itemset> pool = PoolOf(whole);
  const int n = static_cast<int>(pool.size());
  const Shard all = ShardOfRows(whole.encoding, 0, kRows);
  // Subsets of the pool: each alone, neighbours, a spread of five, the whole pool, none.
  std::vector<std::set<int>> subsets = {{}, {0, n / 2, n - 1, 3, 7}};
  std::set<int> every;
  for (int i = 0; i < n; ++i) {
    subsets.push_back({i});
    // The last itemset has no right-hand neighbour, hence the guard.
    if (i + 1 < n) subsets.push_back({i, i + 1});
    every.insert(i);
  }
  subsets.push_back(every);
  for (const std::vector<Shard>& shards : Splits(whole.encoding)) {
    std::vector<std::vector<Pattern>> per_shard;
    // Pattern members are positions in `pool`, so all shards must be given the same pool in the
    // same order for the patterns to merge.
    for (const Shard& shard : shards) per_shard.push_back(Patterns(shard, pool));
    const std::vector<Pattern> merged = MergedPatterns(per_shard);
    for (const std::set<int>& subset : subsets) {
      std::vector<Itemset> rules;
      for (int i : subset) rules.push_back(pool[i]);
      // The subset serves as the rules and the empty itemset as the only candidate. Since that
      // candidate holds for all records, its `pox` and `nex` are exactly the weights the rules
      // cover together. With no rules both are 0, matching an empty union.
      const Counts expected = Count(all, rules, {{}})[0];
      const auto [pos, neg] = UnionOf(merged, subset);
      EXPECT_DOUBLE_EQ(pos, expected.pox) << shards.size() << " shards, " << subset.size();
      EXPECT_DOUBLE_EQ(neg, expected.nex) << shards.size() << " shards, " << subset.size();
    }
    // What two itemsets cover together: the patterns that hold both.
    for (int a : {0, 4}) {
      for (int b : {1, n - 1}) {
        std::pair<double, double> both;
        for (const Pattern& p : merged) {
          const std::set<int> members(p.members.begin(), p.members.end());
          if (members.count(a) && members.count(b)) {
            both.first += p.pos;
            both.second += p.neg;
          }
        }
        // With a as the rule and b as the candidate, `pox` and `nex` weigh the records that both
        // cover. For a = 0 and b = 1 these are {0} and {0, 1}, so the overlap is all of {0, 1}.
        const Counts expected = Count(all, {pool[a]}, {pool[b]})[0];
        EXPECT_DOUBLE_EQ(both.first, expected.pox) << shards.size() << " shards";
        EXPECT_DOUBLE_EQ(both.second, expected.nex) << shards.size() << " shards";
      }
    }
  }
}

// A rule set of pool itemsets over the whole table's records, as the one-machine learner
// holds it.
model::RuleSet WholeRuleSet(const Shard& all, const std::vector<Itemset>& rules) {
  model::RuleSet set = model::MakeRuleSet(all.weights);
  for (const Itemset& itemset : rules) {
    // The pointers are borrowed from the shard's table, which must outlive the loop body. A record
    // meets the itemset when it is in each feature's bitmap, hence the intersection.
    std::vector<const base::Bitmap*> pos, neg;
    for (int id : itemset) {
      pos.push_back(all.table.pos.at(id).get());
      neg.push_back(all.table.neg.at(id).get());
    }
    set.Add(model::MakeRule(itemset, base::Share(base::Bitmap::AndMany(pos)),
                            base::Share(base::Bitmap::AndMany(neg)), all.weights.span()));
  }
  return set;
}

TEST(ShardTest, ReselectionOverPatternsValuesRuleSetsAsTheWholeTable) {
  const data::BinarizedTable whole = WholeTable();
  const std::vector<Itemset> pool = PoolOf(whole);
  const Shard all = ShardOfRows(whole.encoding, 0, kRows);
  const objective::ObjectiveParams<Coverage> params = Params();
  const std::vector<Itemset> rules = {pool[0], pool[5]};
  // The value computed straight from the records, which the patterns must reproduce without seeing
  // any record.
  const double expected = params.EvalRuleSet(WholeRuleSet(all, rules));
  for (const std::vector<Shard>& shards : Splits(whole.encoding)) {
    std::vector<std::vector<Pattern>> per_shard;
    for (const Shard& shard : shards) per_shard.push_back(Patterns(shard, pool));
    learner::SubmodularLearner learner = ExactLearner();
    absl::StatusOr<PoolChoice> choice =
        ReselectFromPool<Coverage>(learner, params, pool, MergedPatterns(per_shard), rules);
    ASSERT_TRUE(choice.ok()) << choice.status().message();
    EXPECT_NEAR(choice->current, expected, 1e-9 * std::abs(expected)) << shards.size();
    // Asserted because the optional is dereferenced below.
    ASSERT_TRUE(choice->rules.has_value());
    EXPECT_LE(choice->rules->size(), 4u);
    // The chosen pool itemsets are worth on the whole table what the patterns said, their
    // lengths' cost included.
    const double chosen = params.EvalRuleSet(WholeRuleSet(all, *choice->rules));
    EXPECT_NEAR(choice->value, chosen, 1e-9 * std::abs(chosen)) << shards.size();
    // The current two rules are in the pool and within the limit of four, so an exact choice can't
    // be worth less than they are.
    EXPECT_GE(choice->value, expected) << shards.size();
  }
}

TEST(ShardTest, ReselectionRefusesARuleOutsideThePool) {
  const data::BinarizedTable whole = WholeTable();
  // Rule {2} is missing from this pool, and patterns record coverage of pool itemsets only, so its
  // value could not be worked out from them.
  const std::vector<Itemset> pool = {{0}, {1}};
  const Shard all = ShardOfRows(whole.encoding, 0, kRows);
  learner::SubmodularLearner learner = ExactLearner();
  absl::StatusOr<PoolChoice> choice =
      ReselectFromPool<Coverage>(learner, Params(), pool, Patterns(all, pool), {{2}});
  EXPECT_FALSE(choice.ok());
}

}  // namespace
}  // namespace cluster
