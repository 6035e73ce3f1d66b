// F1, the objective of the `vemmet` program: a rule set scores the F1 score of the positive
// class (as ln F1 − ln 2). Everything this objective
// decides that generic code reads is a member here; generic code never asks which
// objective it runs.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "lattice/objective_weights.h"

namespace lattice {

struct F1 {
  // --- The lattice ---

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

  // --- The weights ---

  // What the objective reads besides the weights of ObjWeights.
  struct ExtraParams {
    double data_pos = 0;  // the weight of the positive class
    double factor_g = 0;  // -fac: added to the G gain in the heuristic's ratio
  };
  static void SuggestExtra(ExtraParams* extra, double pos, double factor_g) {
    extra->data_pos = pos;
    extra->factor_g = factor_g;
  }
  // BetaPos that SuggestParams derives from the class weights: 1 (written so that a
  // positive weight of 0 gives NaN, as every weight derived from it does).
  static double SuggestedBetaPos(double pos, double /*neg*/) { return pos / pos; }
  // BetaPos of the distorted greedy round with the given scale: the scale itself.
  static double DistortedBetaPos(double /*beta_pos*/, double /*beta_diverse*/, double scale) {
    return scale;
  }
  // The heuristic improves an itemset by the steps of its lower bound, which run on one
  // thread (heuristic/lower_bound.h).
  static constexpr bool kImprovesByLowerBound = true;
  // The heuristic's cost-benefit ratio of an item with gains f and g.
  static double GainRatio(const ExtraParams& extra, double f, double g) {
    return f / (g + extra.factor_g);
  }

  // --- The value ---

  // The change of ln F1 when a rule joins the rule set: its records weigh pos and neg among
  // those the rule set does not cover yet, pox and nex among those it covers (the support
  // score weighed by BetaPos, less the change of ln(TP + FP + DataPos)).
  static double RuleGain(const ObjWeights& w, const ExtraParams& extra, double pos, double neg,
                         double pox, double nex, double /*length*/) {
    return w.beta_pos * SupportScore(pos, pox) -
           (std::log(neg + pos + extra.data_pos) - std::log(nex + pox + extra.data_pos));
  }
  // The order of a node's children, higher first, from the parent's summed weights pw and
  // the child's cw: the child's precision if the parent's positives were its own.
  template <class Weights>
  static double ChildScore(const ObjWeights& /*w*/, const ExtraParams& /*extra*/, const Weights& pw,
                           const Weights& cw) {
    return cw.pos / (cw.neg + (pw.pos + cw.pos));
  }
  // The value of a rule set, ln F1 − ln 2 = ln TP − ln(TP + FP + DataPos) (pos_weight and
  // neg_weight: the weights of the records its rules cover together).
  template <class RuleSet>
  static double RuleSetValue(const ObjWeights& /*w*/, const ExtraParams& extra,
                             const RuleSet& set) {
    return std::log(set.pos_weight) - std::log(extra.data_pos + (set.neg_weight + set.pos_weight));
  }
  // A negative counts once however many rules cover it.
  static constexpr bool kValuesCoveredNegatives = true;
  // Adding a rule rewards the change of ln max(TP, 0.1) and costs the change of
  // ln(TP + FP + DataPos), whose difference is the change of ln F1.
  static RewardAndCost AddingRule(const ObjWeights& /*w*/, const ExtraParams& extra,
                                  const AddedRule& r) {
    const double pos = r.set_pos + r.new_pos;
    const double neg = r.set_neg + r.new_neg;
    return {SupportScore(pos, r.set_pos), std::log(neg + pos + extra.data_pos) -
                                              std::log(r.set_neg + r.set_pos + extra.data_pos)};
  }
  // The scale of that reward under the weights themselves: BetaPos weighs ln TP.
  static double RewardScale(const ObjWeights& w) { return w.beta_pos; }

  // --- The program ---

  static constexpr const char* kProgram = "vemmet";
  // Every run draws differently.
  static constexpr bool kSeedsRandomly = true;
  static constexpr int kDefaultParallelism = 8;
  static constexpr int kDefaultMaxNumRules = 32;
  // The weights of the objective follow from the class weights of the data; the options
  // -pos, -neg, -complex and -diverse only value the result in the report.
  static constexpr bool kWeightsFromOptions = false;
  // Rules come from the heuristic alone, up to kMaxRuleLength features, started from the
  // warm starts the main loop hands over; -e and -c change nothing. The program has -iter
  // (rounds of local search, 0: none) and -fac (added to the G gain of the heuristic's
  // ratio) instead.
  static constexpr bool kExactSearch = false;
  static constexpr int kMaxRuleLength = 8;
  // The heuristic's itemset joins the warm starts only when none holds the same features.
  static constexpr bool kKeepsRepeatedWarmStarts = false;
  // The run log gives the rule set's F1 after the distorted greedy.
  static constexpr bool kLogsF1AfterDistortedGreedy = true;

  // The settings -cv tries: the rule budgets, the weights as given.
  static constexpr std::array<int, 5> kCvMaxNumRules{2, 4, 8, 16, 32};
  static constexpr std::array<double, 0> kCvComplexFractions{};
  static constexpr std::array<double, 0> kCvBetaNegs{};
};

}  // namespace lattice
