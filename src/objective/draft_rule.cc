/*
 * Keeps a rule set as an index list plus per-member bitmaps, and walks it to show what each entry
 * contributes beyond the others. Refresh rebuilds the bitmaps by intersection, while Add folds one
 * item into them. Walks build prefix and suffix chains once in CumulativeOf, join two per position
 * in RestAt, and derive the context bitmaps from that rest. exclude does not follow direct edits
 * of indices, so an edit that changes the items needs a Refresh.
 */
#include "objective/draft_rule.h"

#include <algorithm>
#include <array>

#include "base/bitmap_ops.h"
#include "base/parallel.h"
#include "base/scores.h"
#include "lattice/itemset.h"
#include "objective/diff_submodular.h"

namespace objective {

using base::Bitmap;
using base::BitmapPtr;
using lattice::Parts;
using lattice::SumWeights64;

template <lattice::Edition E>
DraftRule<E> MakeDraftRule(const DiffSubmodularObjective<E>& obj, std::vector<int> indices) {
  DraftRule<E> set;
  set.indices = std::move(indices);
  set.obj = &obj;
  // obj has to be set by now, because Refresh reads the dataset through it.
  set.Refresh();
  return set;
}

template <lattice::Edition E>
void DraftRule<E>::Refresh() {
  const lattice::Dataset<E>& data = *obj->dataset;
  Parts<E> covered;
  std::vector<const Bitmap*> members;
  for (int x = 0; x < Parts<E>::kSize; ++x) {
    // Starting from the dataset's own part makes the intersection over no entries equal that part,
    // so an empty set excludes nothing.
    members.assign({data.parts()[x].get()});
    for (int idx : indices) {
      if (idx >= 0) members.push_back(data.Features()[idx][x].get());
    }
    covered[x] = base::Share(Bitmap::AndMany(members));
  }
  exclude = E::kHeuristicKeepsCoverage ? covered : data.parts().AndNotWith(covered);
}

template <lattice::Edition E>
void DraftRule<E>::Add(int idx) {
  indices.push_back(idx);
  // Records outside A∩B are those outside A plus those outside B, so one union or intersection
  // matches a full Refresh. Unlike there, a negative idx is not skipped.
  if constexpr (E::kHeuristicKeepsCoverage) {
    exclude.And(obj->FeatureOf(idx));
  } else {
    exclude.Or(obj->ComplementOf(idx));
  }
}

template <lattice::Edition E>
void DraftRule<E>::Replace(int i, int idx) {
  indices[i] = idx;
  // The old item's share cannot be subtracted from exclude, since other entries may leave out the
  // same records.
  Refresh();
}

template <lattice::Edition E>
bool DraftRule<E>::Clean() {
  // exclude stays valid without a Refresh because negative entries never contributed to it.
  return std::erase_if(indices, [](int idx) { return idx < 0; }) > 0;
}

template <lattice::Edition E>
bool DraftRule<E>::Equal(const DraftRule<E>& t) const {
  return lattice::SameItems(indices, t.indices);
}

template <lattice::Edition E>
std::vector<int> DraftRule<E>::Itemset() const {
  std::vector<int> ids;
  ids.reserve(indices.size());
  // Entries index the array directly, so negative ones must be dropped first.
  for (int idx : indices) ids.push_back(obj->dataset->feature_ids()[idx]);
  return ids;
}

template <lattice::Edition E>
DraftRule<E> DraftRule<E>::Prefix(int l) const {
  return MakeDraftRule(*obj, std::vector<int>(indices.begin(), indices.begin() + l));
}

template <lattice::Edition E>
std::vector<int> DraftRule<E>::SortedIndices() const {
  return lattice::SortedItems(indices);
}

template <lattice::Edition E>
base::DenseBitSet DraftRule<E>::MakeMask() const {
  int size = obj->dataset->NumChild();
  // With 10 candidates and an entry 12, the mask gets 13 bits; an entry −1 gives 0 and changes
  // nothing.
  for (int idx : indices) size = std::max(size, idx + 1);
  base::DenseBitSet mask(size);
  for (int idx : indices) {
    if (idx >= 0) mask.Set(idx);
  }
  return mask;
}

template <lattice::Edition E>
void DraftRule<E>::SortItemsetByGain(bool desc) {
  const double sign = desc ? -1.0 : 1.0;
  base::ScoredIndices scores;
  scores.reserve(indices.size());
  obj->GainsToward(*this, [&](int, double f, double g) {
    // Positions are counted by call, which relies on GainsToward visiting the entries in set
    // order.
    const int position = static_cast<int>(scores.size());
    scores.push_back({position, (f - g) * sign});
  });
  // Negated keys turn the order around: gains 0.2 and 0.5 become −0.2 and −0.5, putting the second
  // entry first when desc.
  base::Sort(scores);
  std::vector<int> sorted;
  sorted.reserve(indices.size());
  for (const base::ScoredIdx& s : scores) sorted.push_back(indices[s.idx]);
  indices = std::move(sorted);
}

// The prefix and suffix intersections of the entries' feature bitmaps, per member (empty
// when the set has fewer than two entries). Every member's two chains are independent
// tasks, run on the objective's threads.
template <lattice::Edition E>
std::array<base::Cumulative, 6> DraftRule<E>::CumulativeOf(std::span<const int> members) const {
  const int k = size();
  const lattice::Dataset<E>& data = *obj->dataset;
  std::array<base::Cumulative, 6> cumulative;
  if (k < 2) return cumulative;
  // Each task writes only its own slot of cumulative, so distinct members need no lock.
  base::ParallelFor(static_cast<int>(members.size()), obj->parallelism, [&](int m) {
    const int x = members[m];
    std::vector<BitmapPtr> bitmaps(k);
    for (int p = 0; p < k; ++p) bitmaps[p] = data.Features()[indices[p]][x];
    cumulative[x] = base::BidirectionalCumulativeAnd(bitmaps, obj->parallelism);
  });
  return cumulative;
}

template <lattice::Edition E>
Parts<E> DraftRule<E>::RestAt(const std::array<base::Cumulative, 6>& cumulative,
                              std::span<const int> members, int p) const {
  const lattice::Dataset<E>& data = *obj->dataset;
  Parts<E> rest;
  // A single entry has no others to intersect and no chains were built for it. Of three entries, p
  // = 1 gets entry 0 ∩ entry 2.
  for (int x : members)
    rest[x] = size() == 1 ? data.parts()[x] : base::IntersectionOfOthers(cumulative[x], p);
  return rest;
}

template <lattice::Edition E>
bool DraftRule<E>::IterateRests(std::span<const int> members, RestCallback f) const {
  const std::array<base::Cumulative, 6> cumulative = CumulativeOf(members);
  // size() and indices are read live while the chains stay fixed, so a changed set would no longer
  // match its rests.
  for (int p = 0; p < size(); ++p) {
    if (f(p, indices[p], RestAt(cumulative, members, p))) return true;
  }
  return false;
}

template <lattice::Edition E>
Parts<E> DraftRule<E>::OtherOf(const Parts<E>& rest, std::span<const int> members) const {
  const Parts<E>& all = obj->dataset->parts();
  Parts<E> other;
  for (int x : members) {
    // With part {1,2,3,4} and rest {2,3,9}, coverage gives {2,3} and exclusion {1,4}; record 9
    // lies outside the part and drops out.
    other[x] = base::Share(E::kHeuristicKeepsCoverage ? base::And(*all[x], *rest[x])
                                                      : base::AndNot(*all[x], *rest[x]));
  }
  return other;
}

template <lattice::Edition E>
bool DraftRule<E>::IterateWithContext(ContextCallback f) const {
  const std::span<const int> members = E::kContextMembers;
  return IterateRests(members, [&](int p, int item, const Parts<E>& rest) {
    const Parts<E>& feature = obj->FeatureOf(item);
    DraftMemberContext<E> context;
    context.other = OtherOf(rest, members);
    for (int x : members) {
      // Other lies within the dataset's records: its part within the complement is its part
      // outside the feature.
      context.shared[x] =
          base::Share(E::kHeuristicKeepsCoverage ? base::And(*context.other[x], *feature[x])
                                                 : base::AndNot(*context.other[x], *feature[x]));
      // With rest {2,3} and feature {3,5}, only record 2 is exclusive.
      context.exclusive[x] = base::Share(base::AndNot(*rest[x], *feature[x]));
    }
    // The members no context holds are empty.
    for (int x = 0; x < Parts<E>::kSize; ++x) {
      // OtherOf fills just the requested members, so a null marks one still to be given bitmaps.
      if (context.other[x] != nullptr) continue;
      context.other[x] = base::MakeEmptyBitmap();
      context.shared[x] = base::MakeEmptyBitmap();
      context.exclusive[x] = base::MakeEmptyBitmap();
    }
    return f(p, item, context);
  });
}

template <lattice::Edition E>
bool DraftRule<E>::IterateItems(absl::FunctionRef<bool(int, int)> f) const {
  for (int p = 0; p < size(); ++p) {
    if (f(p, indices[p])) return true;
  }
  return false;
}

#define INSTANTIATE(E)                                                       \
  template class DraftRule<E>;                                               \
  template DraftRule<E> MakeDraftRule(const DiffSubmodularObjective<E>& obj, \
                                      std::vector<int> indices);
// The template bodies live in this source file, so other translation units link against these
// instantiations.
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace objective
