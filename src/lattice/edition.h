// The two editions of the learner as policy types. `Coverage` (the `tarvel` program) scores
// a rule set by the weighted positives it covers less penalties; `F1` (`vemmet`) by the F1
// score of the positive class. Generic code takes the edition as a template parameter E and
// reads what differs from E's members; the .cc files instantiate it for both editions.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <string_view>

namespace lattice {

struct Coverage {
  // Pos, Neg, Pox, Nex: the records a node covers split by class, the excluded ones (those
  // the rule set already covers) apart.
  static constexpr int kNumClasses = 4;
  // The excluded records leave every feature, and a rule's value is what it adds.
  static constexpr bool kTracksRuleSetCoverage = false;
  // The tries keep no list of their leaves that hold positives.
  static constexpr bool kListsPositiveLeaves = false;
  // The lattice walk stops at a node whose bound cannot beat the best found; the support
  // bound only rises meanwhile, so it is re-read at every child.
  static constexpr bool kBoundedWalk = true;
  // Marks the heap's log lines.
  static constexpr std::string_view kHeapMarker = "---###>";

  // What a node's support must beat: its positive weight.
  static double SupportScore(double pos, double /*pox*/) { return pos; }
  // The positive weight a node needs for its support score to exceed bound.
  static double PositiveWeightFor(double bound, double /*pox*/) { return bound; }
};

struct F1 {
  // Also Poz and Nez: the node's own positives and negatives before the rule set's coverage
  // was added, so that the F1 of the extended rule set can be read off a node.
  static constexpr int kNumClasses = 6;
  // The rule set's coverage joins every feature's Pos and Neg (and Pox, Nex).
  static constexpr bool kTracksRuleSetCoverage = true;
  // The tries list their leaves that hold positives, for the F1 support bound.
  static constexpr bool kListsPositiveLeaves = true;
  // The walk goes to the end of the lattice below a node (or the time limit), and reads
  // the support bound once per node.
  static constexpr bool kBoundedWalk = false;
  static constexpr std::string_view kHeapMarker = "---#>";

  // What a node's support must beat: the log ratio of its positives to those the rule set
  // covers (both floored at 0.1, so an empty class stays finite).
  static double SupportScore(double pos, double pox) {
    return std::log(std::max(pos, 0.1)) - std::log(std::max(pox, 0.1));
  }
  // Every node of one search has the same Pox (the rule set's positives), so a node passes
  // (up to rounding) exactly when its Pos exceeds this, which is at least 0.1 as the bound
  // is never negative.
  static double PositiveWeightFor(double bound, double pox) {
    return std::exp(bound) * std::max(pox, 0.1);
  }
};

template <class E>
concept Edition = std::same_as<E, Coverage> || std::same_as<E, F1>;

// Where the editions run different procedures rather than the same procedure over different
// data, generic code asks which edition it is.
template <Edition E>
inline constexpr bool IsF1 = std::same_as<E, F1>;

}  // namespace lattice
