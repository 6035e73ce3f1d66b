// Small helpers over itemsets (lists of feature ids): the text key of a list and
// comparisons by position or as multisets.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruleset {

// The decimal texts of x joined by single blanks: [3, 17] -> "3 17", [] -> "".
std::string ints2str(std::span<const int> x);

// The ints of a text made by ints2str, split at runs of white space. Such texts never
// hold anything else, so a field that is not a decimal int is a broken invariant: the
// process aborts.
std::vector<int> str2ints(std::string_view s);

// Same length and equal elements position by position.
bool isEqualInts(std::span<const int> x, std::span<const int> y);

// Equal as multisets (sorted copies are compared; x and y are not changed).
bool isEqualIntsAfterSorted(std::span<const int> x, std::span<const int> y);

}  // namespace ruleset
