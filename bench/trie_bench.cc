// The trie steps of the lattice search: building a map trie for a node of 32 candidate
// features, and stepping into children of map and array tries with and without reuse (the
// depth-first walker reuses, the parallel and breadth-first walkers do not). The table is
// synthetic: 20,000 records (30% positive) whose features have densities spread over 10% to
// 50%, drawn from a fixed seed.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_data.h"
#include "lattice/array_trie.h"
#include "lattice/conditional_dataset.h"
#include "lattice/map_trie.h"

namespace {

constexpr uint32_t kNumPos = 6000;
constexpr uint32_t kNumNeg = 14000;

// The root over n features conditioned with an empty suffix, as the search holds a node.
lattice::DatasetPtr<lattice::Coverage> MakeDataset(int n, bool weighted) {
  std::mt19937 rng(20240612 + n);
  const bench::Table table = bench::RandomTable(rng, {.num_pos = kNumPos,
                                                      .num_neg = kNumNeg,
                                                      .num_features = n,
                                                      .min_density = 0.1,
                                                      .density_span = 0.4});
  const lattice::RecordWeights weights =
      weighted ? bench::RandomWeights(rng, kNumPos + kNumNeg) : lattice::RecordWeights();
  return bench::MakeRoot<lattice::Coverage>(table, weights)->Conditioned(nullptr);
}

const lattice::DatasetPtr<lattice::Coverage>& Dataset(int n) {
  static const lattice::DatasetPtr<lattice::Coverage> d16 = MakeDataset(16, true);
  static const lattice::DatasetPtr<lattice::Coverage> d32 = MakeDataset(32, true);
  return n == 16 ? d16 : d32;
}

void BM_NewMapTrie(benchmark::State& state) {
  const lattice::DatasetPtr<lattice::Coverage>& ds = Dataset(32);
  for (auto _ : state) benchmark::DoNotOptimize(lattice::MakeMapTrie<lattice::Coverage>(ds));
}
BENCHMARK(BM_NewMapTrie)->Unit(benchmark::kMillisecond);

void BM_NewArrayTrie(benchmark::State& state) {
  const lattice::DatasetPtr<lattice::Coverage>& ds = Dataset(16);
  for (auto _ : state) benchmark::DoNotOptimize(lattice::MakeArrayTrie<lattice::Coverage>(ds));
}
BENCHMARK(BM_NewArrayTrie)->Unit(benchmark::kMillisecond);

// Stepping into the last child of a 32-feature map trie (31 features left, 15 of them in the
// 64-bit storage). Arg: reuse.
void BM_MapTrieConditioned(benchmark::State& state) {
  const lattice::MapTriePtr<lattice::Coverage> t =
      lattice::MakeMapTrie<lattice::Coverage>(Dataset(32));
  const lattice::MapTrieCondition cond{.suffix = t->NumChild() - 1, .reuse = state.range(0) != 0};
  for (auto _ : state) benchmark::DoNotOptimize(t->Conditioned(cond));
}
BENCHMARK(BM_MapTrieConditioned)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

lattice::ArrayTrieCondition<lattice::Coverage> Step(int b, bool reuse) {
  return {.suffix = b,
          .reuse = reuse,
          .reorder_gap = 8,
          .pos_supp_bound = 0,
          .child_score = lattice::JaccardScore<lattice::Coverage>};
}

// Stepping into the last child of a 16-feature array trie (15 features left). Arg: reuse.
void BM_ArrayTrieConditioned(benchmark::State& state) {
  const lattice::ArrayTriePtr<lattice::Coverage> t =
      lattice::MakeArrayTrie<lattice::Coverage>(Dataset(16));
  const lattice::ArrayTrieCondition<lattice::Coverage> cond =
      Step(t->NumChild() - 1, state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(t->Conditioned(cond));
}
BENCHMARK(BM_ArrayTrieConditioned)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Every node down to depth 3 below a child of the root of a 16-feature array trie, children
// in ascending order, as a depth-first worker visits them: the root's children are stepped
// into without reuse (the root is shared), the nodes below with or without. Returns the
// number of nodes visited.
int Walk(const lattice::ArrayTrie<lattice::Coverage>& t, int depth, bool reuse) {
  int nodes = 1;
  if (depth == 0) return nodes;
  for (int b = 0; b < t.NumChild(); ++b) {
    nodes += Walk(*t.Conditioned(Step(b, reuse)), depth - 1, reuse);
  }
  return nodes;
}

int WalkFromRoot(const lattice::ArrayTrie<lattice::Coverage>& root, bool reuse) {
  int nodes = 1;
  for (int b = 0; b < root.NumChild(); ++b) {
    nodes += Walk(*root.Conditioned(Step(b, false)), 2, reuse);
  }
  return nodes;
}

void BM_ArrayTrieWalk(benchmark::State& state) {
  const lattice::ArrayTriePtr<lattice::Coverage> t =
      lattice::MakeArrayTrie<lattice::Coverage>(Dataset(16));
  const bool reuse = state.range(0) != 0;
  int nodes = 0;
  for (auto _ : state) nodes = WalkFromRoot(*t, reuse);
  state.counters["nodes"] = nodes;
  state.counters["nodes/s"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ArrayTrieWalk)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
