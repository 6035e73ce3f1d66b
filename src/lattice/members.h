// The classes every set of records is split into: Pos, Neg, Pox, Nex, and in the F1
// edition also Poz, Nez (see edition.h). A class's position in this order is the record's
// type code. Members<T, E> gives one named field of type T per class of edition E
// (`w.pos`, `parts.nex`) plus indexed access for code that treats all classes alike.
#pragma once

#include <array>

#include "lattice/edition.h"
#include "lattice/member_code.h"

namespace lattice {

template <typename T, int N>
struct MemberFields;

template <typename T>
struct MemberFields<T, 4> {
  T pos{}, neg{}, pox{}, nex{};

  static constexpr std::array<T MemberFields::*, 4> kFields = {
      &MemberFields::pos, &MemberFields::neg, &MemberFields::pox, &MemberFields::nex};
};

template <typename T>
struct MemberFields<T, 6> {
  T pos{}, neg{}, pox{}, nex{}, poz{}, nez{};

  static constexpr std::array<T MemberFields::*, 6> kFields = {
      &MemberFields::pos, &MemberFields::neg, &MemberFields::pox,
      &MemberFields::nex, &MemberFields::poz, &MemberFields::nez};
};

template <typename T, Edition E>
struct Members : MemberFields<T, E::kNumClasses> {
  using Fields = MemberFields<T, E::kNumClasses>;
  static constexpr int kSize = E::kNumClasses;

  T& operator[](int i) { return this->*Fields::kFields[i]; }
  const T& operator[](int i) const { return this->*Fields::kFields[i]; }
};

}  // namespace lattice
