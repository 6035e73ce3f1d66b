// The classes every set of records is split into, in their order: Pos, Neg, Pox, Nex, and
// Poz, Nez for an objective with six classes (see its kNumClasses). A class's position is
// the record's type code. Apart from members.h so that the objective types, which name the
// classes their formulas read, need nothing else of the lattice.
#pragma once

namespace lattice {

enum MemberCode : int { kPos = 0, kNeg = 1, kPox = 2, kNex = 3, kPoz = 4, kNez = 5 };

}  // namespace lattice
