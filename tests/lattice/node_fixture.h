// Small nodes and a fixed-bound objective for the tests of a search node's children.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

#include "base/bitmap.h"
#include "lattice/conditional_dataset.h"
#include "lattice/dataset_environment.h"
#include "lattice/gain_fixture.h"
#include "lattice/search_context.h"

namespace lattice::fixture {

// An objective whose lookahead bound is fixed, to probe the support test.
template <Edition E>
class FixedBound : public fixture::Gain<E> {
 public:
  explicit FixedBound(double bound, int max_depth = 3)
      : fixture::Gain<E>({.max_depth = max_depth}), bound_(bound) {}
  std::shared_ptr<MaxObjective<E>> Derive(const DatasetEnvironment<E>&,
                                          const ItemsetState&) const override {
    return std::make_shared<FixedBound<E>>(bound_, this->MaxDepth());
  }
  double LookaheadSupportBound(const SearchContext<E>&, int) const override { return bound_; }

 private:
  double bound_;
};

// The bound as each edition compares it with a child of `pos` positive weight and no
// already covered positives: the weight itself, or its log ratio in the F1 edition.
template <Edition E>
inline double BoundAt(double pos) {
  if constexpr (IsF1<E>) return std::log(std::max(pos, 0.1)) - std::log(std::max(0.0, 0.1));
  return pos;
}

// Four features with 3, 2, 2 and 1 positives (unit weights), ids 10 to 13.
template <Edition E>
inline DatasetPtr<E> SmallDataset() {
  const base::BitmapPtr empty = base::MakeEmptyBitmap();
  auto parts = [&](std::initializer_list<uint32_t> pos, std::initializer_list<uint32_t> neg) {
    Parts<E> p;
    p.pos = base::Share(base::Bitmap::Of(pos));
    p.neg = base::Share(base::Bitmap::Of(neg));
    p.pox = empty;
    p.nex = empty;
    if constexpr (E::kNodesHoldRuleSetCoverage) {
      p.poz = p.pos;
      p.nez = p.neg;
    }
    return p;
  };
  RawDataset<E> rds;
  rds.parts = parts({0, 1, 2, 3}, {4, 5});
  rds.feature_ids = {10, 11, 12, 13};
  rds.features = {parts({0, 1, 2}, {4}), parts({0, 1}, {}), parts({2, 3}, {5}), parts({3}, {4})};
  return Dataset<E>::MakeDataset(std::move(rds));
}

template <Edition E>
inline DatasetEnvironment<E> PlainEnv(DatasetPtr<E> d) {
  return DatasetEnvironment<E>::Of(std::move(d));
}

}  // namespace lattice::fixture
