/*
 * Keeps an ordered list of feature indices in step with exclude, its per-part bitmaps: in the
 * coverage edition the records that some chosen feature misses, in the F1 edition those that the
 * whole list covers. Add updates exclude in place, while Replace and Prefix rebuild it through
 * Refresh. IterateWithContext builds on IterateRests, which finds what is left without a given
 * item, and on OtherOf, which puts that in exclude's form. Negative indices are vacant slots:
 * Refresh, Clean and NewMask accept them, but Add, Itemset and IterateRests index with them
 * unchecked.
 */
#include "objective/index_set.h"

#include <algorithm>
#include <array>

#include "lattice/current_edition.h"
#include "base/bitmap_ops.h"
#include "base/scores.h"
#include "lattice/itemset.h"
#include "objective/diff_submodular.h"

namespace ruleset {

namespace {

using base::Bitmap;
using base::BitmapPtr;
using lattice::Parts;

// The members a context holds: coverage edition Pos, Neg, Pox (Nex is never read); F1
// edition all six.
std::span<const int> ContextMembers() {
  // Static storage keeps the returned span valid after the call.
  static constexpr int kCoverage[] = {lattice::kPos, lattice::kNeg, lattice::kPox};
  static constexpr int kF1[] = {lattice::kPos, lattice::kNeg, lattice::kPox,
                                lattice::kNex, lattice::kPoz, lattice::kNez};
  return base::kF1 ? std::span<const int>(kF1) : std::span<const int>(kCoverage);
}

// The intersection of every bitmap but the p-th, from the prefix and suffix intersections
// of k >= 2 bitmaps. The first and last cases return the bitmaps held by the lists.
BitmapPtr AllButOne(const bitutil::Cumulative& c, int p) {
  // forward[i] intersects bitmaps 0 to i and backward[i] those from i to k - 1, so k = 4 and p = 1
  // gives forward[0] & backward[2].
  const int k = static_cast<int>(c.forward.size());
  if (p == 0) return c.backward[1];
  if (p == k - 1) return c.forward[k - 2];
  return base::Share(base::And(*c.forward[p - 1], *c.backward[p + 1]));
}

}  // namespace

std::span<const int> GainMembers() {
  static constexpr int kCoverage[] = {lattice::kPos, lattice::kNeg, lattice::kPox};
  static constexpr int kF1[] = {lattice::kPos, lattice::kNeg};
  return base::kF1 ? std::span<const int>(kF1) : std::span<const int>(kCoverage);
}

IndexSetForDSO NewIndexSetForDSO(const DiffSubmodularObj& obj, std::vector<int> indices) {
  IndexSetForDSO set;
  set.indices = std::move(indices);
  // The set shares ownership, so obj must already be held by a shared_ptr; Refresh reads both
  // fields and has to come last.
  set.obj = obj.shared_from_this();
  set.Refresh();
  return set;
}

void IndexSetForDSO::Refresh() {
  const lattice::Dataset<CurrentEdition>& data = *obj->dataset;
  Parts<CurrentEdition> covered;
  std::vector<const Bitmap*> members;
  for (int x = 0; x < Parts<CurrentEdition>::kSize; ++x) {
    // Starting from the part itself defines the empty list: covered is then the whole part, so
    // exclude is empty for coverage and the full part for F1.
    members.assign({data.parts[x].get()});
    for (int idx : indices) {
      if (idx >= 0) members.push_back(data.features[idx][x].get());
    }
    covered[x] = base::Share(Bitmap::AndMany(members));
  }
  exclude = base::kF1 ? covered : data.parts.AndNotWith(covered);
}

void IndexSetForDSO::Add(int idx) {
  indices.push_back(idx);
  // Matches Refresh without a rebuild: a part less (A ∩ B) is the union of the part less A and the
  // part less B, while F1 intersects the covers directly.
  if constexpr (base::kF1) {
    exclude.And(ComplementOf(idx));
  } else {
    exclude.Or(ComplementOf(idx));
  }
}

void IndexSetForDSO::Replace(int i, int idx) {
  indices[i] = idx;
  Refresh();
}

// Vacant slots add nothing to exclude, so it stays valid without a Refresh.
bool IndexSetForDSO::Clean() {
  return std::erase_if(indices, [](int idx) { return idx < 0; }) > 0;
}

bool IndexSetForDSO::Equal(const IndexSetForDSO& t) const {
  return lattice::SameItems(indices, t.indices);
}

const Parts<CurrentEdition>& IndexSetForDSO::ComplementOf(int idx) const { return obj->complements[idx]; }

std::vector<int> IndexSetForDSO::Itemset() const {
  std::vector<int> ids;
  ids.reserve(indices.size());
  for (int idx : indices) ids.push_back(obj->dataset->feature_ids[idx]);
  return ids;
}

// Needs 0 <= l <= size; exclude is rebuilt because a dropped item cannot be undone in it.
IndexSetForDSO IndexSetForDSO::Prefix(int l) const {
  return NewIndexSetForDSO(*obj, std::vector<int>(indices.begin(), indices.begin() + l));
}

std::vector<int> IndexSetForDSO::SortedIndices() const {
  std::vector<int> sorted = indices;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

base::DenseBitSet IndexSetForDSO::NewMask() const {
  int size = obj->dataset->NumChild();
  for (int idx : indices) size = std::max(size, idx + 1);
  base::DenseBitSet mask(size);
  for (int idx : indices) {
    if (idx >= 0) mask.Set(idx);
  }
  return mask;
}

void IndexSetForDSO::SortItemsetByGain(bool desc) {
  const double sign = desc ? -1.0 : 1.0;
  sliceutil::ScoredIndices scores;
  scores.reserve(indices.size());
  obj->GainsToward(*this, [&](int, double f, double g) {
    // The callback's own index is ignored, so this relies on GainsToward reporting items once each
    // in list order. Reordering leaves exclude unchanged.
    const int position = static_cast<int>(scores.size());
    scores.push_back({position, (f - g) * sign});
  });
  sliceutil::Sort(scores);
  std::vector<int> sorted;
  sorted.reserve(indices.size());
  for (const sliceutil::ScoredIdx& s : scores) sorted.push_back(indices[s.idx]);
  indices = std::move(sorted);
}

// Returns true as soon as f does; an empty list makes no calls. Members not asked for stay unset
// in rest.
bool IndexSetForDSO::IterateRests(std::span<const int> members, RestCallback f) const {
  const int k = size();
  const lattice::Dataset<CurrentEdition>& data = *obj->dataset;
  std::array<bitutil::Cumulative, 6> cumulative;
  if (k > 1) {
    std::vector<BitmapPtr> bitmaps(k);
    for (int x : members) {
      for (int p = 0; p < k; ++p) bitmaps[p] = data.features[indices[p]][x];
      cumulative[x] = bitutil::BidirectionalCumulativeAnd(bitmaps);
    }
  }
  for (int p = 0; p < k; ++p) {
    Parts<CurrentEdition> rest;
    // A lone item has no others to intersect, so its rest is the whole part.
    for (int x : members) rest[x] = k == 1 ? data.parts[x] : AllButOne(cumulative[x], p);
    if (f(p, indices[p], rest)) return true;
  }
  return false;
}

// With a part {1,2,3,4} and rest {1,2}, coverage gives {3,4}, the records the other items miss,
// and F1 gives {1,2}.
Parts<CurrentEdition> IndexSetForDSO::OtherOf(const Parts<CurrentEdition>& rest, std::span<const int> members) const {
  const Parts<CurrentEdition>& all = obj->dataset->parts;
  Parts<CurrentEdition> other;
  for (int x : members) {
    other[x] = base::Share(base::kF1 ? base::And(*all[x], *rest[x]) : base::AndNot(*all[x], *rest[x]));
  }
  return other;
}

bool IndexSetForDSO::IterateWithContext(ContextCallback f) const {
  const std::span<const int> members = ContextMembers();
  return IterateRests(members, [&](int p, int item, const Parts<CurrentEdition>& rest) {
    const Parts<CurrentEdition>& complement = ComplementOf(item);
    const Parts<CurrentEdition>& feature = obj->dataset->features[item];
    IndexContextForDSO context;
    context.other = OtherOf(rest, members);
    for (int x : members) {
      context.shared[x] = base::Share(base::And(*context.other[x], *complement[x]));
      // The records this item alone removes: rest {1,2,3} and feature {1,2} give {3}.
      context.exclusive[x] = base::Share(base::AndNot(*rest[x], *feature[x]));
    }
    if constexpr (!base::kF1) {
      // The coverage member list omits Nex, so the loop above leaves these unset; empty bitmaps
      // fill them before f sees the context.
      context.other.nex = base::NewEmptyBitmap();
      context.shared.nex = base::NewEmptyBitmap();
      context.exclusive.nex = base::NewEmptyBitmap();
    }
    return f(p, item, context);
  });
}

bool IndexSetForDSO::IterateItems(absl::FunctionRef<bool(int, int)> f) const {
  for (int p = 0; p < size(); ++p) {
    if (f(p, indices[p])) return true;
  }
  return false;
}

}  // namespace ruleset
