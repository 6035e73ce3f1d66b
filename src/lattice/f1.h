// F1, the objective of the `vemmet` program: a rule set scores the F1 score of the positive
// class (as ln F1 − ln 2). Everything this objective
// decides that generic code reads is a member here; generic code never asks which
// objective it runs.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "lattice/member_code.h"
#include "lattice/objective_weights.h"

namespace lattice {

struct F1 {
  // --- The lattice ---

  // Also Poz and Nez: the node's own positives and negatives before the rule set's coverage
  // was added, so that the F1 of the extended rule set can be read off a node.
  static constexpr int kNumClasses = 6;
  // The rule set's coverage joins every feature's Pos and Neg (and Pox, Nex).
  static constexpr bool kNodesHoldRuleSetCoverage = true;
  // The rule set's negatives are excluded too, as its positives are.
  static constexpr bool kExcludesCoveredNegatives = true;
  // A rule's context among the others is the others' unions without and with it, whose
  // F1 values differ by what the rule brings (model/rule_set.h).
  static constexpr bool kRuleContextHoldsUnions = true;
  // The tries list their leaves that hold positives, for the F1 support bound.
  static constexpr bool kListsPositiveLeaves = true;
  // The walk goes to the end of the lattice below a node (or the time limit), and reads
  // the support bound once per node.
  static constexpr bool kBoundedWalk = false;
  // The exact search bounds a rule's gain by its two parts apart, beta_pos·SupportScore and
  // CostPart, from the extremes of each over a node's children and trie leaves.
  static constexpr bool kBoundsGainByParts = true;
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

  // What the objective reads besides the weights of ObjectiveWeights.
  struct ExtraParams {
    double data_pos = 0;  // the weight of the positive class
    double factor_g = 0;  // -fac: added to the G gain in the heuristic's ratio
  };
  // The weights follow from the class weights (kWeightsFromOptions is false): beta_pos is 1
  // (written so that a positive weight of 0 gives NaN, as every weight derived from it
  // does); beta_neg, beta_complex and beta_diverse only value the result, as Coverage's
  // suggestion would.
  static ObjectiveWeights SuggestWeights(const SuggestionInputs& in) {
    const double p = in.pos_weight, n = in.neg_weight;
    ObjectiveWeights w;
    w.beta_pos = p / p;
    w.beta_neg = ((p + n) + (p + n)) / n;
    w.beta_complex = p / (static_cast<double>(in.max_num_rules) * in.max_rule_length);
    w.beta_diverse = 0.25 * w.beta_pos;
    return w;
  }
  static ExtraParams SuggestExtra(const SuggestionInputs& in) {
    return {.data_pos = in.pos_weight, .factor_g = in.factor_g};
  }
  // beta_pos of the distorted greedy round with the given scale: the scale itself.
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

  // --- The heuristic's gains (objective/diff_submodular.h) ---

  // A set S of items is kept as its coverage C(S), the records carrying every feature of S:
  // an item's parts are its feature's, a set intersects them, and C of the empty set is
  // the dataset's parts.
  static constexpr bool kHeuristicKeepsCoverage = true;
  // The classes the gains read, those F reads, and those a member's context holds.
  static constexpr std::array<int, 2> kGainMembers{kPos, kNeg};
  static constexpr std::array<int, 2> kFMembers{kPos, kNeg};
  static constexpr std::array<int, 6> kContextMembers{kPos, kNeg, kPox, kNex, kPoz, kNez};
  // No item can raise F once a set's coverage holds no more negatives than the rule set
  // covers and every positive.
  static constexpr std::array<std::array<int, 2>, 2> kSaturatedWhen{{{kNeg, kNex}, {kPos, kPos}}};
  // F and G of the coverage going from weights `before` to `now` (size is not read):
  //   F = ln(w(before.pos) + w(before.neg) + data_pos) − ln(w(now.pos) + w(now.neg) + data_pos)
  //   G = beta_pos·(ln max(w(before.pos), 0.1) − ln max(w(now.pos), 0.1))
  // so F − G from the dataset's parts to C(S) is the change of ln F1 the rule S brings.
  template <class Weights>
  static double HeuristicF(const ObjectiveWeights& /*w*/, const ExtraParams& extra,
                           const Weights& now, const Weights& before) {
    return std::log(before.pos + before.neg + extra.data_pos) -
           std::log(now.pos + now.neg + extra.data_pos);
  }
  template <class Weights>
  static double HeuristicG(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                           const Weights& now, const Weights& before, int /*size*/) {
    return w.beta_pos * (std::log(std::max(before.pos, 0.1)) - std::log(std::max(now.pos, 0.1)));
  }
  // The gain lists hold modular quantities for the lower bound (heuristic/lower_bound.h):
  // the positive weight (f) and the covered weight (g) an item removes, from the empty
  // set's coverage `empty` on its own (its coverage weighs `alone`), and from the coverage
  // `without` the others of a set give to `with`, the set's (size is not read).
  template <class Weights>
  static GainPair ListGainsAlone(const ObjectiveWeights& /*w*/, const ExtraParams& /*extra*/,
                                 const Weights& alone, const Weights& empty) {
    return Lost(alone, empty);
  }
  template <class Weights>
  static GainPair ListGainsToward(const ObjectiveWeights& /*w*/, const ExtraParams& /*extra*/,
                                  const Weights& with, const Weights& without, int /*size*/) {
    return Lost(with, without);
  }

