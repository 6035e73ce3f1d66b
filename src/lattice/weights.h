// Summed record weights per class. SumWeights64 is used for datasets and features;
// SumWeights32 inside the tries, where millions of nodes are stored.
#pragma once

#include "lattice/members.h"

namespace lattice {

template <Edition E>
struct SumWeights64;

template <Edition E>
struct SumWeights32 : Members<float, E> {
  void Add(const SumWeights32& y) {
    for (int i = 0; i < this->kSize; ++i) (*this)[i] += y[i];
  }
  bool IsZero() const {
    for (int i = 0; i < this->kSize; ++i) {
      if ((*this)[i] != 0) return false;
    }
    return true;
  }
  SumWeights64<E> To64() const {
    SumWeights64<E> w;
    for (int i = 0; i < this->kSize; ++i) w[i] = (*this)[i];
    return w;
  }
};

template <Edition E>
struct SumWeights64 : Members<double, E> {
  bool IsZero() const {
    for (int i = 0; i < this->kSize; ++i) {
      if ((*this)[i] != 0) return false;
    }
    return true;
  }
  // Each member rounded to the nearest float32.
  SumWeights32<E> To32() const {
    SumWeights32<E> w;
    for (int i = 0; i < this->kSize; ++i) w[i] = static_cast<float>((*this)[i]);
    return w;
  }
};

}  // namespace lattice
