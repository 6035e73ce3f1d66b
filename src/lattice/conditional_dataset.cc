#include "lattice/conditional_dataset.h"

#include <algorithm>
#include <utility>

#include "base/bitmap_ops.h"
#include "base/scores.h"

namespace lattice {

namespace {

// The set operations of exclusion. An absent (null) argument stands for a set without
// records: removing it or uniting with it gives back the left side itself.
base::BitmapPtr Minus(const base::BitmapPtr& a, const base::BitmapPtr& b) {
  return b ? base::Share(base::AndNot(*a, *b)) : a;
}
base::BitmapPtr Union(const base::BitmapPtr& a, const base::BitmapPtr& b) {
  return b ? base::Share(base::Or(*a, *b)) : a;
}
// into | (from & moved): the records of `from` that move into the class `into`.
base::BitmapPtr MovedInto(const base::BitmapPtr& into, const base::BitmapPtr& from,
                          const base::BitmapPtr& moved) {
  return moved ? base::Share(base::Or(*into, base::And(*from, *moved))) : into;
}

SumWeights64 WeighParts(const Parts& parts, std::span<const float> weights) {
  SumWeights64 w;
  for (int m = 0; m < Parts::kSize; ++m) w[m] = bitutil::WeightedSize(*parts[m], weights);
  return w;
}

// The records covered by prefix plus suffix: the member-wise intersection of the suffix
// features (which already lie within the dataset's records). A lone bitmap is shared, not
// copied: shared bitmaps are never modified.
Parts IntersectSuffix(const Dataset& d, std::span<const int> suffix) {
  if (suffix.empty()) return d.Parts;
  if (suffix.size() == 1) return d.Features[suffix[0]];
  Parts mask;
  std::vector<const base::Bitmap*> bits(suffix.size());
  for (int m = 0; m < Parts::kSize; ++m) {
    for (size_t k = 0; k < suffix.size(); ++k) bits[k] = d.Features[suffix[k]][m].get();
    mask[m] = base::Share(base::Bitmap::AndMany(bits));
  }
  return mask;
}

// The positive part of one child and its weight. Without record weights the size is
// counted without materialising the intersection, so a child that fails the bound costs
// no allocation; with weights the bitmap is needed for the sum anyway.
struct PosPart {
  double weight;
  base::BitmapPtr bits;  // null when not yet materialised
};
PosPart MeasurePos(const base::Bitmap& mask, const base::Bitmap& feature,
                   std::span<const float> weights) {
  if (weights.empty()) return {static_cast<double>(mask.AndCardinality(feature)), nullptr};
  base::BitmapPtr bits = base::Share(base::And(mask, feature));
  return {bitutil::IdxSumFloat32s(*bits, weights), bits};
}

struct Children {
  std::vector<int> ids;
  std::vector<Parts> parts;
  std::vector<SumWeights64> weights;
};

// The candidate features of the child with records `mask`: every feature after the
// largest suffix index whose positive weight within mask exceeds the bound, ordered by
// descending score.
Children ComputeChildren(const Dataset& d, std::span<const int> suffix, const Parts& mask,
                         const DatasetCondition& cond) {
  const ChildScoreFunc& score = cond.ChildScore ? cond.ChildScore : ChildScoreFunc(JaccardScore);
  const std::span<const float> weights = d.WeightSpan();
  const int first = suffix.empty() ? 0 : suffix.back() + 1;

  struct Kept {
    double score;
    int index;
    Parts parts;
    SumWeights64 weights;
  };
  std::vector<Kept> kept;
  for (int i = first; i < d.NumChild(); ++i) {
    const Parts& f = d.Features[i];
    PosPart pos = MeasurePos(*mask.Pos, *f.Pos, weights);
    if (cond.PosSuppBound >= pos.weight) continue;

    Kept k{0, i, {}, {}};
    k.parts.Pos = pos.bits ? std::move(pos.bits) : base::Share(base::And(*mask.Pos, *f.Pos));
    k.weights.Pos = pos.weight;
    for (int m = 1; m < Parts::kSize; ++m) {
      k.parts[m] = base::Share(base::And(*mask[m], *f[m]));
      k.weights[m] = bitutil::WeightedSize(*k.parts[m], weights);
    }
    k.score = score(d.SumWeights, k.weights);
    kept.push_back(std::move(k));
  }
  std::sort(kept.begin(), kept.end(),
            [](const Kept& a, const Kept& b) { return sliceutil::ScoreGreater(a.score, b.score); });

  Children c;
  c.ids.reserve(kept.size());
  c.parts.reserve(kept.size());
  c.weights.reserve(kept.size());
  for (Kept& k : kept) {
    c.ids.push_back(d.FeatureIDs[k.index]);
    c.parts.push_back(std::move(k.parts));
    c.weights.push_back(k.weights);
  }
  return c;
}

}  // namespace

DatasetOption DatasetLazyMode(bool on) {
  return [on](DatasetConfig& c) {
    c.WithoutStats = on;
    c.WithoutLookahead = on;
  };
}

double JaccardScore(const SumWeights64& pw, const SumWeights64& cw) {
  return cw.Pos / (pw.Pos + cw.Neg + cw.Pox);
}

DatasetPtr Dataset::NewDataset(RawDataset rds, const std::vector<DatasetOption>& options) {
  DatasetConfig config;
  for (const DatasetOption& option : options) option(config);

  auto d = std::make_shared<Dataset>();
  static_cast<RawDataset&>(*d) = std::move(rds);
  d->BuildMap();
  d->FillTypes();
  if (!config.WithoutStats) d->ComputeStats();
  if (!config.WithoutLookahead) d->ComputeLookaheadStats();
  return d;
}

void Dataset::BuildMap() {
  Map.clear();
  Map.reserve(FeatureIDs.size());
  for (int i = 0; i < NumChild(); ++i) Map[FeatureIDs[i]] = i;  // a repeated id keeps its last index
}

DatasetPtr Dataset::Conditioned(DatasetCondition* cond) const {
  DatasetCondition empty;
  if (cond == nullptr) cond = &empty;
  std::vector<int>& suffix = cond->SuffixIndices;
  std::sort(suffix.begin(), suffix.end());

  RawDataset child;
  child.Parts = IntersectSuffix(*this, suffix);
  if (suffix.empty()) {
    child.SumWeights = SumWeights;
  } else if (suffix.size() == 1 && !FeatureWeights.empty()) {
    child.SumWeights = FeatureWeights[suffix[0]];
  }
  if (!cond->WithoutChildren) {
    Children c = ComputeChildren(*this, suffix, child.Parts, *cond);
    child.FeatureIDs = std::move(c.ids);
    child.Features = std::move(c.parts);
    child.FeatureWeights = std::move(c.weights);
  }
  child.Prefix = Prefix;
  for (int idx : suffix) child.Prefix.push_back(FeatureIDs[idx]);
  child.Weights = Weights;
  child.Types = Types;
  return NewDataset(std::move(child));
}

DatasetPtr Dataset::Exclude(const base::BitmapPtr& pos, const base::BitmapPtr& neg) const {
  RawDataset out;
  out.Prefix = Prefix;
  out.FeatureIDs = FeatureIDs;
  out.Weights = Weights;
  out.Features.reserve(Features.size());
  if constexpr (base::kF1) {
    // The F1 classes describe the rule set extended with an itemset, so the covered
    // records join Pos/Neg of every feature instead of leaving them.
    for (const lattice::Parts& f : Features) {
      lattice::Parts g = f;
      g.Pos = Union(f.Pos, pos);
      g.Neg = Union(f.Neg, neg);
      g.Pox = Union(f.Pox, pos);
      g.Nex = Union(f.Nex, neg);
      out.Features.push_back(std::move(g));
    }
    out.Parts = Parts;
    out.Parts.Pox = Union(Parts.Pox, pos);
    out.Parts.Nex = Union(Parts.Nex, neg);
    out.Parts.Poz = Parts.Pos;
    out.Parts.Nez = Parts.Neg;
  } else {
    for (const lattice::Parts& f : Features) {
      lattice::Parts g;
      g.Pos = Minus(f.Pos, pos);
      g.Neg = Minus(f.Neg, neg);
      g.Pox = MovedInto(f.Pox, f.Pos, pos);
      g.Nex = MovedInto(f.Nex, f.Neg, neg);
      out.Features.push_back(std::move(g));
    }
    out.Parts.Pos = Minus(Parts.Pos, pos);
    out.Parts.Neg = Minus(Parts.Neg, neg);
    out.Parts.Pox = Union(Parts.Pox, pos);
    out.Parts.Nex = Union(Parts.Nex, neg);
  }
  return NewDataset(std::move(out), {DatasetLazyMode(true)});
}

DatasetPtr Dataset::Project(std::span<const int> indices) const {
  auto d = std::make_shared<Dataset>();
  d->Prefix = Prefix;
  d->Parts = Parts;
  d->Weights = Weights;
  d->Types = Types;
  d->SumWeights = SumWeights;
  d->FeatureIDs.reserve(indices.size());
  d->Features.reserve(indices.size());
  for (int idx : indices) {
    d->FeatureIDs.push_back(FeatureIDs[idx]);
    d->Features.push_back(Features[idx]);
    if (!FeatureWeights.empty()) d->FeatureWeights.push_back(FeatureWeights[idx]);
  }
  d->BuildMap();
  return d;
}

void Dataset::FillTypes() {
  if (Types && !Types->empty()) return;
  auto types = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(MaxRID()) + 1, 0);
  // In the F1 edition Pos and Neg already hold every record of the dataset.
  constexpr int kTyped = base::kF1 ? 2 : Parts::kSize;
  for (int m = 0; m < kTyped; ++m) bitutil::IdxWriteUint8(*Parts[m], *types, static_cast<uint8_t>(m));
  Types = std::move(types);
}

