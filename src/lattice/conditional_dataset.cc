#include "lattice/conditional_dataset.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/bitmap_ops.h"
#include "base/dense_window.h"
#include "base/log.h"
#include "base/parallel.h"
#include "base/scores.h"

namespace lattice {

namespace {

// A bitmap a dataset keeps: shrunk to its size first (the containers of an intersection or
// a difference are sized for an operand, not for the result).
base::BitmapPtr Keep(base::Bitmap bits) {
  bits.ShrinkToFit();
  return base::Share(std::move(bits));
}

// The set operations of exclusion. An absent (null) argument stands for a set without
// records: removing it or uniting with it gives back the left side itself. So does an
// empty one, and uniting an empty set with another gives back the other: the excluded
// classes of a root's features are empty, and every feature would otherwise hold its own
// copy of the records a rule set covers.
base::BitmapPtr Minus(const base::BitmapPtr& a, const base::BitmapPtr& b) {
  return b && !b->IsEmpty() ? Keep(base::AndNot(*a, *b)) : a;
}
base::BitmapPtr Union(const base::BitmapPtr& a, const base::BitmapPtr& b) {
  if (!b || b->IsEmpty()) return a;
  return a->IsEmpty() ? b : Keep(base::Or(*a, *b));
}
// into | (from & moved): the records of `from` that move into the class `into`.
base::BitmapPtr MovedInto(const base::BitmapPtr& into, const base::BitmapPtr& from,
                          const base::BitmapPtr& moved) {
  return moved ? Union(into, Keep(base::And(*from, *moved))) : into;
}

template <Edition E>
SumWeights64<E> WeighParts(const Parts<E>& parts, std::span<const float> weights) {
  SumWeights64<E> w;
  for (int m = 0; m < Parts<E>::kSize; ++m) w[m] = base::WeightedSize(*parts[m], weights);
  return w;
}

// The records covered by prefix plus suffix: the member-wise intersection of the suffix
// features (which already lie within the dataset's records). A lone bitmap is shared, not
// copied: shared bitmaps are never modified.
template <Edition E>
Parts<E> IntersectSuffix(const Dataset<E>& d, std::span<const int> suffix) {
  if (suffix.empty()) return d.parts();
  if (suffix.size() == 1) return d.FeatureParts(suffix[0]);
  std::vector<Parts<E>> features;
  for (int i : suffix) features.push_back(d.FeatureParts(i));
  Parts<E> mask;
  std::vector<const base::Bitmap*> bits(suffix.size());
  for (int m = 0; m < Parts<E>::kSize; ++m) {
    for (size_t k = 0; k < suffix.size(); ++k) bits[k] = features[k][m].get();
    mask[m] = base::Share(base::Bitmap::AndMany(bits));
  }
  return mask;
}

// One class of a node's records, also as a dense window when `dense`: a feature's records
// are counted within it one bit test each, unless the feature is so much larger that
// Roaring's galloping merge wins.
class CountingMask {
 public:
  CountingMask(const base::Bitmap& bits, bool dense)
      : bits_(bits), size_(bits.Cardinality()), dense_(dense),
        window_(dense ? base::DenseWindow(bits) : base::DenseWindow()) {}

  const base::Bitmap& Bits() const { return bits_; }

  uint64_t Count(const base::Bitmap& feature) const {
    if (!dense_ || feature.Cardinality() > 64 * size_) return bits_.AndCardinality(feature);
    return window_.CountIn(feature);
  }

