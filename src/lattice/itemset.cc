#include "lattice/itemset.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "base/log.h"
#include "base/text.h"

namespace ruleset {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int ParseField(std::string_view field) {
  int v = 0;
  auto [end, err] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (err != std::errc() || end != field.data() + field.size()) {
    base::InvariantBroken(fmt::format("str2ints: malformed field {}", base::Quote(field)));
  }
  return v;
}

std::vector<int> SortedCopy(std::span<const int> x) {
  std::vector<int> out(x.begin(), x.end());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string ints2str(std::span<const int> x) { return fmt::format("{}", fmt::join(x, " ")); }

std::vector<int> str2ints(std::string_view s) {
  std::vector<int> out;
  size_t i = 0;
  while (true) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i == s.size()) return out;
    size_t end = i;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    out.push_back(ParseField(s.substr(i, end - i)));
    i = end;
  }
}

bool isEqualInts(std::span<const int> x, std::span<const int> y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

bool isEqualIntsAfterSorted(std::span<const int> x, std::span<const int> y) {
  return x.size() == y.size() && SortedCopy(x) == SortedCopy(y);
}

}  // namespace ruleset
