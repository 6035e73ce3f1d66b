// The exact rule search as the learner runs it: a depth-first top-1 search (ExecDFS,
// one-slot heap, no time limit to speak of) with the incremental-gain objective and the
// default parameters, serial and with the root's children spread over two threads; for the
// first rule, and for the fifth, once four rules found greedily have taken the easy gains
// (such a search often has to prove that nothing gains any more). Tables:
//   - mushroom and kr-vs-kp training splits from the shared data directory (the root built
//     as Fit builds it);
//   - a synthetic 100,000 x 200 table (fixed seed): feature densities spread over 10% to
//     50%, and a record is positive when it satisfies one of three planted rules of two or
//     three features, with 5% of the labels flipped, so that good rules exist and the bounds
//     have something to bite on.
// Reported: visited nodes (full statistics prepared) per search and per second of wall time;
// the CPU time column is the whole process's, so a parallel search shows both threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/log.h"
#include "bench_data.h"
#include "lattice/conditional_dataset.h"
#include "lattice/max_objective.h"
#include "lattice/search_executors.h"
#include "lattice/search_node.h"
#include "learner/main_loop.h"
#include "learner/settings.h"
#include "objective/incremental_gain.h"

namespace {

// Counts the nodes a search visits: the full statistics preparations of its objectives
// (minimal ones only score warm starts). Everything else is the wrapped objective's.
class CountingObjective : public lattice::LatticeMaxObjective<lattice::Coverage> {
 public:
  CountingObjective(std::shared_ptr<lattice::LatticeMaxObjective<lattice::Coverage>> inner,
                    std::shared_ptr<std::atomic<int64_t>> visits)
      : inner_(std::move(inner)), visits_(std::move(visits)) {}

  std::shared_ptr<lattice::MaxObjective<lattice::Coverage>> Derive(
      const lattice::DatasetEnvironment<lattice::Coverage>& env,
      const lattice::ItemsetState& state) const override {
    return std::make_shared<CountingObjective>(
        std::dynamic_pointer_cast<lattice::LatticeMaxObjective<lattice::Coverage>>(
            inner_->Derive(env, state)),
        visits_);
  }
  void PrepareStatistics(const lattice::SearchContext<lattice::Coverage>& ctx,
                         bool minimal) override {
    if (!minimal) visits_->fetch_add(1, std::memory_order_relaxed);
    inner_->PrepareStatistics(ctx, minimal);
  }
  double Estimate() const override { return inner_->Estimate(); }
  double Eval() const override { return inner_->Eval(); }
  bool Extendable(const lattice::SearchContext<lattice::Coverage>& ctx) const override {
    return inner_->Extendable(ctx);
  }
  double UpperBound() const override { return inner_->UpperBound(); }
  bool Valid() const override { return inner_->Valid(); }
  double ChildScore(const lattice::SumWeights64<lattice::Coverage>& pw,
                    const lattice::SumWeights64<lattice::Coverage>& cw) const override {
    return inner_->ChildScore(pw, cw);
  }
  double LookaheadSupportBound(const lattice::SearchContext<lattice::Coverage>& ctx,
                               int step) const override {
    return inner_->LookaheadSupportBound(ctx, step);
  }
  int MaxDepth() const override { return inner_->MaxDepth(); }

