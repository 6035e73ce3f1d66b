// Typed tests over both editions: TYPED_TEST_SUITE(Suite, Editions, EditionNames) runs each
// test once per edition, named Suite/Coverage and Suite/F1.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "lattice/edition.h"

using Editions = ::testing::Types<lattice::Coverage, lattice::F1>;

struct EditionNames {
  template <typename E>
  static std::string GetName(int /*index*/) {
    return std::is_same_v<E, lattice::F1> ? "F1" : "Coverage";
  }
};

// Tests that expect an edition's own numbers ask which edition they run.
template <typename E>
inline constexpr bool IsF1 = std::is_same_v<E, lattice::F1>;
