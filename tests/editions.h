// Typed tests over the editions of LATTICE_FOR_EACH_EDITION: TYPED_TEST_SUITE(Suite,
// Editions, EditionNames) runs each test once per edition, named after its program
// (Suite/tarvel, Suite/vemmet, ...). A test that holds only for some editions runs over
// EditionsWhere<Property>, the editions that have the property that makes it apply; a value
// that differs by edition comes from a table keyed by program (ByEdition).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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
#define EDITIONS_INTERNAL_AFTER_A_COMMA(E) , E
template <template <class> class Keep>
using EditionsWhere =
    typename editions_internal::Filter<Keep, ::testing::Types<> LATTICE_FOR_EACH_EDITION(
                                                 EDITIONS_INTERNAL_AFTER_A_COMMA)>::type;
#undef EDITIONS_INTERNAL_AFTER_A_COMMA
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
    return E::kProgram;
  }
};

// A value that differs by edition, keyed by the edition's program:
//   ByEdition<E, double>({{"tarvel", 1}, {"vemmet", 2}, {"balacc", 3}}).
template <class T>
using EditionTable = std::initializer_list<std::pair<std::string_view, T>>;
template <class E, class T>
T ByEdition(EditionTable<T> table) {
  for (const auto& [program, value] : table) {
    if (program == E::kProgram) return value;
  }
  ADD_FAILURE() << "no expected value for " << E::kProgram;
  return T{};
}

// Tests that expect an edition's own numbers ask which edition they run.
template <typename E>
inline constexpr bool IsF1 = std::is_same_v<E, lattice::F1>;
