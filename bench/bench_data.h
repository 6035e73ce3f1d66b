// The tables the benchmarks run on: synthetic ones drawn from a caller's fixed seed, and the
// real ones of the shared data folder. A table is per feature the bitmaps of its positive and
// negative records, with record ids numbering the positives first, as the loader does.
//
// Header-only, because every bench/*.cc file is a program of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "data/binary_dataset.h"
#include "lattice/conditional_dataset.h"

namespace bench {

struct Table {
  std::vector<base::BitmapPtr> pos, neg;
  std::vector<int> ids;
  uint32_t num_pos = 0, num_neg = 0;
};

// The records of [lo, hi), each present with the given probability.
inline base::Bitmap Draw(std::mt19937& rng, uint32_t lo, uint32_t hi, double density) {
  std::bernoulli_distribution in(density);
  std::vector<uint32_t> ids;
  for (uint32_t r = lo; r < hi; ++r) {
    if (in(rng)) ids.push_back(r);
  }
  return base::Bitmap::FromSorted(ids);
}

// Feature k of n has density minDensity + densitySpan * k / (n - 1) among the negatives, and
// posBoost more (at most 1) among the positives, so that rules are worth having when it is
// above 0.
struct RandomTableShape {
  uint32_t num_pos = 0, num_neg = 0;
  int num_features = 0;
  double min_density = 0, density_span = 0;
  double pos_boost = 0;
};

// Draws feature by feature, the positives before the negatives: a fixed seed gives a fixed
// table, and the caller may go on drawing from rng after it.
inline Table RandomTable(std::mt19937& rng, const RandomTableShape& shape) {
  Table t{.num_pos = shape.num_pos, .num_neg = shape.num_neg};
  for (int k = 0; k < shape.num_features; ++k) {
    const double density = shape.min_density + shape.density_span * k / (shape.num_features - 1);
    t.pos.push_back(
        base::Share(Draw(rng, 0, shape.num_pos, std::min(1.0, density + shape.pos_boost))));
    t.neg.push_back(base::Share(Draw(rng, shape.num_pos, shape.num_pos + shape.num_neg, density)));
    t.ids.push_back(k);
  }
  return t;
}

// Record weights drawn uniformly from [0.5, 1.5).
inline lattice::RecordWeights RandomWeights(std::mt19937& rng, uint32_t numRecords) {
  std::uniform_real_distribution<float> w(0.5f, 1.5f);
  std::vector<float> list(numRecords);
  for (float& x : list) x = w(rng);
  return lattice::RecordWeights(std::move(list));
}

template <lattice::Edition E>
lattice::DatasetPtr<E> MakeRoot(const Table& t, lattice::RecordWeights weights = {}) {
  return lattice::MakeRootDataset<E>(t.pos, t.neg, t.ids, t.num_pos, t.num_neg, std::move(weights));
}

// The training split `name`.train.csv of the shared data folder, its bitmaps run-optimised;
// nullopt when it cannot be loaded (the folder is not there on every machine).
inline std::optional<Table> LoadShared(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / ".." / ".." /
                                     "shared" / "data" / (name + ".train.csv");
  absl::StatusOr<data::BinaryDataset> loaded =
      data::LoadBinaryDatasetFromCSV(path.string(), "label", "");
  if (!loaded.ok()) return std::nullopt;
  data::BinaryDataset& bds = loaded.value();
  Table t{.num_pos = static_cast<uint32_t>(bds.num_pos),
          .num_neg = static_cast<uint32_t>(bds.num_neg)};
  for (data::BinaryFeature& f : bds.features) {
    f.pos.RunOptimize();
    f.neg.RunOptimize();
    t.pos.push_back(base::Share(std::move(f.pos)));
    t.neg.push_back(base::Share(std::move(f.neg)));
    t.ids.push_back(f.id);
  }
  return t;
}

}  // namespace bench
