// The classes every set of records is split into: Pos, Neg, Pox, Nex, and in the F1
// edition also Poz, Nez. A class's position in this order is the record's type code.
// Members<T> gives one named field of type T per class (`w.pos`, `parts.nex`) plus
// indexed access for code that treats all classes alike.
#pragma once

#include <array>

#include "base/edition.h"

namespace lattice {

enum MemberCode : int { kPos = 0, kNeg = 1, kPox = 2, kNex = 3, kPoz = 4, kNez = 5 };

// Poz and Nez exist in both editions so that one source compiles for both (a discarded
// `if constexpr` branch outside a template is still checked); the coverage edition never
// sets or reads them, and every member-wise loop stops at kSize.
template <typename T>
struct MemberFields {
  T pos{}, neg{}, pox{}, nex{}, poz{}, nez{};
};

template <typename T>
struct Members : MemberFields<T> {
  using Fields = MemberFields<T>;
  static constexpr int kSize = base::kNumMembers;

  T& operator[](int i) { return this->*kFieldPtrs[i]; }
  const T& operator[](int i) const { return this->*kFieldPtrs[i]; }

 private:
  static constexpr std::array<T Fields::*, 6> kFieldPtrs = {
      &Fields::pos, &Fields::neg, &Fields::pox, &Fields::nex, &Fields::poz, &Fields::nez};
};

}  // namespace lattice
