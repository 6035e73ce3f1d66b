#include "lattice/parts.h"

namespace lattice {

namespace {

template <typename Op>
Parts Combine(const Parts& x, const Parts& y, Op op) {
  Parts out;
  for (int i = 0; i < Parts::kSize; ++i) out[i] = base::Share(op(*x[i], *y[i]));
  return out;
}

base::Bitmap AndOp(const base::Bitmap& a, const base::Bitmap& b) { return base::And(a, b); }
base::Bitmap OrOp(const base::Bitmap& a, const base::Bitmap& b) { return base::Or(a, b); }
base::Bitmap AndNotOp(const base::Bitmap& a, const base::Bitmap& b) { return base::AndNot(a, b); }

}  // namespace

Parts Parts::NewEmptyParts() {
  Parts p;
  for (int i = 0; i < kSize; ++i) p[i] = base::NewEmptyBitmap();
  return p;
}

void Parts::And(const Parts& y) { *this = AndWith(y); }

void Parts::Or(const Parts& y) { *this = OrWith(y); }

Parts Parts::AndWith(const Parts& y) const { return Combine(*this, y, AndOp); }

Parts Parts::OrWith(const Parts& y) const { return Combine(*this, y, OrOp); }

Parts Parts::AndNotWith(const Parts& y) const { return Combine(*this, y, AndNotOp); }

Parts Parts::Clone() const {
  Parts p;
  for (int i = 0; i < kSize; ++i) p[i] = base::Share((*this)[i]->Clone());
  return p;
}

uint64_t Parts::GetCardinality() const {
  if constexpr (base::kF1) {
    return pos->Cardinality() + neg->Cardinality();
  } else {
    uint64_t n = 0;
    for (int i = 0; i < kSize; ++i) n += (*this)[i]->Cardinality();
    return n;
  }
}

}  // namespace lattice
