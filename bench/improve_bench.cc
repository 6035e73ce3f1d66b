// The subproblem optimiser on one dataset: the reusable gains of a new objective, one
// gradient record, one improvement step, local search, and improvement until it stops.
// The table is synthetic: 20,000 records (30% positive, a quarter of them already covered)
// x 60 features whose densities are spread over 20% to 80%, drawn from a fixed seed.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_data.h"
#include "heuristic/add_and_swap.h"
#include "heuristic/improvement.h"
#include "heuristic/modular_bounds.h"
#include "lattice/conditional_dataset.h"
#include "objective/diff_submodular.h"
#include "objective/draft_rule.h"

namespace {

constexpr uint32_t kNumPos = 6000;
constexpr uint32_t kNumNeg = 14000;
constexpr int kNumFeatures = 60;

lattice::DatasetPtr<lattice::Coverage> MakeDataset(bool weighted) {
  std::mt19937 rng(20240612);
  const bench::Table table = bench::RandomTable(rng, {.num_pos = kNumPos,
                                                      .num_neg = kNumNeg,
                                                      .num_features = kNumFeatures,
                                                      .min_density = 0.2,
                                                      .density_span = 0.6,
                                                      .pos_boost = 0.1});
  const lattice::RecordWeights weights =
      weighted ? bench::RandomWeights(rng, kNumPos + kNumNeg) : lattice::RecordWeights();
  const base::BitmapPtr covered = base::Share(bench::Draw(rng, 0, kNumPos, 0.25));
  return bench::MakeRoot<lattice::Coverage>(table, weights)
      ->Exclude(covered, nullptr)
      ->Conditioned(nullptr);
}

const lattice::DatasetPtr<lattice::Coverage>& Dataset(bool weighted) {
  static const lattice::DatasetPtr<lattice::Coverage> unweighted = MakeDataset(false);
  static const lattice::DatasetPtr<lattice::Coverage> withWeights = MakeDataset(true);
  return weighted ? withWeights : unweighted;
}

objective::ObjectiveParams<lattice::Coverage> Params() {
  const double p = kNumPos, n = kNumNeg;
  return {{.beta_pos = (p + n) / p,
           .beta_neg = 2 * (p + n) / n,
           .beta_complex = 2,
           .beta_diverse = 0.25 * (p + n) / p}};
}

// A new objective with its reusable gains and an empty gradient cache.
objective::DiffSubmodularObjectivePtr<lattice::Coverage> MakeObjective(bool weighted,
                                                                       int parallelism = 2) {
  auto obj = objective::MakeDiffSubmodularObjective(Dataset(weighted), Params(),
                                                    {.max_length = 8, .parallelism = parallelism});
  obj->ComputeReusableStats();
  return obj;
}

// Arg: weighted (0/1).
void BM_ComputeReusableStats(benchmark::State& state) {
  const bool weighted = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(MakeObjective(weighted));
}
BENCHMARK(BM_ComputeReusableStats)
    ->ArgName("weighted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// One gradient record at a set of three items, computed afresh (not served from the cache).
// Args: weighted (0/1), parallel (0/1).
void BM_GradientsAt(benchmark::State& state) {
  const bool weighted = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    const objective::DiffSubmodularObjectivePtr<lattice::Coverage> obj = MakeObjective(weighted);
    const objective::DraftRule<lattice::Coverage> set = objective::MakeDraftRule(*obj, {3, 17, 40});
    state.ResumeTiming();
    benchmark::DoNotOptimize(heuristic::GradientsAt(*obj, set, state.range(1) != 0));
  }
}
BENCHMARK(BM_GradientsAt)
    ->ArgNames({"weighted", "parallel"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

// Local search from the empty set. Arg: weighted (0/1).
void BM_LocalSearch(benchmark::State& state) {
  const objective::DiffSubmodularObjectivePtr<lattice::Coverage> obj =
      MakeObjective(state.range(0) != 0);
  for (auto _ : state) {
    objective::DraftRule<lattice::Coverage> set = objective::MakeDraftRule(*obj, {});
    heuristic::SwapItemsLocally(*obj, set, 64);
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_LocalSearch)->ArgName("weighted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Improvement from the empty set until it stops, then local search: the heuristic's pass
// without the exact search, with a fresh gradient cache each time. Args: weighted (0/1),
// parallel (0/1).
void BM_ImproveUntil(benchmark::State& state) {
  const bool weighted = state.range(0) != 0;
  double value = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const objective::DiffSubmodularObjectivePtr<lattice::Coverage> obj = MakeObjective(weighted);
    state.ResumeTiming();
    objective::DraftRule<lattice::Coverage> set =
        heuristic::ImproveUntil(*obj, objective::MakeDraftRule(*obj, {}), 64, state.range(1) != 0);
    heuristic::SwapItemsLocally(*obj, set, 64);
    value = obj->GainAt(set);
  }
  state.counters["F-G"] = value;
}
BENCHMARK(BM_ImproveUntil)
    ->ArgNames({"weighted", "parallel"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
