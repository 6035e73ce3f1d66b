// Parts: a set of records split by class (see members.h), one bitmap per class.
//
// A Parts value is a small record of shared bitmap references; many datasets, tries and
// rules refer to the same bitmaps, which are never modified once shared. The "in-place"
// operations And and Or therefore replace this value's references with new bitmaps and
// leave the old ones untouched.
#pragma once

#include <cstdint>

#include "base/bitmap.h"
#include "lattice/members.h"

namespace lattice {

struct Parts : Members<base::BitmapPtr> {
  // Four (F1 edition: six) fresh empty bitmaps.
  static Parts NewEmptyParts();

  // Member-wise intersection / union with y, stored in this value.
  void And(const Parts& y);
  void Or(const Parts& y);
  // New member-wise intersections, unions, differences (this minus y).
  Parts AndWith(const Parts& y) const;
  Parts OrWith(const Parts& y) const;
  Parts AndNotWith(const Parts& y) const;
  // Deep copy of every member bitmap.
  Parts Clone() const;
  // Sum of the members' cardinalities (F1 edition: Pos and Neg only).
  uint64_t GetCardinality() const;
};

}  // namespace lattice
