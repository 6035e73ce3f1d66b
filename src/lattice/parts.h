// Parts: a set of records split by class (see members.h), one bitmap per class.
//
// A Parts value is a small record of shared bitmap references; many datasets, tries and
// rules refer to the same bitmaps, which are never modified once shared. The "in-place"
// operations And and Or therefore replace this value's references with new bitmaps and
// leave the old ones untouched.
#pragma once

#include <cstdint>
#include <utility>

#include "base/bitmap.h"
#include "lattice/members.h"

namespace lattice {

template <Edition E>
struct Parts : Members<base::BitmapPtr, E> {
  // One fresh empty bitmap per class.
  static Parts MakeEmptyParts();

  // Member-wise intersection / union with y, stored in this value.
  void And(const Parts& y);
  void Or(const Parts& y);
  // New member-wise intersections, unions, differences (this minus y).
  Parts AndWith(const Parts& y) const;
  Parts OrWith(const Parts& y) const;
  Parts AndNotWith(const Parts& y) const;
  // Deep copy of every member bitmap.
  Parts Clone() const;
  // The number of records: the sum of the members' cardinalities (F1 edition: of Pos and
  // Neg, which hold every record there).
  uint64_t GetCardinality() const;
};

// The positives and negatives of a node's itemset, whether or not the rule set covers them
// already.
template <Edition E>
std::pair<base::BitmapPtr, base::BitmapPtr> OwnCoverage(const Parts<E>& p) {
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    return {p.poz, p.nez};
  } else {
    return {base::Share(base::Or(*p.pos, *p.pox)), base::Share(base::Or(*p.neg, *p.nex))};
  }
}

}  // namespace lattice
