// Coverage, the objective of the `tarvel` program: a rule set scores the weighted positives
// it covers less penalties for the negatives, the overlap of its rules and their length
// (objective/params.h has the formula). Everything this objective decides that generic code
// reads is a member here; generic code never asks which objective it runs.
#pragma once

#include <array>
#include <string_view>

#include "lattice/member_code.h"
#include "lattice/objective_weights.h"

namespace lattice {

struct Coverage {
  // --- The lattice ---

  // Pos, Neg, Pox, Nex: the records a node covers split by class, the excluded ones (those
  // the rule set already covers) apart.
  static constexpr int kNumClasses = 4;
  // A node's Pos and Neg hold only the records the rule set does not cover yet: the
  // excluded ones leave every feature, and a rule's value is what it adds.
  static constexpr bool kNodesHoldRuleSetCoverage = false;
  // Only the covered positives are excluded: a rule pays for its negatives whether or not
  // another rule covers them.
  static constexpr bool kExcludesCoveredNegatives = false;
  // A rule's context among the others splits its positives into those only it covers and
  // those another rule covers too (model/rule_set.h).
  static constexpr bool kRuleContextHoldsUnions = false;
  // The tries keep no list of their leaves that hold positives.
  static constexpr bool kListsPositiveLeaves = false;
  // The lattice walk stops at a node whose bound cannot beat the best found; the support
  // bound only rises meanwhile, so it is re-read at every child.
  static constexpr bool kBoundedWalk = true;
  // The exact search bounds a rule's gain as a whole, linear in the weights (WeightPart),
  // from the best and the worst a node's children and trie leaves could add up to.
  static constexpr bool kBoundsGainByParts = false;
  // Marks the heap's log lines.
  static constexpr std::string_view kHeapMarker = "---###>";

  // What a node's support must beat: its positive weight.
  static double SupportScore(double pos, double /*pox*/) { return pos; }
  // The positive weight a node needs for its support score to exceed bound.
  static double PositiveWeightFor(double bound, double /*pox*/) { return bound; }

  // --- The weights ---

  // What the objective reads besides the four weights of ObjectiveWeights: nothing.
  struct ExtraParams {};
  // The weights suggested for data of the given class weights (the programs take the
  // options instead, kWeightsFromOptions): positives and negatives weigh alike in total,
  // a rule set of -k rules of the longest length costs as much as every positive.
  static ObjectiveWeights SuggestWeights(const SuggestionInputs& in) {
    const double p = in.pos_weight, n = in.neg_weight;
    ObjectiveWeights w;
    w.beta_pos = (p + n) / p;
    w.beta_neg = ((p + n) + (p + n)) / n;
    w.beta_complex = p / (static_cast<double>(in.max_num_rules) * in.max_rule_length);
    w.beta_diverse = 0.25 * w.beta_pos;
    return w;
  }
  static ExtraParams SuggestExtra(const SuggestionInputs& /*in*/) { return {}; }
  // beta_pos of the distorted greedy round with the given scale: the reward of a newly
  // covered positive, beta_pos + beta_diverse, scaled.
  static double DistortedBetaPos(double beta_pos, double beta_diverse, double scale) {
    return scale * (beta_pos + beta_diverse) - beta_diverse;
  }
  // The heuristic improves an itemset by subgradient steps (heuristic/gradient_improvement.h).
  static constexpr bool kImprovesByLowerBound = false;
  // The heuristic's cost-benefit ratio of an item with gains f and g.
  static double GainRatio(const ExtraParams& /*extra*/, double f, double g) { return f / g; }

  // --- The heuristic's gains (objective/diff_submodular.h) ---

  // A set S of items is kept as the records it leaves out, E(S) (those lacking some feature
  // of S): an item's parts are the records without its feature, and a set unites them.
  static constexpr bool kHeuristicKeepsCoverage = false;
  // The classes the gains read, those F reads, and those a member's context holds (Nex is
  // never read).
  static constexpr std::array<int, 3> kGainMembers{kPos, kNeg, kPox};
  static constexpr std::array<int, 2> kFMembers{kNeg, kPox};
  static constexpr std::array<int, 3> kContextMembers{kPos, kNeg, kPox};
  // No item can raise F once a set's parts hold as many records of the first class of each
  // pair as the dataset holds of the second: every negative and covered positive left out.
  static constexpr std::array<std::array<int, 2>, 2> kSaturatedWhen{{{kNeg, kNeg}, {kPox, kPox}}};
  // F and G of leaving out records that weigh `now` with a set of `size` items:
  //   F = beta_neg·w(neg) + beta_diverse·w(pox),  G = beta_pos·w(pos) + beta_complex·size.
  // Both add up over disjoint records, so a marginal gain is F and G of what an item newly
  // leaves out, with size 1, and the state before the change is not read.
  template <class Weights>
  static double HeuristicF(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                           const Weights& now, const Weights& /*before*/) {
    return FOf(w, now);
  }
  template <class Weights>
  static double HeuristicG(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                           const Weights& now, const Weights& /*before*/, int size) {
    return GOf(w, now, size);
  }
  // The gain lists hold the true gains: of an item on its own (what it leaves out weighs
  // `alone`; `empty`, the empty set's parts, is not read), and toward a set of `size` items
  // (`with`: E(S), `without`: E(S without the item)).
  template <class Weights>
  static GainPair ListGainsAlone(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                                 const Weights& alone, const Weights& /*empty*/) {
    return {FOf(w, alone), GOf(w, alone, 1)};
  }
  template <class Weights>
  static GainPair ListGainsToward(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                                  const Weights& with, const Weights& without, int size) {
    return {FOf(w, with) - FOf(w, without), GOf(w, with, size) - GOf(w, without, size - 1)};
  }

