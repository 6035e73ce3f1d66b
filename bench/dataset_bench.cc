// Conditioning a dataset on one feature, the step the lattice search makes at every node
// it expands. The table is synthetic: 100,000 records (30% positive) x 200 features whose
// densities are spread over 10% to 30%, drawn from a fixed seed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench_data.h"
#include "lattice/conditional_dataset.h"

namespace {

constexpr uint32_t kNumPos = 30000;
constexpr uint32_t kNumNeg = 70000;
constexpr int kNumFeatures = 200;

// The root conditioned with an empty suffix, as the learner holds it before a search.
lattice::DatasetPtr<lattice::Coverage> MakeDataset(bool weighted) {
  std::mt19937 rng(20240611);
  const bench::Table table = bench::RandomTable(rng, {.num_pos = kNumPos,
                                                      .num_neg = kNumNeg,
                                                      .num_features = kNumFeatures,
                                                      .min_density = 0.1,
                                                      .density_span = 0.2});
  const lattice::RecordWeights weights =
      weighted ? bench::RandomWeights(rng, kNumPos + kNumNeg) : lattice::RecordWeights();
  return bench::MakeRoot<lattice::Coverage>(table, weights)->Conditioned(nullptr);
}

const lattice::DatasetPtr<lattice::Coverage>& Dataset(bool weighted) {
  static const lattice::DatasetPtr<lattice::Coverage> unweighted = MakeDataset(false);
  static const lattice::DatasetPtr<lattice::Coverage> withWeights = MakeDataset(true);
  return weighted ? withWeights : unweighted;
}

// The positive weight of the child at the given quantile among the children of feature 0:
// a bound there keeps that share of the children out.
double QuantileBound(const lattice::Dataset<lattice::Coverage>& d, double quantile) {
  if (quantile == 0) return 0;
  lattice::DatasetCondition<lattice::Coverage> cond{.suffix_indices = {0}};
  std::vector<double> pos;
  for (const lattice::SumWeights64<lattice::Coverage>& w : d.Conditioned(&cond)->feature_weights())
    pos.push_back(w.pos);
  std::sort(pos.begin(), pos.end());
  return pos[static_cast<size_t>(quantile * (pos.size() - 1))];
}

// Args: weighted (0/1), percentage of children the bound drops.
void BM_ConditionedOnOneFeature(benchmark::State& state) {
  const lattice::Dataset<lattice::Coverage>& d = *Dataset(state.range(0) != 0);
  const double bound = QuantileBound(d, state.range(1) / 100.0);
  size_t children = 0;
  for (auto _ : state) {
    lattice::DatasetCondition<lattice::Coverage> cond{.suffix_indices = {0},
                                                      .pos_supp_bound = bound};
    lattice::DatasetPtr<lattice::Coverage> child = d.Conditioned(&cond);
    children = child->NumChild();
    benchmark::DoNotOptimize(child);
  }
  state.counters["children"] = static_cast<double>(children);
}
BENCHMARK(BM_ConditionedOnOneFeature)
    ->ArgNames({"weighted", "dropped%"})
    ->ArgsProduct({{0, 1}, {0, 50, 90}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