 private:
  std::shared_ptr<lattice::LatticeMaxObjective<lattice::Coverage>> inner_;
  std::shared_ptr<std::atomic<int64_t>> visits_;
};

using bench::Table;

Table Load(const std::string& name) {
  std::optional<Table> table = bench::LoadShared(name);
  if (!table) {
    std::fprintf(stderr, "cannot load %s\n", name.c_str());
    std::exit(1);
  }
  return std::move(*table);
}

Table Synthetic() {
  constexpr uint32_t kRecords = 100000;
  constexpr int kFeatures = 200;
  std::mt19937 rng(20240613);
  std::vector<std::vector<bool>> has(kFeatures, std::vector<bool>(kRecords));
  for (int k = 0; k < kFeatures; ++k) {
    std::bernoulli_distribution in(0.1 + 0.4 * k / (kFeatures - 1));
    for (uint32_t r = 0; r < kRecords; ++r) has[k][r] = in(rng);
  }
  const std::vector<std::vector<int>> planted = {{150, 180}, {120, 160, 199}, {170, 190, 140}};
  std::bernoulli_distribution flip(0.05);
  std::vector<uint32_t> positives, negatives;
  for (uint32_t r = 0; r < kRecords; ++r) {
    bool label = false;
    for (const std::vector<int>& rule : planted) {
      bool all = true;
      for (int k : rule) all = all && has[k][r];
      label = label || all;
    }
    (label != flip(rng) ? positives : negatives).push_back(r);
  }
  // Record ids: positives first, then negatives.
  Table t{.num_pos = static_cast<uint32_t>(positives.size()),
          .num_neg = static_cast<uint32_t>(negatives.size())};
  for (int k = 0; k < kFeatures; ++k) {
    std::vector<uint32_t> p, n;
    for (size_t i = 0; i < positives.size(); ++i) {
      if (has[k][positives[i]]) p.push_back(static_cast<uint32_t>(i));
    }
    for (size_t i = 0; i < negatives.size(); ++i) {
      if (has[k][negatives[i]]) n.push_back(static_cast<uint32_t>(positives.size() + i));
    }
    t.pos.push_back(base::Share(base::Bitmap::FromSorted(p)));
    t.neg.push_back(base::Share(base::Bitmap::FromSorted(n)));
    t.ids.push_back(k);
  }
  return t;
}

// All three built on first use: 0 mushroom, 1 kr-vs-kp, 2 synthetic.
const Table& TableOf(int which) {
  static const Table tables[] = {Load("mushroom"), Load("kr-vs-kp"), Synthetic()};
  return tables[which];
}

// 16 rules of up to depth items, searches that are never cut short, the heuristic
// alternating with exact subset searches of up to 8 items.
learner::SubmodularLearner LearnerFor(int depth) {
  return learner::MakeSubmodularLearner({.max_num_rules = 16,
                                         .max_rule_length = depth,
                                         .local_search_max_iter = 32,
                                         .time_limit = std::chrono::hours(24 * 365),
                                         .parallelism = 2,
                                         .exact_in_heuristic = true,
                                         .exact_max_size = 8,
                                         .beam_width = 64});
}

// The dataset the learner searches for its rule number `rule` (0 for the first): the root
// as Fit builds it, with the positives of the rules found before (greedily, each the best
// of its search) moved to the excluded classes.
lattice::DatasetPtr<lattice::Coverage> SearchedDataset(const Table& table, int depth, int rule) {
  const learner::SubmodularLearner learner = LearnerFor(depth);
  const objective::ObjectiveParams<lattice::Coverage> params =
      learner::SuggestParams<lattice::Coverage>(learner, table.num_pos, table.num_neg);
  const auto obj = learner::MakeIncrementalGainObjective(learner, params);
  auto conditioned = [&](const lattice::DatasetPtr<lattice::Coverage>& d) {
    lattice::DatasetCondition<lattice::Coverage> cond{.child_score = obj->ChildScoreFunc()};
    return d->Conditioned(&cond);
  };
  const lattice::DatasetPtr<lattice::Coverage> root =
      conditioned(bench::MakeRoot<lattice::Coverage>(table));
  lattice::DatasetPtr<lattice::Coverage> ds = root;
  base::Bitmap covered;
  for (int i = 0; i < rule; ++i) {
    const auto found =
        lattice::ExecDFS<lattice::Coverage>(learner::SearchSettingsOf(learner), ds, obj, {}, true);
    if (found.empty() || found.front()->state.empty()) break;
    lattice::DatasetCondition<lattice::Coverage> cond{
        .suffix_indices = root->FeatureIdsToIndices(found.front()->state),
        .without_children = true};
    covered.OrInPlace(*root->Conditioned(&cond)->parts().pos);
    ds = conditioned(root->Exclude(base::Share(covered.Clone()), nullptr));
  }
  return ds;
}

// Args: table (0 mushroom, 1 kr-vs-kp, 2 synthetic), MaxDepth, parallel (0/1), rule (how
// many rules were found before this search).
void BM_ExecDfs(benchmark::State& state) {
  const Table& table = TableOf(static_cast<int>(state.range(0)));
  const int depth = static_cast<int>(state.range(1));
  const bool parallel = state.range(2) != 0;
  const learner::SubmodularLearner learner = LearnerFor(depth);
  const objective::ObjectiveParams<lattice::Coverage> params =
      learner::SuggestParams<lattice::Coverage>(learner, table.num_pos, table.num_neg);
  const auto obj = learner::MakeIncrementalGainObjective(learner, params);
  const lattice::DatasetPtr<lattice::Coverage> ds =
      SearchedDataset(table, depth, static_cast<int>(state.range(3)));

  auto visits = std::make_shared<std::atomic<int64_t>>(0);
  double best = 0;
  for (auto _ : state) {
    auto counted = std::make_shared<CountingObjective>(obj, visits);
    const auto found = lattice::ExecDFS<lattice::Coverage>(learner::SearchSettingsOf(learner), ds,
                                                           counted, {}, parallel);
    best = found.empty() ? 0 : found.front()->score;
  }
  const auto nodes = static_cast<double>(visits->load());
  state.counters["nodes"] = benchmark::Counter(nodes, benchmark::Counter::kAvgIterations);
  state.counters["nodes/s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
  state.counters["best"] = best;
}
BENCHMARK(BM_ExecDfs)
    ->ArgNames({"table", "depth", "parallel", "rule"})
    ->ArgsProduct({{0, 1, 2}, {3, 5}, {0, 1}, {0, 4}})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
