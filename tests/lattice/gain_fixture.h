// Test fixtures for the lattice search: random labelled datasets, a simple coverage-style
// objective with sound bounds, and brute-force enumeration to check searches against.
//
// The objective scores an itemset S as (w(Pos) - w(Neg)) - kComplexity·|S|. No descendant
// can score above w(Pos) - kComplexity·(|S| + 1), which gives the upper bound, and a node
// `step` levels down needs more than LowerBound() + kComplexity·(|S| + step) positive weight
// to beat the heap, which gives the lookahead bound. Weights are multiples of 0.5 and the
// complexity is 0.25, so every sum is exact and bound comparisons are not blurred by
// rounding.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "base/bitmap.h"
#include "editions.h"
#include "lattice/conditional_dataset.h"
#include "lattice/search_context.h"
#include "lattice/search_node.h"

namespace lattice::fixture {

inline constexpr double kComplexity = 0.25;
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Every node the objective fully prepared, with its environment, in visiting order.
template <Edition E>
class VisitLog {
 public:
  void Add(const DatasetEnvironment<E>& env, const ItemsetState& state) {
    std::lock_guard<std::mutex> lock(mu_);
    visits_.emplace_back(env, state);
  }
  std::vector<std::pair<DatasetEnvironment<E>, ItemsetState>> Visits() const {
    std::lock_guard<std::mutex> lock(mu_);
    return visits_;
  }
  std::vector<ItemsetState> States() const {
    std::vector<ItemsetState> out;
    for (const auto& v : Visits()) out.push_back(v.second);
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<DatasetEnvironment<E>, ItemsetState>> visits_;
};

template <Edition E>
struct GainOptions {
  int max_depth = 3;
  // Off: no upper bound and no lookahead bound, so walks show their bare shape.
  bool bounds = true;
  // The upper bound of a node is its own score (nothing below can be expanded profitably).
  bool bound_is_score = false;
  std::shared_ptr<VisitLog<E>> log;
};

template <Edition E>
class Gain : public LatticeMaxObjective<E> {
 public:
  explicit Gain(GainOptions<E> opt, DatasetEnvironment<E> env = {}, ItemsetState state = {})
      : opt_(std::move(opt)), env_(std::move(env)), state_(std::move(state)) {}

  std::shared_ptr<MaxObjective<E>> Derive(const DatasetEnvironment<E>& env,
                                          const ItemsetState& state) const override {
    return std::make_shared<Gain>(opt_, env, state);
  }
  void PrepareStatistics(const SearchContext<E>&, bool minimal) override {
    // ToDataset may build the dataset just for this call: keep it alive while reading it.
    const DatasetPtr<E> dataset = env_.ToDataset();
    pos_ = dataset->sum_weights().pos;
    neg_ = dataset->sum_weights().neg;
    if (!minimal && opt_.log) opt_.log->Add(env_, state_);
  }
  double Eval() const override { return (pos_ - neg_) - kComplexity * Length(); }
  double UpperBound() const override {
    if (opt_.bound_is_score) return Eval();
    return opt_.bounds ? pos_ - kComplexity * (Length() + 1) : kInf;
  }
  double Estimate() const override { return pos_ - kComplexity * (Length() + 1); }
  bool Extendable(const SearchContext<E>&) const override { return Length() < opt_.max_depth; }
  int MaxDepth() const override { return opt_.max_depth; }
  bool Valid() const override { return true; }
  double ChildScore(const SumWeights64<E>&, const SumWeights64<E>& cw) const override {
    return cw.pos / (1 + cw.neg);
  }
  double LookaheadSupportBound(const SearchContext<E>& ctx, int step) const override {
    if (!opt_.bounds) return -kInf;
    const double t = ctx.LowerBound() + kComplexity * (Length() + step);
    if constexpr (!E::kBoundsGainByParts) return t;
    // The F1 edition's search also compares the bound with ln(max(Pos, 0.1)) - ln(0.1)
    // (these datasets have no already covered positives); the smaller of the two forms is
    // sound under both comparisons.
    const double log_form = t < 0.1 ? -kInf : std::log(t) - std::log(0.1);
    return std::min(t, log_form);
  }

