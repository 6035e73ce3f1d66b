// Dataset: the conditional database of one node of the itemset lattice. It holds the
// records covered by an itemset (its prefix) split by class, the candidate features that
// may extend the itemset (its children, in child order) restricted to those records, and
// their weighed sizes.
//
// A feature is named by its id (the loader's column position) outside a dataset and by its
// index (position in FeatureIDs) inside one; indices change at every conditioning because
// children are re-sorted by score.
//
// Invariant: every class of every feature lies within the same class of the dataset's
// records (Parts), so that intersecting a feature with them gives the feature back.
//
// Immutable once built and shared between threads as DatasetPtr. Derived datasets share the
// Weights and Types lists and every bitmap they do not recompute (a child conditioned on
// no feature shares its parent's feature bitmaps).
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/bitmap.h"
#include "base/record_weights.h"
#include "lattice/parts.h"
#include "lattice/weights.h"

namespace lattice {

// Weight per record id, shared by every dataset derived from one root.
using RecordWeights = base::RecordWeights;
// Type code (class position, see members.h) per record id.
using RecordTypes = std::shared_ptr<const std::vector<uint8_t>>;

template <Edition E>
class Dataset;

// What a dataset is made from: the factories and the derivations fill one and hand it to
// Dataset::MakeDataset, which completes what is left empty.
template <Edition E>
struct RawDataset {
  std::vector<int> prefix;
  lattice::Parts<E> parts;
  std::vector<int> feature_ids;
  std::vector<lattice::Parts<E>> features;  // null bitmaps when the children are lazy
  RecordWeights weights;
  RecordTypes types;
  std::vector<SumWeights64<E>> feature_weights;
  SumWeights64<E> sum_weights;
  // Lazy children (DatasetCondition::lazy_children): child i holds the records of
  // lazy_source's feature lazy_indices[i] within this dataset's records.
  std::shared_ptr<const Dataset<E>> lazy_source;
  std::vector<int> lazy_indices;
};

// The construction switches; options are functions that set them.
struct DatasetConfig {
  bool without_stats = false;
  bool without_lookahead = false;
};
using DatasetOption = std::function<void(DatasetConfig&)>;
// Sets both switches to `on`.
DatasetOption DatasetLazyMode(bool on);

// Orders children, higher first: (parent weights, child weights) -> score.
template <Edition E>
using ChildScoreFunc = std::function<double(const SumWeights64<E>&, const SumWeights64<E>&)>;

template <Edition E>
struct DatasetCondition {
  std::vector<int> suffix_indices;
  double pos_supp_bound = 0;
  bool without_children = false;
  // The children will have no children of their own (the walk's depth limit): without
  // record weights they are counted, not materialised, and a child's records are made only
  // when the child itself is conditioned on. Most of them never are.
  bool lazy_children = false;
  ChildScoreFunc<E> child_score;  // empty: JaccardScore
  // Threads that measure the candidate children; worth more than one only where a node
  // holds many records (the roots of the main loop), not inside a search's walk.
  int parallelism = 1;
};

template <Edition E>
using DatasetPtr = std::shared_ptr<const Dataset<E>>;

template <Edition E>
class Dataset : public std::enable_shared_from_this<Dataset<E>> {
  // Only the factories below make a dataset (make_shared needs a public constructor).
  struct Key {
    explicit Key() = default;
  };

 public:
  Dataset(Key, RawDataset<E> raw);

  static DatasetPtr<E> MakeDataset(RawDataset<E> rds,
                                   const std::vector<DatasetOption>& options = {});

  // The child for Prefix plus the features at cond->suffix_indices; null counts as an empty
  // condition. Sorts cond->suffix_indices ascending in place.
  DatasetPtr<E> Conditioned(DatasetCondition<E>* cond) const;
  // The records of pos and neg moved to the excluded classes; null counts as empty. The
  // features are rebuilt on `parallelism` threads.
  DatasetPtr<E> Exclude(const base::BitmapPtr& pos, const base::BitmapPtr& neg,
                        int parallelism = 1) const;
  // The same records with exactly the features at `indices`, in that order.
  DatasetPtr<E> Project(std::span<const int> indices) const;