  // --- The value ---

  // The change of ln F1 when a rule joins the rule set: its records weigh pos and neg among
  // those the rule set does not cover yet, pox and nex among those it covers (the support
  // score weighed by beta_pos, less the change of ln(TP + FP + data_pos)).
  static double RuleGain(const ObjectiveWeights& w, const ExtraParams& extra, double pos,
                         double neg, double pox, double nex, double /*length*/) {
    return w.beta_pos * SupportScore(pos, pox) - CostPart(extra, pos, neg, pox, nex);
  }
  // The part of that gain after beta_pos·SupportScore: the change of ln(TP + FP + data_pos).
  static double CostPart(const ExtraParams& extra, double pos, double neg, double pox, double nex) {
    return std::log(neg + pos + extra.data_pos) - std::log(nex + pox + extra.data_pos);
  }
  // The order of a node's children, higher first, from the parent's summed weights pw and
  // the child's cw: the child's precision if the parent's positives were its own.
  template <class Weights>
  static double ChildScore(const ObjectiveWeights& /*w*/, const ExtraParams& /*extra*/,
                           const Weights& pw, const Weights& cw) {
    return cw.pos / (cw.neg + (pw.pos + cw.pos));
  }
  // The value of a rule set, ln F1 − ln 2 = ln TP − ln(TP + FP + data_pos) (pos_weight and
  // neg_weight: the weights of the records its rules cover together).
  template <class RuleSet>
  static double RuleSetValue(const ObjectiveWeights& /*w*/, const ExtraParams& extra,
                             const RuleSet& set) {
    return std::log(set.pos_weight()) -
           std::log(extra.data_pos + (set.neg_weight() + set.pos_weight()));
  }
  // The gain of a rule of the rule set over the others (ctx: model/rule_set.h's context of
  // a rule, with the weights of the other rules' unions without and with it): the change of
  // ln F1 it brings. The rules are sorted by it; its terms come in another order than
  // RuleGain's.
  template <class Context, class Rule>
  static double RuleGainAmongOthers(const ObjectiveWeights& /*w*/, const ExtraParams& extra,
                                    const Context& ctx, const Rule& /*rule*/) {
    const double dp = extra.data_pos;
    return std::log(std::max(ctx.pos_weight_other_add_r, 0.1)) -
           std::log(std::max(ctx.pos_weight_other, 0.1)) -
           (std::log(ctx.neg_weight_other_add_r + ctx.pos_weight_other_add_r + dp) -
            std::log(ctx.pos_weight_other + ctx.neg_weight_other + dp));
  }
  // A negative counts once however many rules cover it.
  static constexpr bool kValuesCoveredNegatives = true;
  // Adding a rule rewards the change of ln max(TP, 0.1) and costs the change of
  // ln(TP + FP + data_pos), whose difference is the change of ln F1.
  static RewardAndCost AddingRule(const ObjectiveWeights& /*w*/, const ExtraParams& extra,
                                  const AddedRule& r) {
    const double pos = r.set_pos + r.new_pos;
    const double neg = r.set_neg + r.new_neg;
    return {SupportScore(pos, r.set_pos), std::log(neg + pos + extra.data_pos) -
                                              std::log(r.set_neg + r.set_pos + extra.data_pos)};
  }
  // The scale of that reward under the weights themselves: beta_pos weighs ln TP.
  static double RewardScale(const ObjectiveWeights& w) { return w.beta_pos; }

  // --- The program ---

  static constexpr const char* kProgram = "vemmet";
  static constexpr const char* kName = "f1";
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
  // The log line of a found rule gives the rule's own positive and negative weight.
  static constexpr bool kLogsSearchStatistics = false;
  // The run log gives the rule set's F1 after the distorted greedy.
  static constexpr bool kLogsF1AfterDistortedGreedy = true;

  // What -recommended stands for: the setting measured best over the benchmark tables
  // (bench/tables.sh), whose options given beside it still win.
  static constexpr const char* kRecommendedOptions =
      "-bins 10 -cuts ranked -cv 5 -cv-sample 1000 -select 1se";

  // The settings -cv tries: the rule budgets, the weights as given.
  static constexpr std::array<int, 5> kCvMaxNumRules{2, 4, 8, 16, 32};
  static constexpr std::array<double, 0> kCvComplexFractions{};
  static constexpr std::array<double, 0> kCvBetaNegs{};

 private:
  // The positive and the covered weight lost from `before` to `now`.
  template <class Weights>
  static GainPair Lost(const Weights& now, const Weights& before) {
    return {before.pos - now.pos, (before.pos + before.neg) - (now.pos + now.neg)};
  }
};

}  // namespace lattice
