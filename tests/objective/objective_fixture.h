// Small random datasets for the subproblem optimiser's tests, and the objective's set
// functions computed from scratch by set algebra, independently of the code under test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/bitmap.h"
#include "editions.h"
#include "lattice/conditional_dataset.h"
#include "objective/diff_submodular.h"
#include "objective/params.h"

namespace objectivetest {

using base::Bitmap;
using lattice::DatasetPtr;

struct DataSpec {
  uint32_t seed = 1;
  int num_pos = 24;
  int num_neg = 24;
  int num_features = 8;
  bool weighted = false;
  double density = 0.6;
  int full_features = 0;  // the first features are carried by every record
};

// Three datasets from consecutive seeds: 9 features; 10 weighted features; 12 dense
// features over more positives than negatives.
inline std::vector<DataSpec> MixedSpecs(uint32_t first_seed) {
  return {
      {.seed = first_seed, .num_features = 9},
      {.seed = first_seed + 1, .num_features = 10, .weighted = true},
      {.seed = first_seed + 2, .num_pos = 30, .num_neg = 12, .num_features = 12, .density = 0.75},
  };
}

// A root over random features, with some records covered by an imaginary rule set (moved to
// the excluded classes by Exclude), conditioned once so that every statistic is filled.
// Weighted datasets draw record weights from {0, 0.25, 0.5, 1, 2}.
template <lattice::Edition E>
inline DatasetPtr<E> RandomDataset(const DataSpec& s) {
  std::mt19937 rng(s.seed);
  std::bernoulli_distribution carries(s.density), covered(0.25);
  std::vector<base::BitmapPtr> pos, neg;
  std::vector<int> ids;
  for (int k = 0; k < s.num_features; ++k) {
    Bitmap p, n;
    for (int r = 0; r < s.num_pos; ++r) {
      if (k < s.full_features || carries(rng)) p.Add(r);
    }
    for (int r = 0; r < s.num_neg; ++r) {
      if (k < s.full_features || carries(rng)) n.Add(s.num_pos + r);
    }
    pos.push_back(base::Share(std::move(p)));
    neg.push_back(base::Share(std::move(n)));
    ids.push_back(100 + 3 * k);
  }
  lattice::RecordWeights weights;
  if (s.weighted) {
    const float choices[] = {0, 0.25f, 0.5f, 1, 2};
    std::uniform_int_distribution<int> pick(0, 4);
    std::vector<float> w;
    for (int r = 0; r < s.num_pos + s.num_neg; ++r) w.push_back(choices[pick(rng)]);
    weights = lattice::RecordWeights(std::move(w));
  }
  const DatasetPtr<E> root =
      lattice::MakeRootDataset<E>(pos, neg, ids, s.num_pos, s.num_neg, weights);
  Bitmap covered_pos, covered_neg;
  for (int r = 0; r < s.num_pos; ++r) {
    if (covered(rng)) covered_pos.Add(r);
  }
  for (int r = 0; r < s.num_neg; ++r) {
    if (covered(rng)) covered_neg.Add(s.num_pos + r);
  }
  // The coverage edition never excludes negatives.
  const base::BitmapPtr negs =
      E::kExcludesCoveredNegatives ? base::Share(std::move(covered_neg)) : nullptr;
  return root->Exclude(base::Share(std::move(covered_pos)), negs)->Conditioned(nullptr);
}

template <lattice::Edition E>
inline objective::ObjectiveParams<E> TestParams(const lattice::Dataset<E>& d) {
  objective::ObjectiveParams<E> p;
  p.beta_pos = IsF1<E> ? 1.0 : 1.5;
  p.beta_neg = 1.0;
  p.beta_complex = 0.2;
  p.beta_diverse = 0.3;
  if constexpr (requires { p.data_pos; }) p.data_pos = d.sum_weights().pos;
  return p;
}

template <lattice::Edition E>
inline objective::DiffSubmodularObjectivePtr<E> MakeObjective(
    const DatasetPtr<E>& d, const objective::ObjectiveParams<E>& params, int parallelism = 3,
    bool allow_random = false, base::Random* random = nullptr) {
  auto obj = objective::MakeDiffSubmodularObjective(d, params,
                                                    {.max_length = 8,
                                                     .parallelism = parallelism,
                                                     .allow_random = allow_random,
                                                     .random = random});
  obj->ComputeReusableStats();
  return obj;
}

// A random dataset with the test parameters and its objective, reusable gains computed.
template <lattice::Edition E>
struct Case {
  DatasetPtr<E> data;
  objective::ObjectiveParams<E> params;
  objective::DiffSubmodularObjectivePtr<E> obj;
  std::unique_ptr<base::Random> random;  // what obj's randomised procedures draw from
};

template <lattice::Edition E>
inline Case<E> MakeCase(const DataSpec& shape, int parallelism = 3, bool allow_random = false) {
  Case<E> c;
  c.data = RandomDataset<E>(shape);
  c.params = TestParams(*c.data);
  c.random = std::make_unique<base::Random>();
  c.obj = MakeObjective(c.data, c.params, parallelism, allow_random, c.random.get());
  return c;
}

// Weighted size by summing the weights of the ids one by one.
template <lattice::Edition E>
inline double W(const lattice::Dataset<E>& d, const Bitmap& b) {
  double sum = 0;
  for (uint32_t id : b.ToVector()) sum += d.weights().Of(id);
  return sum;
}

// Member x of the records carrying every feature of items: U.x ∩ F_i.x over items.
template <lattice::Edition E>
inline Bitmap Covered(const lattice::Dataset<E>& d, const std::vector<int>& items, int x) {
  Bitmap c = d.parts()[x]->Clone();
  for (int i : items) c.AndInPlace(*d.Features()[i][x]);
  return c;
}

// Member x of the exclusion parts: the records lacking some feature of items.
template <lattice::Edition E>
inline Bitmap Excluded(const lattice::Dataset<E>& d, const std::vector<int>& items, int x) {
  return base::AndNot(*d.parts()[x], Covered(d, items, x));
}

struct FG {
  double f, g;
};

// Coverage edition: F(S) and G(S) by their definitions. F1 edition: the log F and G of
// the coverage of S against the coverage of the empty set.
template <lattice::Edition E>
inline FG SetFunctions(const lattice::Dataset<E>& d, const objective::ObjectiveParams<E>& p,
                       const std::vector<int>& items) {
  if constexpr (IsF1<E>) {
    const double tp = W(d, Covered(d, items, lattice::kPos));
    const double fp = W(d, Covered(d, items, lattice::kNeg));
    const double tp0 = W(d, *d.parts().pos), fp0 = W(d, *d.parts().neg);
    return {std::log(tp0 + fp0 + p.data_pos) - std::log(tp + fp + p.data_pos),
            p.beta_pos * (std::log(std::max(tp0, 0.1)) - std::log(std::max(tp, 0.1)))};
  } else {
    return {p.beta_neg * W(d, Excluded(d, items, lattice::kNeg)) +
                p.beta_diverse * W(d, Excluded(d, items, lattice::kPox)),
            p.beta_pos * W(d, Excluded(d, items, lattice::kPos)) +
                p.beta_complex * static_cast<double>(items.size())};
  }
}

// F1 edition: the positive weight TP(S) and the covered weight cov(S) of S's coverage.
template <lattice::Edition E>
inline FG Modular(const lattice::Dataset<E>& d, const std::vector<int>& items) {
  const double tp = W(d, Covered(d, items, lattice::kPos));
  return {tp, tp + W(d, Covered(d, items, lattice::kNeg))};
}

inline std::vector<int> Without(std::vector<int> items, int i) {
  std::erase(items, i);
  return items;
}

inline std::vector<int> With(std::vector<int> items, int i) {
  items.push_back(i);
  return items;
}

// A few item sets of every size for a dataset with n candidate features.
inline std::vector<std::vector<int>> SampleSets(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<int>> sets = {{}};
  for (int size = 1; size <= n; ++size) {
    for (int rep = 0; rep < 2; ++rep) {
      std::vector<int> all(n);
      for (int i = 0; i < n; ++i) all[i] = i;
      std::shuffle(all.begin(), all.end(), rng);
      sets.emplace_back(all.begin(), all.begin() + size);
    }
  }
  return sets;
}

}  // namespace objectivetest
