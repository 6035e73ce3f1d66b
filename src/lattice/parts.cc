/*
 * Combines, copies and counts per-class bitmap sets. Results get new bitmaps, so values that share
 * the old ones see no change.
 */
#include "lattice/parts.h"

namespace lattice {

namespace {

// Every member of x and y must point to a bitmap, since both are dereferenced; MakeEmptyParts
// gives a value that meets this.
template <Edition E, typename Op>
Parts<E> Combine(const Parts<E>& x, const Parts<E>& y, Op op) {
  Parts<E> out;
  for (int i = 0; i < Parts<E>::kSize; ++i) out[i] = base::Share(op(*x[i], *y[i]));
  return out;
}

base::Bitmap AndOp(const base::Bitmap& a, const base::Bitmap& b) { return base::And(a, b); }
base::Bitmap OrOp(const base::Bitmap& a, const base::Bitmap& b) { return base::Or(a, b); }
base::Bitmap AndNotOp(const base::Bitmap& a, const base::Bitmap& b) { return base::AndNot(a, b); }

}  // namespace

template <Edition E>
Parts<E> Parts<E>::MakeEmptyParts() {
  Parts<E> p;
  for (int i = 0; i < Parts::kSize; ++i) p[i] = base::MakeEmptyBitmap();
  return p;
}

// The result is complete before the assignment, so y may be this same value.
template <Edition E>
void Parts<E>::And(const Parts<E>& y) {
  *this = AndWith(y);
}

template <Edition E>
void Parts<E>::Or(const Parts<E>& y) {
  *this = OrWith(y);
}

template <Edition E>
Parts<E> Parts<E>::AndWith(const Parts<E>& y) const {
  return Combine(*this, y, AndOp);
}

template <Edition E>
Parts<E> Parts<E>::OrWith(const Parts<E>& y) const {
  return Combine(*this, y, OrOp);
}

template <Edition E>
Parts<E> Parts<E>::AndNotWith(const Parts<E>& y) const {
  return Combine(*this, y, AndNotOp);
}

template <Edition E>
Parts<E> Parts<E>::Clone() const {
  Parts<E> p;
  for (int i = 0; i < this->kSize; ++i) p[i] = base::Share((*this)[i]->Clone());
  return p;
}

template <Edition E>
uint64_t Parts<E>::GetCardinality() const {
  if constexpr (E::kNodesHoldRuleSetCoverage) {
    // Poz and Nez are left out because their records are already in Pos and Neg and would count
    // twice.
    return this->pos->Cardinality() + this->neg->Cardinality();
  } else {
    uint64_t n = 0;
    for (int i = 0; i < this->kSize; ++i) n += (*this)[i]->Cardinality();
    return n;
  }
}

// The member definitions are visible only here, so each edition needs its instantiation.
#define INSTANTIATE(E) template struct Parts<E>;
LATTICE_FOR_EACH_EDITION(INSTANTIATE)
#undef INSTANTIATE

}  // namespace lattice
