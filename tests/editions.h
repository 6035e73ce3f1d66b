// Typed tests over the editions: TYPED_TEST_SUITE(Suite, Editions, EditionNames) runs each
// test once per edition, named Suite/Coverage, Suite/F1 and Suite/Balanced. A test that holds
// only for some editions runs over EditionsWhere<Property>, the editions that have the
// property that makes it apply; a value that differs by edition comes from a table keyed by
// edition (ByEdition).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "lattice/edition.h"

namespace editions_internal {

template <template <class> class Keep, class Kept, class... Rest>
struct Filter {
  using type = Kept;
};
template <template <class> class Keep, class... Kept, class First, class... Rest>
struct Filter<Keep, ::testing::Types<Kept...>, First, Rest...> {
  using type =
      typename Filter<Keep,
                      std::conditional_t<Keep<First>::value, ::testing::Types<Kept..., First>,
                                         ::testing::Types<Kept...>>,
                      Rest...>::type;
};

}  // namespace editions_internal

// Every edition, and those with a property.
template <template <class> class Keep>
using EditionsWhere =
    typename editions_internal::Filter<Keep, ::testing::Types<>, lattice::Coverage, lattice::F1,
                                       lattice::Balanced>::type;
template <class E>
struct AnyEdition : std::true_type {};
using Editions = EditionsWhere<AnyEdition>;

// The properties tests select editions by.
// The heuristic improves an itemset by subgradient steps (heuristic/gradients.h).
template <class E>
struct ImprovesByGradients : std::bool_constant<!E::kImprovesByLowerBound> {};
// Rules come from the exact search, warmed from the itemset cache.
template <class E>
struct SearchesExactly : std::bool_constant<E::kExactSearch> {};
// A rule's gain is linear in the weights, with a length term, and the exact search bounds
// it as a whole.
template <class E>
struct GainIsLinear : std::bool_constant<!E::kBoundsGainByParts> {};
// The exact search bounds a rule's gain by its support score and its cost apart.
template <class E>
struct GainByParts : std::bool_constant<E::kBoundsGainByParts> {};
// Every rule pays for its negatives, whether or not another rule covers them.
template <class E>
struct ChargesNegativesPerRule : std::bool_constant<!E::kValuesCoveredNegatives> {};

struct EditionNames {
  template <typename E>
  static std::string GetName(int /*index*/) {
    if (std::is_same_v<E, lattice::F1>) return "F1";
    if (std::is_same_v<E, lattice::Balanced>) return "Balanced";
    return "Coverage";
  }
};

// A value that differs by edition: ByEdition<E>({.coverage = 1, .f1 = 2, .balanced = 3}).
template <class T>
struct EditionTable {
  T coverage;
  T f1;
  T balanced;
};
template <class E, class T>
T ByEdition(const EditionTable<T>& table) {
  if constexpr (std::is_same_v<E, lattice::F1>) return table.f1;
  if constexpr (std::is_same_v<E, lattice::Balanced>) return table.balanced;
  return table.coverage;
}

// Tests that expect an edition's own numbers ask which edition they run.
template <typename E>
inline constexpr bool IsF1 = std::is_same_v<E, lattice::F1>;