  // --- The value ---

  // The gain of one rule of the given length whose records weigh pos and neg among those the
  // rule set does not cover yet, pox among those it covers.
  static double RuleGain(const ObjectiveWeights& w, const ExtraParams& extra, double pos,
                         double neg, double pox, double /*nex*/, double length) {
    return WeightPart(w, extra, pos, neg, pox) - length * w.beta_complex;
  }
  // That gain without its length term, which the exact search's bounds add up over records.
  static double WeightPart(const ObjectiveWeights& w, const ExtraParams& /*extra*/, double pos,
                           double neg, double pox) {
    return pos * w.beta_pos - neg * w.beta_neg - pox * w.beta_diverse;
  }
  // The order of a node's children, higher first, from the parent's summed weights pw and
  // the child's cw: the new positives per unit of what they cost.
  template <class Weights>
  static double ChildScore(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                           const Weights& pw, const Weights& cw) {
    return cw.pos / (pw.pos * w.beta_pos + cw.neg * w.beta_neg + cw.pox * w.beta_diverse);
  }
  // The value of a rule set (pos_weight: the weight of the positives its rules cover
  // together; rules: pointers to rules with pos_weight, neg_weight and Complexity()).
  template <class RuleSet>
  static double RuleSetValue(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                             const RuleSet& set) {
    double v = (w.beta_pos + w.beta_diverse) * set.pos_weight();
    for (const auto& rule : set.rules()) {
      v = v - rule->pos_weight * w.beta_diverse - rule->neg_weight * w.beta_neg -
          rule->Complexity() * w.beta_complex;
    }
    return v;
  }
  // The gain of a rule of the rule set over the others (ctx: model/rule_set.h's context of
  // a rule, with the weights of its positives that only it covers and that others cover
  // too). The rules are sorted by it; its terms come in another order than RuleGain's.
  template <class Context, class Rule>
  static double RuleGainAmongOthers(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                                    const Context& ctx, const Rule& rule) {
    return ctx.pos_weight_exclusive * w.beta_pos - rule.neg_weight * w.beta_neg -
           rule.Complexity() * w.beta_complex - ctx.pos_weight_shared * w.beta_diverse;
  }
  // A rule's negatives cost each time a rule covers them, so the value reads each rule's
  // own, never those the rules cover together.
  static constexpr bool kValuesCoveredNegatives = false;
  // Adding a rule rewards (beta_pos + beta_diverse)·w(newly covered positives) and costs
  // beta_diverse·(its positives) + beta_neg·(its negatives) + beta_complex·length.
  static RewardAndCost AddingRule(const ObjectiveWeights& w, const ExtraParams& /*extra*/,
                                  const AddedRule& r) {
    return {(w.beta_pos + w.beta_diverse) * r.new_pos,
            w.beta_diverse * r.rule_pos + w.beta_neg * r.rule_neg + w.beta_complex * r.length};
  }
  // The scale of that reward under the weights themselves (beta_pos is already inside it).
  static double RewardScale(const ObjectiveWeights& /*w*/) { return 1.0; }

  // --- The program ---

  // The name a model file records.
  static constexpr const char* kProgram = "tarvel";
  // The objective's own name, which the Python module's functions carry (fit_coverage).
  static constexpr const char* kName = "coverage";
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
  // The heuristic's itemset warms the exact search even when a warm start holds the same
  // features.
  static constexpr bool kKeepsRepeatedWarmStarts = true;
  static constexpr int kLocalSearchRounds = 16;
  // The log line of a found rule gives the search's statistics of it: what it newly covers,
  // the covered positives it covers again and its length.
  static constexpr bool kLogsSearchStatistics = true;
  // The run log gives no F1.
  static constexpr bool kLogsF1AfterDistortedGreedy = false;

  // What -recommended stands for: the setting measured best over the benchmark tables
  // (bench/tables.sh), whose options given beside it still win.
  static constexpr const char* kRecommendedOptions =
      "-bins 10 -cuts ranked -cv 5 -cv-sample 5000 -select best";

  // The settings -cv tries: every complexity penalty (as a fraction of the positive weight)
  // with every miscoverage penalty, the rule budget as given.
  static constexpr std::array<int, 0> kCvMaxNumRules{};
  static constexpr std::array<double, 4> kCvComplexFractions{0.0001, 0.0005, 0.0025, 0.0125};
  static constexpr std::array<double, 3> kCvBetaNegs{0.5, 1.0, 2.0};

 private:
  // F and G of the heuristic over the weights of the records a set leaves out.
  template <class Weights>
  static double FOf(const ObjectiveWeights& w, const Weights& out) {
    return w.beta_neg * out.neg + w.beta_diverse * out.pox;
  }
  template <class Weights>
  static double GOf(const ObjectiveWeights& w, const Weights& out, int size) {
    return w.beta_pos * out.pos + w.beta_complex * size;
  }
};

}  // namespace lattice