void Dataset::ComputeStats() {
  if (SumWeights.Pos > 0) return;
  SumWeights = WeighParts(Parts, WeightSpan());
}

void Dataset::ComputeLookaheadStats() {
  if (!FeatureWeights.empty()) return;
  const std::span<const float> weights = WeightSpan();
  FeatureWeights.reserve(Features.size());
  for (const lattice::Parts& f : Features) FeatureWeights.push_back(WeighParts(f, weights));
}

uint64_t Dataset::TotalCardinality() const { return Parts.GetCardinality(); }

uint32_t Dataset::MaxRID() const {
  uint32_t max = 0;
  for (int m = 0; m < Parts::kSize; ++m) max = std::max(max, bitutil::MaximumBit(*Parts[m]));
  return max;
}

int Dataset::RecordSize() const {
  const uint64_t records = Parts.GetCardinality();
  if (records == 0) return 0;
  uint64_t total = 0;
  for (const lattice::Parts& f : Features) total += f.GetCardinality();
  return static_cast<int>(total / records);
}

bool Dataset::ExistFIDs(std::span<const int> fids) const {
  return std::all_of(fids.begin(), fids.end(), [this](int id) { return Map.contains(id); });
}

std::vector<int> Dataset::FIDsToIndices(std::span<const int> fids) const {
  std::vector<int> out;
  out.reserve(fids.size());
  for (int id : fids) out.push_back(Map.at(id));
  return out;
}

