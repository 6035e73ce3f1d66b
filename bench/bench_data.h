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
  uint32_t numPos = 0, numNeg = 0;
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
  uint32_t numPos = 0, numNeg = 0;
  int numFeatures = 0;
  double minDensity = 0, densitySpan = 0;
  double posBoost = 0;
};

// Draws feature by feature, the positives before the negatives: a fixed seed gives a fixed
// table, and the caller may go on drawing from rng after it.
inline Table RandomTable(std::mt19937& rng, const RandomTableShape& shape) {
  Table t{.numPos = shape.numPos, .numNeg = shape.numNeg};
  for (int k = 0; k < shape.numFeatures; ++k) {
    const double density = shape.minDensity + shape.densitySpan * k / (shape.numFeatures - 1);
    t.pos.push_back(base::Share(Draw(rng, 0, shape.numPos, std::min(1.0, density + shape.posBoost))));
    t.neg.push_back(base::Share(Draw(rng, shape.numPos, shape.numPos + shape.numNeg, density)));
    t.ids.push_back(k);
  }
  return t;
}

// Record weights drawn uniformly from [0.5, 1.5).
inline lattice::RecordWeights RandomWeights(std::mt19937& rng, uint32_t numRecords) {
  std::uniform_real_distribution<float> w(0.5f, 1.5f);
  auto list = std::make_shared<std::vector<float>>(numRecords);
  for (float& x : *list) x = w(rng);
  return list;
}

inline lattice::DatasetPtr NewRoot(const Table& t, lattice::RecordWeights weights = nullptr) {
  return lattice::NewRootDataset(t.pos, t.neg, t.ids, t.numPos, t.numNeg, std::move(weights));
}

// The training split `name`.train.csv of the shared data folder, its bitmaps run-optimised;
// nullopt when it cannot be loaded (the folder is not there on every machine).
inline std::optional<Table> LoadShared(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / ".." / ".." /
                                     "shared" / "data" / (name + ".train.csv");
  data::Result<data::BinaryDataset> loaded =
      data::LoadBinaryDatasetFromCSV(path.string(), "label", "");
  if (!loaded.ok()) return std::nullopt;
  data::BinaryDataset& bds = loaded.value();
  Table t{.numPos = static_cast<uint32_t>(bds.NumPos), .numNeg = static_cast<uint32_t>(bds.NumNeg)};
  for (data::BinaryFeature& f : bds.Features) {
    f.Pos.RunOptimize();
    f.Neg.RunOptimize();
    t.pos.push_back(base::Share(std::move(f.Pos)));
    t.neg.push_back(base::Share(std::move(f.Neg)));
    t.ids.push_back(f.ID);
  }
  return t;
}

}  // namespace bench