 private:
  double Length() const { return static_cast<double>(state_.size()); }

  GainOptions<E> opt_;
  DatasetEnvironment<E> env_;
  ItemsetState state_;
  double pos_ = 0, neg_ = 0;
};

template <Edition E>
std::shared_ptr<Gain<E>> MakeGain(GainOptions<E> opt = {}) {
  return std::make_shared<Gain<E>>(std::move(opt));
}

struct RandomTable {
  int num_features = 36;
  int num_pos = 20;
  int num_neg = 20;
  bool weighted = true;
  double density = 0.5;
};

// A root dataset as the learner builds it: every feature id is 100 + its column, record
// weights drawn from {0.5, 1, 1.5, 2}; conditioned once with an empty suffix, so features
// without positive weight are dropped and the rest sorted by the objective's child score.
template <Edition E>
inline DatasetPtr<E> RandomRoot(const RandomTable& t, unsigned seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution has(t.density);
  const auto n = static_cast<uint32_t>(t.num_pos + t.num_neg);
  std::vector<base::BitmapPtr> feature_pos, feature_neg;
  std::vector<int> ids;
  for (int f = 0; f < t.num_features; ++f) {
    base::Bitmap pos, neg;
    for (uint32_t r = 0; r < n; ++r) {
      if (has(rng)) (r < static_cast<uint32_t>(t.num_pos) ? pos : neg).Add(r);
    }
    feature_pos.push_back(base::Share(std::move(pos)));
    feature_neg.push_back(base::Share(std::move(neg)));
    ids.push_back(100 + f);
  }
  RecordWeights weights;
  if (t.weighted) {
    std::uniform_int_distribution<int> halves(1, 4);
    std::vector<float> w;
    for (uint32_t r = 0; r < n; ++r) w.push_back(0.5f * halves(rng));
    weights = RecordWeights(std::move(w));
  }
  const DatasetPtr<E> raw =
      MakeRootDataset<E>(feature_pos, feature_neg, ids, t.num_pos, t.num_neg, weights);
  Gain<E> proto({});
  DatasetCondition<E> cond;
  cond.child_score = [&proto](const SumWeights64<E>& pw, const SumWeights64<E>& cw) {
    return proto.ChildScore(pw, cw);
  };
  return raw->Conditioned(&cond);
}

// The score of every itemset of at most maxDepth of the root's candidate features, keyed
// by its sorted feature ids.
template <Edition E>
inline std::map<ItemsetState, double> BruteForce(const DatasetPtr<E>& root, int max_depth) {
  std::map<ItemsetState, double> scores;
  std::vector<int> indices;
  auto visit = [&](auto&& self, int from) -> void {
    DatasetCondition<E> cond;
    cond.suffix_indices = indices;
    cond.without_children = true;
    const DatasetPtr<E> child = root->Conditioned(&cond);
    const SumWeights64<E>& w = child->sum_weights();
    ItemsetState ids = root->IndicesToFeatureIds(indices);
    std::sort(ids.begin(), ids.end());
    scores[ids] = (w.pos - w.neg) - kComplexity * static_cast<double>(indices.size());
    if (static_cast<int>(indices.size()) == max_depth) return;
    for (int i = from; i < root->NumChild(); ++i) {
      indices.push_back(i);
      self(self, i + 1);
      indices.pop_back();
    }
  };
  visit(visit, 0);
  return scores;
}

// The k best scores of a brute-force table, best first.
inline std::vector<double> TopScores(const std::map<ItemsetState, double>& scores, int k) {
  std::vector<double> all;
  for (const auto& [ids, score] : scores) all.push_back(score);
  std::sort(all.begin(), all.end(), std::greater<>());
  all.resize(std::min<size_t>(k, all.size()));
  return all;
}

inline ItemsetState Sorted(ItemsetState s) {
  std::sort(s.begin(), s.end());
  return s;
}

// Runs a search with the heap's log lines swallowed.
template <typename Run>
auto Quietly(const Run& run) {
  ::testing::internal::CaptureStderr();
  auto out = run();
  ::testing::internal::GetCapturedStderr();
  return out;
}

}  // namespace lattice::fixture
