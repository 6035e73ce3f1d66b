// Summed record weights per class. SumWeights64 is used for datasets and features;
// SumWeights32 inside the tries, where millions of nodes are stored.
#pragma once

#include "lattice/members.h"

namespace lattice {

struct SumWeights64;

struct SumWeights32 : Members<float> {
  void Add(const SumWeights32& y) {
    for (int i = 0; i < kSize; ++i) (*this)[i] += y[i];
  }
  bool IsZero() const {
    for (int i = 0; i < kSize; ++i) {
      if ((*this)[i] != 0) return false;
    }
    return true;
  }
  SumWeights64 To64() const;
};

struct SumWeights64 : Members<double> {
  bool IsZero() const {
    for (int i = 0; i < kSize; ++i) {
      if ((*this)[i] != 0) return false;
    }
    return true;
  }
  // Each member rounded to the nearest float32.
  SumWeights32 To32() const {
    SumWeights32 w;
    for (int i = 0; i < kSize; ++i) w[i] = static_cast<float>((*this)[i]);
    return w;
  }
};

inline SumWeights64 SumWeights32::To64() const {
  SumWeights64 w;
  for (int i = 0; i < kSize; ++i) w[i] = (*this)[i];
  return w;
}

}  // namespace lattice
