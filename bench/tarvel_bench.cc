// The heuristic rule construction (Tarvel) for the first rule of a run: on the real tables
// mushroom (5,686 records x 115 features) and kr-vs-kp (2,237 x 73) of the shared data
// folder, and on a synthetic table of 100,000 records (30% positive) x 200 features whose
// densities are spread over 10% to 60%, drawn from a fixed seed. Default learner settings
// (restricted exact search of up to 8 items on), suggested parameters, one thread or two.
// Each benchmark runs for both editions.
//
// Tarvel logs its improvement steps; run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "heuristic/construction.h"
#include "lattice/conditional_dataset.h"
#include "learner/main_loop.h"
#include "learner/settings.h"
#include "objective/incremental_gain.h"

namespace {

constexpr uint32_t kSyntheticPos = 30000;
constexpr uint32_t kSyntheticNeg = 70000;
constexpr int kSyntheticFeatures = 200;

// One table as the learner's root dataset, with the parameters a run would suggest.
template <lattice::Edition E>
struct Problem {
  lattice::DatasetPtr<E> root;
  objective::ObjectiveParams<E> params;
};

// 16 rules of up to 8 items, 5 s a search, the heuristic alternating with exact subset
// searches of up to 8 items.
learner::SubmodularLearner Learner(int parallelism) {
  return learner::MakeSubmodularLearner({.max_num_rules = 16,
                                         .max_rule_length = 8,
                                         .local_search_max_iter = 32,
                                         .time_limit = std::chrono::seconds(5),
                                         .parallelism = parallelism,
                                         .exact_in_heuristic = true,
                                         .exact_max_size = 8,
                                         .beam_width = 64});
}

// The root conditioned by the objective's child score, as a run builds it.
template <lattice::Edition E>
Problem<E> MakeProblem(const bench::Table& table) {
  const learner::SubmodularLearner learner = Learner(1);
  Problem<E> p;
  p.params = learner::SuggestParams<E>(learner, table.num_pos, table.num_neg);
  lattice::DatasetCondition<E> cond{
      .child_score = learner::MakeIncrementalGainObjective(learner, p.params)->ChildScoreFunc()};
  p.root = bench::MakeRoot<E>(table)->Conditioned(&cond);
  return p;
}

template <lattice::Edition E>
std::optional<Problem<E>> LoadShared(const std::string& name) {
  const std::optional<bench::Table> table = bench::LoadShared(name);
  if (!table) return std::nullopt;
  return MakeProblem<E>(*table);
}

template <lattice::Edition E>
Problem<E> Synthetic() {
  std::mt19937 rng(20240613);
  return MakeProblem<E>(bench::RandomTable(rng, {.num_pos = kSyntheticPos,
                                                 .num_neg = kSyntheticNeg,
                                                 .num_features = kSyntheticFeatures,
                                                 .min_density = 0.1,
                                                 .density_span = 0.5,
                                                 .pos_boost = 0.15}));
}

// All three built once per process, on first use: 0 mushroom, 1 kr-vs-kp, 2 synthetic.
template <lattice::Edition E>
const std::optional<Problem<E>>& Table(int which) {
  static const std::optional<Problem<E>> tables[] = {LoadShared<E>("mushroom"),
                                                     LoadShared<E>("kr-vs-kp"), Synthetic<E>()};
  return tables[which];
}

// Args: table (0 mushroom, 1 kr-vs-kp, 2 synthetic 100,000 x 200), parallelism.
template <lattice::Edition E>
void BM_ConstructRule(benchmark::State& state) {
  const std::optional<Problem<E>>& table = Table<E>(static_cast<int>(state.range(0)));
  if (!table) {
    state.SkipWithError("shared dataset not found");
    return;
  }
  const learner::SubmodularLearner learner = Learner(static_cast<int>(state.range(1)));
  size_t length = 0;
  for (auto _ : state) {
    const std::vector<std::vector<int>> rule = heuristic::ConstructRule(
        learner::HeuristicSettingsOf(learner), table->root, table->params, {});
    length = rule[0].size();
  }
  state.counters["rule_length"] = static_cast<double>(length);
}
BENCHMARK_TEMPLATE(BM_ConstructRule, lattice::Coverage)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->ArgNames({"table", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_ConstructRule, lattice::F1)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->ArgNames({"table", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