 private:
  const base::Bitmap& bits_;  // outlives the mask: the child's records being measured
  uint64_t size_;
  bool dense_;
  base::DenseWindow window_;
};

// The records of a child in one class: the feature's within the mask, shrunk to its size
// since a dataset keeps it; the feature's own bitmap when it lies within the mask already.
base::BitmapPtr Within(const base::Bitmap& mask, const base::BitmapPtr& feature, bool inside) {
  return inside ? feature : Keep(base::And(mask, *feature));
}

// The positive part of one child and its weight. Without record weights the size is
// counted without materialising the intersection, so a child that fails the bound costs
// no allocation; with weights the bitmap is needed for the sum anyway.
struct PosPart {
  double weight;
  base::BitmapPtr bits;  // null when not yet materialised
};
PosPart MeasurePos(const CountingMask& mask, const base::BitmapPtr& feature, bool inside,
                   std::span<const float> weights) {
  if (weights.empty()) return {static_cast<double>(mask.Count(*feature)), nullptr};
  base::BitmapPtr bits = Within(mask.Bits(), feature, inside);
  return {base::IdxSumFloat32s(*bits, weights), bits};
}

template <Edition E>
struct Children {
  std::vector<int> ids;
  std::vector<Parts<E>> parts;  // null bitmaps when lazy
  std::vector<SumWeights64<E>> weights;
  std::vector<int> indices;  // lazy: each child's feature index in the parent
};

// One candidate feature that passed the bound, measured within the child's records.
template <Edition E>
struct Kept {
  double score;
  int index;
  Parts<E> parts;  // null bitmaps when lazy
  SumWeights64<E> weights;
};

// What ComputeChildren reads for every candidate feature; the same for all of them.
template <Edition E>
struct ChildMeasure {
  const Dataset<E>& d;
  std::span<const Parts<E>> features;  // d's, made: a dataset with lazy children has none
  const Parts<E>& mask;
  const DatasetCondition<E>& cond;
  const ChildScoreFunc<E>& score;
  std::span<const float> weights;
  bool lazy;
  // The mask is the dataset's own records (an empty suffix), within which every feature
  // lies: a child's records are then the feature's bitmaps themselves, shared, not copied.
  bool inside;
  // Counted here without weights: the positive class always, the others when the children
  // stay lazy (otherwise they are materialised and weighed).
  std::vector<CountingMask> counting;

  // Feature i within mask, or nothing when its positive weight does not exceed the bound.
  // Reads only shared state, so features may be measured on several threads at once.
  std::optional<Kept<E>> Measure(int i) const {
    const Parts<E>& f = features[i];
    PosPart pos = MeasurePos(counting[0], f.pos, inside, weights);
    if (cond.pos_supp_bound >= pos.weight) return std::nullopt;

    Kept<E> k{0, i, {}, {}};
    k.weights.pos = pos.weight;
    if (lazy) {
      for (int m = 1; m < Parts<E>::kSize; ++m) {
        k.weights[m] = static_cast<double>(counting[m].Count(*f[m]));
      }
    } else {
      k.parts.pos = pos.bits ? std::move(pos.bits) : Within(*mask.pos, f.pos, inside);
      for (int m = 1; m < Parts<E>::kSize; ++m) {
        k.parts[m] = SameAsEarlier(f, m, k.parts);
        if (!k.parts[m]) k.parts[m] = Within(*mask[m], f[m], inside);
        k.weights[m] = base::WeightedSize(*k.parts[m], weights);
      }
    }
    k.score = score(d.sum_weights(), k.weights);
    return k;
  }

