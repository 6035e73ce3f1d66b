/*
 * Turns bitmaps into plain words, rounding the least id down to a multiple of 64 so that OrInto
 * can fill them.
 */
#include "base/dense_window.h"

namespace base {

DenseWindow::DenseWindow(const Bitmap& bits) {
  uint32_t least = 0;
  if (!bits.Select(0, &least)) return;
  first_ = least & ~uint32_t{63};
  // Ids from 70 to 200 give first_ = 64 and three words.
  bits_ = DenseBitSet((size_t{bits.Maximum() - first_} / 64 + 1) * 64);
  bits.OrInto(first_, bits_.MutableWords());
}

DenseWindow DenseWindow::Holding(const Bitmap& bits) const {
  DenseWindow held(first_, bits_.Words().size());
  bits.OrInto(first_, held.bits_.MutableWords());
  return held;
}

}  // namespace base