  // The itemset whose records these are, as feature ids.
  const std::vector<int>& prefix() const { return raw_.prefix; }
  // The records, split by class.
  const Parts<E>& parts() const { return raw_.parts; }
  // The candidate features' ids, in child order.
  const std::vector<int>& feature_ids() const { return raw_.feature_ids; }
  // Weight per record id and class code per record id.
  const RecordWeights& weights() const { return raw_.weights; }
  const RecordTypes& types() const { return raw_.types; }
  // The weighed sizes of the records and of every child (empty when made without them).
  const SumWeights64<E>& sum_weights() const { return raw_.sum_weights; }
  const std::vector<SumWeights64<E>>& feature_weights() const { return raw_.feature_weights; }

  // The records of the child at index i, made now when they are lazy.
  Parts<E> FeatureParts(int i) const;
  // The records of every child, in child order, for a dataset whose children are made;
  // a dataset with lazy children holds none and breaks an invariant when asked.
  std::span<const Parts<E>> Features() const;

  uint64_t TotalCardinality() const;
  uint32_t MaxRecordId() const;
  int RecordSize() const;
  int NumChild() const { return static_cast<int>(raw_.feature_ids.size()); }
  // The index of the feature with that id (a repeated id: its last index); the id must be
  // a candidate.
  int IndexOf(int fid) const { return map_.at(fid); }
  bool HasFeature(int fid) const { return map_.contains(fid); }
  bool HasAllFeatures(std::span<const int> fids) const;
  std::vector<int> FeatureIdsToIndices(std::span<const int> fids) const;
  std::vector<int> IndicesToFeatureIds(std::span<const int> indices) const;
  float WeightOf32(uint32_t rid) const;
  uint8_t TypeOf(uint32_t rid) const { return (*raw_.types)[rid]; }
  double WeightOfBits(const base::Bitmap& bits) const;
  // The record weights as a span (empty: unit weights).
  std::span<const float> WeightSpan() const;

  // Whether the children's records are made on demand (DatasetCondition::lazy_children).
  // Such a dataset is only walked through: conditioned without children, never turned into
  // a trie, excluded from or projected.
  bool HasLazyChildren() const { return raw_.lazy_source != nullptr; }

 private:
  // Used by MakeDataset; each fills its field only when it is still empty.
  void FillTypes();
  void ComputeStats();
  void ComputeLookaheadStats();
  // Map from FeatureIDs; a repeated id keeps its last index.
  void BuildMap();

  RawDataset<E> raw_;                  // the records and features, as made
  absl::flat_hash_map<int, int> map_;  // feature id -> index
};

template <Edition E>
double JaccardScore(const SumWeights64<E>& pw, const SumWeights64<E>& cw);

// The root dataset of a loaded table, with full statistics: positives are the record ids
// 0 .. numPos-1, negatives numPos .. numPos+numNeg-1; feature k has id ids[k] and carries
// the records featurePos[k] and featureNeg[k]. The excluded classes start empty (F1
// edition: Poz and Nez start as Pos and Neg). The bitmaps are shared, not copied.
template <Edition E>
DatasetPtr<E> MakeRootDataset(std::span<const base::BitmapPtr> feature_pos,
                              std::span<const base::BitmapPtr> feature_neg,
                              std::span<const int> ids, uint32_t num_pos, uint32_t num_neg,
                              RecordWeights weights);

// The same over given records: positives rootPos, negatives rootNeg (ids below
// numPos + numNeg of the table, positives below numPos), each feature's bitmaps holding no
// other records. Learning on some of the records of a table (a fold) starts here.
template <Edition E>
DatasetPtr<E> MakeRootDatasetOver(std::span<const base::BitmapPtr> feature_pos,
                                  std::span<const base::BitmapPtr> feature_neg,
                                  std::span<const int> ids, base::BitmapPtr root_pos,
                                  base::BitmapPtr root_neg, RecordWeights weights);

}  // namespace lattice
