// Coverage, the objective of the `tarvel` program: a rule set scores the weighted positives
// it covers less penalties for the negatives, the overlap of its rules and their length
// (objective/params.h has the formula). Everything this objective decides that generic code
// reads is a member here; generic code never asks which objective it runs.
#pragma once

#include <array>
#include <string_view>

namespace lattice {

struct Coverage {
  // --- The lattice ---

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

  // --- The weights ---

  // What the objective reads besides the four weights of ObjWeights (objective/params.h):
  // nothing.
  struct ExtraParams {};
  static void SuggestExtra(ExtraParams* /*extra*/, double /*pos*/, double /*factor_g*/) {}
  // BetaPos that SuggestParams derives from the class weights.
  static double SuggestedBetaPos(double pos, double neg) { return (pos + neg) / pos; }
  // BetaPos of the distorted greedy round with the given scale: the reward of a newly
  // covered positive, BetaPos + BetaDiverse, scaled.
  static double DistortedBetaPos(double beta_pos, double beta_diverse, double scale) {
    return scale * (beta_pos + beta_diverse) - beta_diverse;
  }
  // The heuristic improves an itemset by subgradient steps (heuristic/gradients.h).
  static constexpr bool kImprovesByLowerBound = false;
  // The heuristic's cost-benefit ratio of an item with gains f and g.
  static double GainRatio(const ExtraParams& /*extra*/, double f, double g) { return f / g; }

  // --- The program ---

  // The name a model file records.
  static constexpr const char* kProgram = "tarvel";
  // Runs repeat themselves: the random generator keeps its fixed seed.
  static constexpr bool kSeedsRandomly = false;
  static constexpr int kDefaultParallelism = 0;  // every logical CPU
  static constexpr int kDefaultMaxNumRules = 16;
  // The weights of the objective are the options -pos, -neg, -complex and -diverse, which
  // must therefore be in range.
  static constexpr bool kWeightsFromOptions = true;
  // Rules come from the exact search up to depth -e (0: the heuristic alone), its start
  // points from the itemset cache (warmed with -c); the local search runs a fixed number of
  // rounds.
  static constexpr bool kExactSearch = true;
  static constexpr int kLocalSearchRounds = 16;

  // The settings -cv tries: every complexity penalty (as a fraction of the positive weight)
  // with every miscoverage penalty, the rule budget as given.
  static constexpr std::array<int, 0> kCvMaxNumRules{};
  static constexpr std::array<double, 4> kCvComplexFractions{0.0001, 0.0005, 0.0025, 0.0125};
  static constexpr std::array<double, 3> kCvBetaNegs{0.5, 1.0, 2.0};
};

}  // namespace lattice