  // The child's records of an earlier class with the same mask and feature bitmaps as
  // class m (the F1 edition's Poz and Nez are Pos and Neg until a rule covers records), so
  // that one intersection serves both; null when there is none.
  base::BitmapPtr SameAsEarlier(const Parts<E>& f, int m, const Parts<E>& made) const {
    for (int j = 0; j < m; ++j) {
      if (mask[j] == mask[m] && f[j] == f[m]) return made[j];
    }
    return nullptr;
  }
};

// The candidate features of the child with records `mask`: every feature after the
// largest suffix index whose positive weight within mask exceeds the bound, ordered by
// descending score. The features are measured on cond.parallelism threads; the order of
// the result does not depend on them.
template <Edition E>
Children<E> ComputeChildren(const Dataset<E>& d, std::span<const int> suffix, const Parts<E>& mask,
                            const DatasetCondition<E>& cond) {
  const ChildScoreFunc<E> score =
      cond.child_score ? cond.child_score : ChildScoreFunc<E>(JaccardScore<E>);
  const std::span<const float> weights = d.WeightSpan();
  const bool lazy = cond.lazy_children && weights.empty();
  ChildMeasure<E> measure{d, d.Features(), mask, cond, score, weights, lazy, suffix.empty(), {}};
  for (int m = 0; m < (lazy ? Parts<E>::kSize : 1); ++m)
    measure.counting.emplace_back(*mask[m], weights.empty());

  const int first = suffix.empty() ? 0 : suffix.back() + 1;
  std::vector<std::optional<Kept<E>>> measured =
      base::ParallelMap(std::max(0, d.NumChild() - first), cond.parallelism,
                        [&](int k) { return measure.Measure(first + k); });
  std::vector<Kept<E>> kept;
  for (std::optional<Kept<E>>& k : measured) {
    if (k) kept.push_back(*std::move(k));
  }
  std::sort(kept.begin(), kept.end(), [](const Kept<E>& a, const Kept<E>& b) {
    return base::ScoreGreater(a.score, b.score);
  });

  Children<E> c;
  c.ids.reserve(kept.size());
  c.parts.reserve(kept.size());
  c.weights.reserve(kept.size());
  for (Kept<E>& k : kept) {
    c.ids.push_back(d.feature_ids()[k.index]);
    c.parts.push_back(std::move(k.parts));
    c.weights.push_back(k.weights);
    if (lazy) c.indices.push_back(k.index);
  }
  return c;
}

}  // namespace

DatasetOption DatasetLazyMode(bool on) {
  return [on](DatasetConfig& c) {
    c.without_stats = on;
    c.without_lookahead = on;
  };
}

template <Edition E>
double JaccardScore(const SumWeights64<E>& pw, const SumWeights64<E>& cw) {
  return cw.pos / (pw.pos + cw.neg + cw.pox);
}

template <Edition E>
Dataset<E>::Dataset(Key, RawDataset<E> raw) : raw_(std::move(raw)) {}

template <Edition E>
DatasetPtr<E> Dataset<E>::MakeDataset(RawDataset<E> rds,
                                      const std::vector<DatasetOption>& options) {
  DatasetConfig config;
  for (const DatasetOption& option : options) option(config);

  auto d = std::make_shared<Dataset<E>>(Key(), std::move(rds));
  d->BuildMap();
  d->FillTypes();
  if (!config.without_stats) d->ComputeStats();
  if (!config.without_lookahead) d->ComputeLookaheadStats();
  return d;
}

template <Edition E>
void Dataset<E>::BuildMap() {
  map_.clear();
  map_.reserve(raw_.feature_ids.size());
  for (int i = 0; i < NumChild(); ++i)
    map_[raw_.feature_ids[i]] = i;  // a repeated id keeps its last index
}

template <Edition E>
DatasetPtr<E> Dataset<E>::Conditioned(DatasetCondition<E>* cond) const {
  DatasetCondition<E> empty;
  if (cond == nullptr) cond = &empty;
  std::vector<int>& suffix = cond->suffix_indices;
  std::sort(suffix.begin(), suffix.end());

  RawDataset<E> child;
  child.parts = IntersectSuffix(*this, suffix);
  if (suffix.empty()) {
    child.sum_weights = raw_.sum_weights;
  } else if (suffix.size() == 1 && !raw_.feature_weights.empty()) {
    child.sum_weights = raw_.feature_weights[suffix[0]];
  }
  if (!cond->without_children) {
    if (HasLazyChildren()) base::InvariantBroken("the children of lazy children were asked for");
    Children<E> c = ComputeChildren(*this, suffix, child.parts, *cond);
    child.feature_ids = std::move(c.ids);
    child.features = std::move(c.parts);
    child.feature_weights = std::move(c.weights);
    if (!c.indices.empty()) {
      child.lazy_source = this->shared_from_this();
      child.lazy_indices = std::move(c.indices);
    }
  }
  child.prefix = raw_.prefix;
  for (int idx : suffix) child.prefix.push_back(raw_.feature_ids[idx]);
  child.weights = raw_.weights;
  child.types = raw_.types;
  return MakeDataset(std::move(child));
}

template <Edition E>
Parts<E> Dataset<E>::FeatureParts(int i) const {
  if (!HasLazyChildren()) return raw_.features[i];
  const Parts<E>& f = raw_.lazy_source->raw_.features[raw_.lazy_indices[i]];
  Parts<E> made;
  for (int m = 0; m < Parts<E>::kSize; ++m) made[m] = base::Share(base::And(*raw_.parts[m], *f[m]));
  return made;
}

template <Edition E>
std::span<const Parts<E>> Dataset<E>::Features() const {
  if (HasLazyChildren()) base::InvariantBroken("the records of lazy children were asked for");
  return raw_.features;
}

template <Edition E>
DatasetPtr<E> Dataset<E>::Exclude(const base::BitmapPtr& pos, const base::BitmapPtr& neg,
                                  int parallelism) const {
  if (HasLazyChildren()) base::InvariantBroken("a dataset with lazy children was excluded from");
  RawDataset<E> out;
  out.prefix = raw_.prefix;
  out.feature_ids = raw_.feature_ids;
  out.weights = raw_.weights;
  out.features = base::ParallelMap(NumChild(), parallelism, [&](int i) {
    const lattice::Parts<E>& f = raw_.features[i];
    lattice::Parts<E> g;
    if constexpr (E::kNodesHoldRuleSetCoverage) {
      // The F1 classes describe the rule set extended with an itemset, so the covered
      // records join Pos/Neg of every feature instead of leaving them.
      g = f;
      g.pos = Union(f.pos, pos);
      g.neg = Union(f.neg, neg);
      g.pox = Union(f.pox, pos);
      g.nex = Union(f.nex, neg);
    } else {
      g.pos = Minus(f.pos, pos);
      g.neg = Minus(f.neg, neg);
      g.pox = MovedInto(f.pox, f.pos, pos);
      g.nex = MovedInto(f.nex, f.neg, neg);
    }
    return g;
  });
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    out.parts = raw_.parts;
    out.parts.pox = Union(raw_.parts.pox, pos);
    out.parts.nex = Union(raw_.parts.nex, neg);
    out.parts.poz = raw_.parts.pos;
    out.parts.nez = raw_.parts.neg;
  } else {
    out.parts.pos = Minus(raw_.parts.pos, pos);
    out.parts.neg = Minus(raw_.parts.neg, neg);
    out.parts.pox = Union(raw_.parts.pox, pos);
    out.parts.nex = Union(raw_.parts.nex, neg);
  }
  return MakeDataset(std::move(out), {DatasetLazyMode(true)});
}

