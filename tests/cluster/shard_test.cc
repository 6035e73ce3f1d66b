#include "cluster/shard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cluster/shard_requests.h"
#include "data/binarize.h"
#include "lattice/coverage.h"

namespace cluster {
namespace {

using lattice::Coverage;
using ::testing::HasSubstr;

// A table of `rows` rows whose label follows two planted rules, (a and b) or (c and x > 6),
// with a label flipped now and then, and a weight column; the same rows every run.
std::string PlantedCsv(int begin, int end) {
  std::string text = "a,b,c,x,w,y\n";
  uint64_t state = 12345;
  const auto next = [&state](int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % n);
  };
  for (int row = 0; row < end; ++row) {
    const int a = next(2), b = next(2), c = next(2), x = next(10), w = 1 + next(3);
    int y = (a && b) || (c && x > 6);
    if (next(20) == 0) y = 1 - y;
    if (row >= begin) {
      text += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
              std::to_string(x) + "," + std::to_string(w) + "," + std::to_string(y) + "\n";
    }
  }
  return text;
}

constexpr int kRows = 240;

data::BinarizedTable WholeTable() {
  absl::StatusOr<data::RawTable> raw = data::ReadRawTable(PlantedCsv(0, kRows));
  EXPECT_TRUE(raw.ok());
  absl::StatusOr<data::BinarizedTable> table =
      data::Binarize(*raw, "y", "w", data::LabelRule{}, /*bins=*/4, /*negate=*/true);
  EXPECT_TRUE(table.ok()) << table.status().message();
  return std::move(table).value();
}

Shard ShardOfRows(const data::Encoding& encoding, int begin, int end) {
  absl::StatusOr<data::RawTable> raw = data::ReadRawTable(PlantedCsv(begin, end));
  EXPECT_TRUE(raw.ok());
  absl::StatusOr<Shard> shard = MakeShard(*raw, encoding);
  EXPECT_TRUE(shard.ok()) << shard.status().message();
  return std::move(shard).value();
}

// Every itemset of one or two features, the empty one first.
std::vector<Itemset> SmallItemsets(int num_features) {
  std::vector<Itemset> all = {{}};
  for (int i = 0; i < num_features; ++i) {
    all.push_back({i});
    for (int j = i + 1; j < num_features; ++j) all.push_back({i, j});
  }
  return all;
}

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
      shards.push_back(ShardOfRows(encoding, kRows * p / parts, kRows * (p + 1) / parts));
    }
    splits.push_back(std::move(shards));
  }
  return splits;
}

TEST(ShardTest, PartitionsCountWhatTheWholeTableCounts) {
  const data::BinarizedTable whole = WholeTable();
  const std::vector<Itemset> itemsets = SmallItemsets(whole.encoding.features.size());
  const std::vector<Itemset> rules = {{0, 1}};
  std::vector<std::vector<Counts>> reference;
  for (const std::vector<Shard>& shards : Splits(whole.encoding)) {
    std::vector<std::vector<Counts>> per_shard;
    for (const Shard& shard : shards) per_shard.push_back(Count(shard, rules, itemsets));
    std::vector<Counts> summed;
    for (size_t i = 0; i < itemsets.size(); ++i) summed.push_back(Sum(per_shard, i));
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
  for (const std::vector<Itemset>& rules : {std::vector<Itemset>{}, std::vector<Itemset>{{0, 1}}}) {
    for (const std::vector<Shard>& shards : Splits(whole.encoding)) {
      ProposeRequest<Coverage> request{.rules = rules, .params = params, .keep = 3};
      request.params.beta_complex /= static_cast<double>(shards.size());
      std::set<Itemset> proposed;
      double bound = 0;
      std::vector<std::vector<Counts>> per_shard;
      for (const Shard& shard : shards) {
        learner::SubmodularLearner learner = ExactLearner();
        const Proposal p = Propose(shard, learner, request);
        ASSERT_TRUE(p.proven);
        EXPECT_LE(p.itemsets.size(), 3u);
        proposed.insert(p.itemsets.begin(), p.itemsets.end());
        bound += p.bound;
        per_shard.push_back(Count(shard, rules, itemsets));
      }
      for (size_t i = 0; i < itemsets.size(); ++i) {
        if (proposed.contains(itemsets[i])) continue;
        const double gain = GlobalGain<Coverage>(params, Sum(per_shard, i), itemsets[i].size(), 0, 0);
        EXPECT_LE(gain, bound + 1e-9) << shards.size() << " shards, itemset " << i;
      }
    }
  }
}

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
      if (gain > threshold + 1e-9) {
        EXPECT_TRUE(proposed.contains(itemsets[i])) << "threshold " << threshold << ", " << i;
      }
    }
  }
}

TEST(ShardTest, AShardReadsBackFromItsBytes) {
  const data::BinarizedTable whole = WholeTable();
  const Shard shard = ShardOfRows(whole.encoding, 40, 130);
  absl::StatusOr<Shard> back = ShardFromBytes(ShardBytes(shard));
  ASSERT_TRUE(back.ok()) << back.status().message();
  EXPECT_EQ(back->num_records(), shard.num_records());
  EXPECT_DOUBLE_EQ(back->pos_weight, shard.pos_weight);
  const std::vector<Itemset> itemsets = SmallItemsets(whole.encoding.features.size());
  const std::vector<Counts> want = Count(shard, {{2}}, itemsets);
  const std::vector<Counts> got = Count(*back, {{2}}, itemsets);
  for (size_t i = 0; i < itemsets.size(); ++i) {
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
  absl::StatusOr<data::RawTable> raw = data::ReadRawTable("a,b,x,w,y\n1,0,3,1,1\n");
  ASSERT_TRUE(raw.ok());
  absl::StatusOr<Shard> shard = MakeShard(*raw, whole.encoding);
  ASSERT_FALSE(shard.ok());
  EXPECT_THAT(shard.status().message(), HasSubstr("c"));
}

}  // namespace
}  // namespace cluster
