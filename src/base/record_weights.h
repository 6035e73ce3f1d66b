// The weight of every record of a table, by record id. A table without a weight column has
// no weights, and then every record weighs 1: this type is the one place that says so.
//
// The weights are shared, never copied: the loaded table, every dataset the learner derives
// from it and every rule set read the same array. Immutable once made, so any thread may
// read it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/bitmap.h"
#include "base/bitmap_ops.h"

namespace base {

class RecordWeights {
 public:
  // Every record weighs 1.
  RecordWeights() = default;
  // The given weight per record id; empty means every record weighs 1.
  explicit RecordWeights(std::vector<float> weights) {
    if (!weights.empty()) weights_ = std::make_shared<const std::vector<float>>(std::move(weights));
  }

  // Whether every record weighs 1.
  bool unit() const { return weights_ == nullptr; }

  float Of(int64_t id) const { return weights_ ? (*weights_)[id] : 1.0f; }

  // The weight per record id; empty when every record weighs 1, the form the weighted sizes
  // of bitmap_ops.h take.
  std::span<const float> span() const {
    return weights_ ? std::span<const float>(*weights_) : std::span<const float>();
  }

  // The summed weight of the records of bits.
  double SizeOf(const Bitmap& bits) const { return WeightedSize(bits, span()); }

  // The weights of the given records, in that order (unit when these are).
  RecordWeights Select(std::span<const uint32_t> ids) const {
    if (unit()) return {};
    std::vector<float> selected;
    selected.reserve(ids.size());
    for (uint32_t id : ids) selected.push_back((*weights_)[id]);
    return RecordWeights(std::move(selected));
  }

 private:
  std::shared_ptr<const std::vector<float>> weights_;  // null: every record weighs 1
};

}  // namespace base