template <Edition E>
DatasetPtr<E> Dataset<E>::Project(std::span<const int> indices) const {
  if (HasLazyChildren()) base::InvariantBroken("a dataset with lazy children was projected");
  RawDataset<E> d;
  d.prefix = raw_.prefix;
  d.parts = raw_.parts;
  d.weights = raw_.weights;
  d.types = raw_.types;
  d.sum_weights = raw_.sum_weights;
  d.feature_ids.reserve(indices.size());
  d.features.reserve(indices.size());
  for (int idx : indices) {
    d.feature_ids.push_back(raw_.feature_ids[idx]);
    d.features.push_back(raw_.features[idx]);
    if (!raw_.feature_weights.empty()) d.feature_weights.push_back(raw_.feature_weights[idx]);
  }
  // Everything is given: nothing is computed again.
  return MakeDataset(std::move(d), {DatasetLazyMode(true)});
}

template <Edition E>
void Dataset<E>::FillTypes() {
  if (raw_.types && !raw_.types->empty()) return;
  auto filled = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(MaxRecordId()) + 1, 0);
  // Where nodes hold the rule set's coverage, Pos and Neg already hold every record.
  constexpr int kTyped = E::kNodesHoldRuleSetCoverage ? 2 : Parts<E>::kSize;
  for (int m = 0; m < kTyped; ++m)
    base::IdxWriteUint8(*raw_.parts[m], *filled, static_cast<uint8_t>(m));
  raw_.types = std::move(filled);
}

template <Edition E>
void Dataset<E>::ComputeStats() {
  if (raw_.sum_weights.pos > 0) return;
  raw_.sum_weights = WeighParts(raw_.parts, WeightSpan());
}

template <Edition E>
void Dataset<E>::ComputeLookaheadStats() {
  if (!raw_.feature_weights.empty()) return;
  const std::span<const float> weights = WeightSpan();
  raw_.feature_weights.reserve(raw_.features.size());
  for (const lattice::Parts<E>& f : raw_.features)
    raw_.feature_weights.push_back(WeighParts(f, weights));
}

template <Edition E>
uint64_t Dataset<E>::TotalCardinality() const {
  return raw_.parts.GetCardinality();
}

