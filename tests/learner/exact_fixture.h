// Fixtures for checking the exact rule search with the learner's own objective: random
// labelled tables turned into the dataset a rule search receives (the root conditioned with
// the objective's child score, optionally with the records of a few earlier rules moved to
// the excluded classes), and brute-force scores of every itemset up to a length.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/bitmap.h"
#include "editions.h"
#include "lattice/conditional_dataset.h"
#include "lattice/search_node.h"
#include "learner/main_loop.h"
#include "learner/settings.h"
#include "objective/incremental_gain.h"
#include "objective/params.h"

namespace learner::exact {

// Record weights: unit and halves keep every float32 trie sum exact, so searched and
// enumerated scores agree to the last bit; arbitrary ones are compared with a tolerance.
enum class Weighting { kUnit, kHalves, kArbitrary };

struct Table {
  int num_features = 12;
  int num_pos = 150;
  int num_neg = 150;
  Weighting weights = Weighting::kUnit;
  // Earlier rules (random itemsets of one or two features) whose records count as covered.
  int covered_rules = 0;
  // F1 edition: the earlier rules cover only negatives (the coverage edition then excludes
  // nothing).
  bool negatives_only = false;
  unsigned seed = 1;
};

// A learner for exact searches of itemsets up to maxDepth, with no time limit to speak of.
inline SubmodularLearner ExactLearner(int max_depth) {
  SubmodularLearner learner = MakeSubmodularLearner(4);
  learner.settings.max_rule_length = max_depth;
  learner.settings.time_limit = std::chrono::hours(24);
  learner.settings.parallelism = 2;
  return learner;
}

// The records a rule of the given root features covers (class members of the root).
template <lattice::Edition E>
inline lattice::Parts<E> Covered(const lattice::DatasetPtr<E>& root, std::vector<int> indices) {
  lattice::DatasetCondition<E> cond{.suffix_indices = std::move(indices), .without_children = true};
  return root->Conditioned(&cond)->parts();
}

// The dataset a rule search of the learner receives: the table's root conditioned with
// obj's child score (as Fit builds it) and, after earlier rules, the root with their
// records excluded and conditioned again (as the main loop does; the coverage edition
// excludes positives only).
template <lattice::Edition E>
inline lattice::DatasetPtr<E> SearchDataset(const Table& t,
                                            const objective::IncrementalGainObjective<E>& obj) {
  std::mt19937 rng(t.seed);
  std::uniform_real_distribution<double> density(0.15, 0.75);
  const auto n = static_cast<uint32_t>(t.num_pos + t.num_neg);
  std::vector<base::BitmapPtr> pos, neg;
  std::vector<int> ids;
  for (int f = 0; f < t.num_features; ++f) {
    std::bernoulli_distribution in_pos(density(rng)), in_neg(density(rng));
    base::Bitmap p, q;
    for (uint32_t r = 0; r < n; ++r) {
      if (r < static_cast<uint32_t>(t.num_pos) ? in_pos(rng) : in_neg(rng)) {
        (r < static_cast<uint32_t>(t.num_pos) ? p : q).Add(r);
      }
    }
    pos.push_back(base::Share(std::move(p)));
    neg.push_back(base::Share(std::move(q)));
    ids.push_back(100 + f);
  }
  lattice::RecordWeights weights;
  if (t.weights != Weighting::kUnit) {
    std::uniform_int_distribution<int> halves(1, 4);
    std::uniform_real_distribution<float> any(0.3f, 2.1f);
    std::vector<float> w;
    for (uint32_t r = 0; r < n; ++r) {
      w.push_back(t.weights == Weighting::kHalves ? 0.5f * halves(rng) : any(rng));
    }
    weights = lattice::RecordWeights(std::move(w));
  }
  const lattice::DatasetPtr<E> raw =
      lattice::MakeRootDataset<E>(pos, neg, ids, t.num_pos, t.num_neg, std::move(weights));
  lattice::DatasetCondition<E> cond{.child_score = obj.ChildScoreFunc()};
  const lattice::DatasetPtr<E> root = raw->Conditioned(&cond);
  if (t.covered_rules == 0) return root;

  base::Bitmap covered_pos, covered_neg;
  std::uniform_int_distribution<int> feature(0, root->NumChild() - 1);
  for (int k = 0; k < t.covered_rules; ++k) {
    std::vector<int> rule = {feature(rng)};
    if (k % 2 == 1) rule.push_back((rule[0] + 1 + feature(rng) % 3) % root->NumChild());
    const lattice::Parts<E> c = Covered(root, rule);
    covered_pos.OrInPlace(*c.pos);
    covered_neg.OrInPlace(*c.neg);
  }
  const base::BitmapPtr neg_bits =
      E::kExcludesCoveredNegatives ? base::Share(std::move(covered_neg)) : nullptr;
  if (t.negatives_only) covered_pos = base::Bitmap();
  lattice::DatasetPtr<E> rest = root->Exclude(base::Share(std::move(covered_pos)), neg_bits);
  lattice::DatasetCondition<E> again{.child_score = obj.ChildScoreFunc()};
  return rest->Conditioned(&again);
}

// Scores of itemsets keyed by their sorted feature ids.
using ScoreTable = std::map<lattice::ItemsetState, double>;

inline lattice::ItemsetState Sorted(lattice::ItemsetState s) {
  std::sort(s.begin(), s.end());
  return s;
}

// The score of the itemset's records in ds, as the objective defines it (coverage edition:
// its length is the complexity).
template <lattice::Edition E>
inline double ScoreOf(const lattice::DatasetPtr<E>& ds, const objective::ObjectiveParams<E>& params,
                      const lattice::ItemsetState& itemset) {
  const lattice::Parts<E> parts = Covered(ds, ds->FeatureIdsToIndices(itemset));
  return params.EvalAt(*ds, parts, static_cast<double>(itemset.size()));
}

// Calls visit(indices) for every itemset of at most maxDepth of ds's candidate features
// (given by their indices, ascending; the empty itemset included).
template <lattice::Edition E, typename Visit>
void ForEachItemset(const lattice::DatasetPtr<E>& ds, int max_depth, const Visit& visit) {
  std::vector<int> indices;
  auto walk = [&](auto&& self, int from) -> void {
    visit(indices);
    if (static_cast<int>(indices.size()) == max_depth) return;
    for (int i = from; i < ds->NumChild(); ++i) {
      indices.push_back(i);
      self(self, i + 1);
      indices.pop_back();
    }
  };
  walk(walk, 0);
}

// The score of every itemset of at most maxDepth of ds's candidate features.
template <lattice::Edition E>
inline ScoreTable BruteForce(const lattice::DatasetPtr<E>& ds,
                             const objective::ObjectiveParams<E>& params, int max_depth) {
  ScoreTable scores;
  ForEachItemset(ds, max_depth, [&](const std::vector<int>& indices) {
    scores[Sorted(ds->IndicesToFeatureIds(indices))] =
        params.EvalAt(*ds, Covered(ds, indices), static_cast<double>(indices.size()));
  });
  return scores;
}

inline std::pair<lattice::ItemsetState, double> Best(const ScoreTable& scores) {
  auto it = std::max_element(scores.begin(), scores.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
  return *it;
}

// Runs a search with the heap's log lines swallowed.
template <typename Run>
auto Quietly(const Run& run) {
  testing::internal::CaptureStderr();
  auto out = run();
  testing::internal::GetCapturedStderr();
  return out;
}

}  // namespace learner::exact