std::vector<int> Dataset::IndicesToFIDs(std::span<const int> indices) const {
  std::vector<int> out;
  out.reserve(indices.size());
  for (int idx : indices) out.push_back(FeatureIDs[idx]);
  return out;
}

float Dataset::WeightOf32(uint32_t rid) const {
  return Weights && !Weights->empty() ? (*Weights)[rid] : 1.0f;
}

double Dataset::WeightOfBits(const base::Bitmap& bits) const {
  return bitutil::WeightedSize(bits, WeightSpan());
}

std::span<const float> Dataset::WeightSpan() const {
  if (!Weights) return {};
  return *Weights;
}

DatasetPtr NewRootDataset(std::span<const base::BitmapPtr> featurePos,
                          std::span<const base::BitmapPtr> featureNeg, std::span<const int> ids,
                          uint32_t numPos, uint32_t numNeg, RecordWeights weights) {
  const base::BitmapPtr empty = base::NewEmptyBitmap();
  // Every class of a partition that starts empty refers to the one empty bitmap above.
  auto rootParts = [&](const base::BitmapPtr& pos, const base::BitmapPtr& neg) {
    lattice::Parts p;
    p.Pos = pos;
    p.Neg = neg;
    p.Pox = empty;
    p.Nex = empty;
    if constexpr (base::kF1) {
      p.Poz = pos;
      p.Nez = neg;
    }
    return p;
  };

  RawDataset rds;
  rds.Parts = rootParts(base::Share(base::Bitmap::Range(0, numPos)),
                        base::Share(base::Bitmap::Range(numPos, uint64_t{numPos} + numNeg)));
  rds.FeatureIDs.assign(ids.begin(), ids.end());
  rds.Features.reserve(ids.size());
  for (size_t k = 0; k < ids.size(); ++k) rds.Features.push_back(rootParts(featurePos[k], featureNeg[k]));
  rds.Weights = std::move(weights);
  return Dataset::NewDataset(std::move(rds), {DatasetLazyMode(false)});
}

}  // namespace lattice
