// Small helpers over itemsets (lists of feature ids): their text, equality as multisets and
// the order of their printed forms.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace lattice {

// The decimal ids joined by single blanks: [3, 17] -> "3 17", [] -> "".
std::string ItemsetText(std::span<const int> ids);

// The ids in ascending order (a copy; x is not changed).
std::vector<int> SortedItems(std::span<const int> x);

// Equal as multisets (sorted copies are compared; x and y are not changed).
bool SameItems(std::span<const int> x, std::span<const int> y);

// True when the bracketed text of x ("[12 3]", as base::BracketedIds prints it) sorts before
// that of y byte by byte, so "[12]" comes before "[3]". Neither text is built.
bool PrintedBefore(std::span<const int> x, std::span<const int> y);

}  // namespace lattice
