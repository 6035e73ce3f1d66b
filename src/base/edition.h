// The two programs share every source file; each build of the library picks its edition
// with TARVEL_F1 (0: coverage edition, `tarvel`; 1: F1 edition, `vemmet`). Code that differs
// by edition branches on kF1 with `if constexpr`, so both branches always compile and sit
// next to each other.
#pragma once

#ifndef TARVEL_F1
#error "TARVEL_F1 must be defined to 0 (coverage edition) or 1 (F1 edition)"
#endif

namespace base {

inline constexpr bool kF1 = TARVEL_F1 != 0;

// Number of record classes of a partition: Pos, Neg, Pox, Nex (F1 edition: also Poz, Nez).
inline constexpr int kNumMembers = kF1 ? 6 : 4;

}  // namespace base
