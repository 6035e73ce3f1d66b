// The edition list and the concept: every objective of the list provides what the concept
// lists, a type that lacks a member is no objective, and each names its own program.
#include "lattice/edition.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace lattice {
namespace {

#define EXPECT_AN_EDITION(E) static_assert(Edition<E>);
LATTICE_FOR_EACH_EDITION(EXPECT_AN_EDITION)
#undef EXPECT_AN_EDITION

// Coverage with its value formula missing.
struct WithoutValue {
  static constexpr int kNumClasses = 4;
  static constexpr bool kNodesHoldRuleSetCoverage = false;
};
static_assert(!Edition<WithoutValue>);

TEST(EditionTest, EveryObjectiveNamesItsOwnProgramAndName) {
  std::vector<std::string_view> programs, names;
#define COLLECT(E)                 \
  programs.push_back(E::kProgram); \
  names.push_back(E::kName);
  LATTICE_FOR_EACH_EDITION(COLLECT)
#undef COLLECT
  EXPECT_EQ(std::set<std::string_view>(programs.begin(), programs.end()).size(), programs.size());
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
}

}  // namespace
}  // namespace lattice
