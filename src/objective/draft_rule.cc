/*
 * Keeps a set's exclusion parts in step with its entries. Refresh rebuilds them from the
 * non-negative entries, and construction, Replace and Prefix go through it; Add extends the
 * existing parts by one feature and must reach the same result. Sorting and Clean leave them
 * alone, since neither order nor negative entries affect an intersection.
 */
#include "objective/draft_rule.h"

#include <algorithm>

#include "base/parallel.h"
#include "base/scores.h"
#include "lattice/itemset.h"
#include "objective/diff_submodular.h"

namespace objective {

using base::Bitmap;
using lattice::Parts;

template <lattice::Edition E>
DraftRule<E> MakeDraftRule(const DiffSubmodularObjective<E>& obj, std::vector<int> indices) {
  DraftRule<E> set;
  set.indices_ = std::move(indices);
  set.obj_ = &obj;
  set.Refresh();
  return set;
}

template <lattice::Edition E>
void DraftRule<E>::Refresh() {
  const lattice::Dataset<E>& data = *obj_->dataset();
  const std::span<const int> members = GainMembers<E>();
  // Every member is a task of its own, intersecting every entry's records of that class:
  // about a word per 64 records of the class for each entry.
  uint64_t records = 0;
  for (int x : members) records += data.parts()[x]->Cardinality();
  // The added 1 makes an empty set still count its records once: 6400 records with 3 entries give
  // 100 * 4 = 400 words, with none 100.
  const int threads =
      base::ThreadsForWords(obj_->limits().parallelism, records / 64 * (indices_.size() + 1));
  // Members the loop does not assign stay empty, including those of an empty set kept as
  // exclusions.
  exclude_ = Parts<E>::MakeEmptyParts();
  base::ParallelFor(static_cast<int>(members.size()), threads, [&](int m) {
    const int x = members[m];
    // A dataset's features lie within its records, so the records take part only in the
    // coverage of the empty set (which leaves nothing out), and a coverage that is one
    // feature's records shares that feature's bitmap.
    std::vector<const Bitmap*> carried;
    int last = -1;
    for (int idx : indices_) {
      if (idx < 0) continue;
      carried.push_back(obj_->FeatureOf(idx)[x].get());
      last = idx;
    }
    base::BitmapPtr covered = carried.empty()       ? data.parts()[x]
                              : carried.size() == 1 ? obj_->FeatureOf(last)[x]
                                                    : base::Share(Bitmap::AndMany(carried));
    if constexpr (E::kHeuristicKeepsCoverage) {
      exclude_[x] = std::move(covered);
    } else if (!carried.empty()) {
      exclude_[x] = base::Share(base::AndNot(*data.parts()[x], *covered));
    }
  });
}

template <lattice::Edition E>
void DraftRule<E>::Add(int idx) {
  // idx must be non-negative: unlike Refresh, this looks its feature up unconditionally.
  indices_.push_back(idx);
  const Parts<E>& all = obj_->dataset()->parts();
  const Parts<E>& feature = obj_->FeatureOf(idx);
  for (int x : GainMembers<E>()) {
    // What C ∩ f leaves out is what C lacks united with what f lacks. With records {1,2,3,4}, a
    // set covering {1,2,3} excludes {4}; adding a feature on {2,3,4} unites {1} with it and gives
    // {1,4}.
    exclude_[x] = base::Share(E::kHeuristicKeepsCoverage
                                  ? base::And(*exclude_[x], *feature[x])
                                  : base::Or(*exclude_[x], base::AndNot(*all[x], *feature[x])));
  }
}

template <lattice::Edition E>
void DraftRule<E>::Replace(int i, int idx) {
  indices_[i] = idx;
  // The old entry's share cannot be taken back out of a combined bitmap, so the parts are rebuilt.
  // An idx of −1 removes the entry while later positions stay put.
  Refresh();
}

template <lattice::Edition E>
bool DraftRule<E>::Clean() {
  return std::erase_if(indices_, [](int idx) { return idx < 0; }) > 0;
}

template <lattice::Edition E>
bool DraftRule<E>::Equal(const DraftRule<E>& t) const {
  return lattice::SameItems(indices_, t.indices_);
}

template <lattice::Edition E>
std::vector<int> DraftRule<E>::Itemset() const {
  std::vector<int> ids;
  ids.reserve(indices_.size());
  // Entries index feature_ids directly, so removed positions must be dropped by Clean beforehand.
  for (int idx : indices_) ids.push_back(obj_->dataset()->feature_ids()[idx]);
  return ids;
}

template <lattice::Edition E>
DraftRule<E> DraftRule<E>::Prefix(int l) const {
  return MakeDraftRule(*obj_, std::vector<int>(indices_.begin(), indices_.begin() + l));
}

template <lattice::Edition E>
std::vector<int> DraftRule<E>::SortedIndices() const {
  return lattice::SortedItems(indices_);
}

template <lattice::Edition E>
base::DenseBitSet DraftRule<E>::MakeMask() const {
  // With 10 candidate features and an entry 12 the mask gets 13 bits; an entry −1 yields 0 here
  // and changes nothing.
  int size = obj_->dataset()->NumChild();
  for (int idx : indices_) size = std::max(size, idx + 1);
  base::DenseBitSet mask(size);
  for (int idx : indices_) {
    if (idx >= 0) mask.Set(idx);
  }
  return mask;
}

template <lattice::Edition E>
void DraftRule<E>::SortItemsetByGain(bool desc) {
  // For desc, gains 3 and 5 become −3 and −5, so an ascending sort puts 5 first.
  const double sign = desc ? -1.0 : 1.0;
  base::ScoredIndices scores;
  scores.reserve(indices_.size());
  obj_->GainsToward(*this, [&](int, double f, double g) {
    // Counts the calls so far, so GainsToward must report one gain per entry, in the order of
    // indices_.
    const int position = static_cast<int>(scores.size());
    scores.push_back({position, (f - g) * sign});
  });
  base::Sort(scores);
  std::vector<int> sorted;
  sorted.reserve(indices_.size());
  for (const base::ScoredIdx& s : scores) sorted.push_back(indices_[s.idx]);
  indices_ = std::move(sorted);
}

#define INSTANTIATE(E)                                                       \
  template class DraftRule<E>;                                               \
  template DraftRule<E> MakeDraftRule(const DiffSubmodularObjective<E>& obj, \
                                      std::vector<int> indices);
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace objective
