// The editions of the learner: one objective type each (`coverage.h`, `f1.h`, `balanced.h`), which
// holds everything that objective decides. Generic code takes the edition as a template parameter
// E and reads what differs from E's members; the .cc files instantiate it for every edition
// of LATTICE_FOR_EACH_EDITION, so a new objective is one more entry there.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "lattice/balanced.h"
#include "lattice/coverage.h"
#include "lattice/f1.h"
#include "lattice/objective_weights.h"

// Calls X(edition) once per edition; a .cc file defines X as its explicit instantiations.
#define LATTICE_FOR_EACH_EDITION(X) \
  X(lattice::Coverage)              \
  X(lattice::F1)                    \
  X(lattice::Balanced)

namespace lattice {

namespace edition_internal {

// Stand-ins for the records the generic code hands an objective's formulas: summed weights
// (with every class an objective may read) and a rule set with its rules, which the
// requirements below call the templated formulas with.
struct SampleWeights {
  double pos, neg, pox, nex, poz, nez;
};
struct SampleRule {
  double pos_weight, neg_weight;
  double Complexity() const;
};
struct SampleRuleSet {
  double pos_weight() const;
  double neg_weight() const;
  std::array<const SampleRule*, 1> rules() const;
};
struct SampleContext {
  double pos_weight_exclusive, pos_weight_shared;
  double pos_weight_other, neg_weight_other, pos_weight_other_add_r, neg_weight_other_add_r;
};

template <class T>
concept ClassList = requires {
  { std::tuple_size<std::remove_cv_t<T>>::value } -> std::convertible_to<std::size_t>;
};

}  // namespace edition_internal

// The combinations of the flags that the generic code is written for.
template <class E>
constexpr bool WorkingFlags() {
  // Poz and Nez, a node's own records, exist exactly where Pos and Neg hold the rule set's.
  static_assert(E::kNodesHoldRuleSetCoverage == (E::kNumClasses == 6));
  static_assert(E::kNumClasses == 4 || E::kNumClasses == 6);
  // Nodes that hold the rule set's coverage take in its negatives as well as its positives.
  static_assert(!E::kNodesHoldRuleSetCoverage || E::kExcludesCoveredNegatives);
  // The local search excludes the other rules' negatives from their union in the context.
  static_assert(!E::kExcludesCoveredNegatives || E::kRuleContextHoldsUnions);
  // A value that counts a negative once is searched for among the negatives not yet covered.
  static_assert(E::kValuesCoveredNegatives == E::kExcludesCoveredNegatives);
  // The lower-bound steps read the modular gain lists of a set kept as its coverage.
  static_assert(!E::kImprovesByLowerBound || E::kHeuristicKeepsCoverage);
  return true;
}

// What an objective must provide; the comments in coverage.h say what each member decides.
template <class E>
concept Edition = requires(const ObjectiveWeights& w, const typename E::ExtraParams& extra,
                           const SuggestionInputs& in, const AddedRule& added,
                           const edition_internal::SampleWeights& sw,
                           const edition_internal::SampleRuleSet& set,
                           const edition_internal::SampleContext& ctx,
                           const edition_internal::SampleRule& rule, double x) {
  // The lattice.
  { E::kNumClasses } -> std::convertible_to<int>;
  { E::kNodesHoldRuleSetCoverage } -> std::convertible_to<bool>;
  { E::kExcludesCoveredNegatives } -> std::convertible_to<bool>;
  { E::kRuleContextHoldsUnions } -> std::convertible_to<bool>;
  { E::kListsPositiveLeaves } -> std::convertible_to<bool>;
  { E::kBoundedWalk } -> std::convertible_to<bool>;
  { E::kBoundsGainByParts } -> std::convertible_to<bool>;
  { E::kHeapMarker } -> std::convertible_to<std::string_view>;
  { E::SupportScore(x, x) } -> std::same_as<double>;
  { E::PositiveWeightFor(x, x) } -> std::same_as<double>;
  // The weights.
  { E::SuggestWeights(in) } -> std::same_as<ObjectiveWeights>;
  { E::SuggestExtra(in) } -> std::same_as<typename E::ExtraParams>;
  { E::DistortedBetaPos(x, x, x) } -> std::same_as<double>;
  { E::kImprovesByLowerBound } -> std::convertible_to<bool>;
  { E::GainRatio(extra, x, x) } -> std::same_as<double>;
  // The heuristic's gains.
  { E::kHeuristicKeepsCoverage } -> std::convertible_to<bool>;
  requires edition_internal::ClassList<decltype(E::kGainMembers)>;
  requires edition_internal::ClassList<decltype(E::kFMembers)>;
  requires edition_internal::ClassList<decltype(E::kContextMembers)>;
  requires edition_internal::ClassList<decltype(E::kSaturatedWhen)>;
  { E::HeuristicF(w, extra, sw, sw) } -> std::same_as<double>;
  { E::HeuristicG(w, extra, sw, sw, 1) } -> std::same_as<double>;
  { E::ListGainsAlone(w, extra, sw, sw) } -> std::same_as<GainPair>;
  { E::ListGainsToward(w, extra, sw, sw, 1) } -> std::same_as<GainPair>;
  // The value.
  { E::RuleGain(w, extra, x, x, x, x, x) } -> std::same_as<double>;
  { E::ChildScore(w, extra, sw, sw) } -> std::same_as<double>;
  { E::RuleSetValue(w, extra, set) } -> std::same_as<double>;
  { E::RuleGainAmongOthers(w, extra, ctx, rule) } -> std::same_as<double>;
  { E::kValuesCoveredNegatives } -> std::convertible_to<bool>;
  { E::AddingRule(w, extra, added) } -> std::same_as<RewardAndCost>;
  { E::RewardScale(w) } -> std::same_as<double>;
  // The program.
  { E::kProgram } -> std::convertible_to<const char*>;
  { E::kName } -> std::convertible_to<const char*>;
  { E::kSeedsRandomly } -> std::convertible_to<bool>;
  { E::kDefaultParallelism } -> std::convertible_to<int>;
  { E::kDefaultMaxNumRules } -> std::convertible_to<int>;
  { E::kWeightsFromOptions } -> std::convertible_to<bool>;
  { E::kExactSearch } -> std::convertible_to<bool>;
  { E::kKeepsRepeatedWarmStarts } -> std::convertible_to<bool>;
  { E::kLogsSearchStatistics } -> std::convertible_to<bool>;
  { E::kLogsF1AfterDistortedGreedy } -> std::convertible_to<bool>;
  { E::kRecommendedOptions } -> std::convertible_to<const char*>;
  requires edition_internal::ClassList<decltype(E::kCvMaxNumRules)>;
  requires edition_internal::ClassList<decltype(E::kCvComplexFractions)>;
  requires edition_internal::ClassList<decltype(E::kCvBetaNegs)>;
}
&&
    // The strategies an objective names, each with what it reads.
    (E::kBoundsGainByParts ? requires(const typename E::ExtraParams& extra, double x) {
      { E::CostPart(extra, x, x, x, x) } -> std::same_as<double>;
    } : requires(const ObjectiveWeights& w, const typename E::ExtraParams& extra, double x) {
      { E::WeightPart(w, extra, x, x, x) } -> std::same_as<double>;
    }) &&
    (E::kExactSearch ? requires { { E::kLocalSearchRounds } -> std::convertible_to<int>; }
                     : requires { { E::kMaxRuleLength } -> std::convertible_to<int>; }) &&
    WorkingFlags<E>();

}  // namespace lattice