template <Edition E>
uint32_t Dataset<E>::MaxRecordId() const {
  uint32_t max = 0;
  for (int m = 0; m < Parts<E>::kSize; ++m) max = std::max(max, base::MaximumBit(*raw_.parts[m]));
  return max;
}

template <Edition E>
int Dataset<E>::RecordSize() const {
  const uint64_t records = raw_.parts.GetCardinality();
  if (records == 0) return 0;
  uint64_t total = 0;
  for (const lattice::Parts<E>& f : raw_.features) total += f.GetCardinality();
  return static_cast<int>(total / records);
}

template <Edition E>
bool Dataset<E>::HasAllFeatures(std::span<const int> fids) const {
  return std::all_of(fids.begin(), fids.end(), [this](int id) { return HasFeature(id); });
}

template <Edition E>
std::vector<int> Dataset<E>::FeatureIdsToIndices(std::span<const int> fids) const {
  std::vector<int> out;
  out.reserve(fids.size());
  for (int id : fids) out.push_back(map_.at(id));
  return out;
}

template <Edition E>
std::vector<int> Dataset<E>::IndicesToFeatureIds(std::span<const int> indices) const {
  std::vector<int> out;
  out.reserve(indices.size());
  for (int idx : indices) out.push_back(raw_.feature_ids[idx]);
  return out;
}

template <Edition E>
float Dataset<E>::WeightOf32(uint32_t rid) const {
  return raw_.weights.Of(rid);
}

template <Edition E>
double Dataset<E>::WeightOfBits(const base::Bitmap& bits) const {
  return raw_.weights.SizeOf(bits);
}

template <Edition E>
std::span<const float> Dataset<E>::WeightSpan() const {
  return raw_.weights.span();
}

template <Edition E>
DatasetPtr<E> MakeRootDataset(std::span<const base::BitmapPtr> feature_pos,
                              std::span<const base::BitmapPtr> feature_neg,
                              std::span<const int> ids, uint32_t num_pos, uint32_t num_neg,
                              RecordWeights weights) {
  return MakeRootDatasetOver<E>(
      feature_pos, feature_neg, ids, base::Share(base::Bitmap::Range(0, num_pos)),
      base::Share(base::Bitmap::Range(num_pos, uint64_t{num_pos} + num_neg)), std::move(weights));
}

template <Edition E>
DatasetPtr<E> MakeRootDatasetOver(std::span<const base::BitmapPtr> feature_pos,
                                  std::span<const base::BitmapPtr> feature_neg,
                                  std::span<const int> ids, base::BitmapPtr root_pos,
                                  base::BitmapPtr root_neg, RecordWeights weights) {
  const base::BitmapPtr empty = base::MakeEmptyBitmap();
  // Every class of a partition that starts empty refers to the one empty bitmap above.
  auto root_parts = [&](const base::BitmapPtr& pos, const base::BitmapPtr& neg) {
    lattice::Parts<E> p;
    p.pos = pos;
    p.neg = neg;
    p.pox = empty;
    p.nex = empty;
    if constexpr (E::kNodesHoldRuleSetCoverage) {
      p.poz = pos;
      p.nez = neg;
    }
    return p;
  };

  RawDataset<E> rds;
  rds.parts = root_parts(std::move(root_pos), std::move(root_neg));
  rds.feature_ids.assign(ids.begin(), ids.end());
  rds.features.reserve(ids.size());
  for (size_t k = 0; k < ids.size(); ++k)
    rds.features.push_back(root_parts(feature_pos[k], feature_neg[k]));
  rds.weights = std::move(weights);
  return Dataset<E>::MakeDataset(std::move(rds), {DatasetLazyMode(false)});
}

#define INSTANTIATE(E)                                                                           \
  template class Dataset<E>;                                                                     \
  template double JaccardScore(const SumWeights64<E>&, const SumWeights64<E>&);                  \
  template DatasetPtr<E> MakeRootDataset(std::span<const base::BitmapPtr>,                       \
                                         std::span<const base::BitmapPtr>, std::span<const int>, \
                                         uint32_t, uint32_t, RecordWeights);                     \
  template DatasetPtr<E> MakeRootDatasetOver(                                                    \
      std::span<const base::BitmapPtr>, std::span<const base::BitmapPtr>, std::span<const int>,  \
      base::BitmapPtr, base::BitmapPtr, RecordWeights);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
